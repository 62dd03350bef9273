/*
 * Works out the cells, help texts and day ranges behind a run's returns as plain values, with no
 * state kept between calls. Yearly rows give a shared bar scale and signed change texts, whose
 * first character then decides the tone. Rolling values become points, which the summary and the
 * time domain read. Falls are matched to curve days by binary search, so those days must be in
 * ascending order.
 */
#include "kit/Results/ReturnsFigures.h"

#include <QLocale>
#include <algorithm>
#include <cmath>

#include "kit/Design/DateText.h"
#include "kit/Design/Format.h"
#include "kit/Results/ResultsFormat.h"
#include "kit/Results/Series.h"

namespace qm::kit {

std::optional<ComparedYears> ComparedYears::of(const core::RunFolder& compared, const std::string& folderName,
                                               const std::string& title) {
    if (!compared.metrics) return std::nullopt;
    ComparedYears out{folderName, title, {}};
    // Only years with a return enter the map, so a missing key means no figure for that year, not
    // zero. If a year came twice, try_emplace would keep the first row.
    for (const YearRow& row : yearRows(*compared.metrics, compared.daily, nullptr))
        if (row.ret) out.returns.try_emplace(row.year, *row.ret);
    return out;
}

namespace YearTable {

double barLimit(const std::vector<YearRow>& rows) {
    // The floor of 0.01 keeps the scale above zero for empty or flat rows, and NaN or infinite
    // returns are skipped so that one such row can't set it. Returns of 0.12 and -0.30 give 0.30.
    double limit = 0.01;
    for (const YearRow& r : rows) {
        if (r.ret && std::isfinite(*r.ret)) limit = std::max(limit, std::fabs(*r.ret));
        if (r.benchmark && std::isfinite(*r.benchmark)) limit = std::max(limit, std::fabs(*r.benchmark));
    }
    return limit;
}

std::string change(std::optional<double> ret, std::optional<double> compared) {
    // Testing the difference catches NaN or infinity on either side in one check.
    if (!ret || !compared || !std::isfinite(*ret - *compared)) return Format::dash;
    std::string buf = Format::signedRatio((*ret - *compared) * 100, 1);
    // No change reads "+0.0 pts", as a change always carries its sign here.
    if (!buf.empty() && buf[0] != '+' && buf[0] != '-' && buf.rfind("\u2212", 0) != 0) buf.insert(0, "+");
    buf += " pts";
    std::string out;
    // Going byte by byte can't split a character, because no byte of a multi-byte UTF-8 character
    // equals the ASCII hyphen.
    for (const char* c = buf.c_str(); *c; ++c) {
        if (*c == '-') out += "\u2212";
        else out += *c;
    }
    return out;
}

Tone tone(const std::string& text) {
    if (text.starts_with("+")) return Tone::gain;
    if (text.starts_with("-") || text.starts_with("\u2212")) return Tone::loss;
    if (text == Format::dash) return Tone::missing;
    return Tone::neutral;
}

std::string partialHelp(const YearRow& row) {
    return "The run covers " + DateText::day(row.first) + " \u2013 " + DateText::day(row.last) + " of " +
           std::to_string(row.year) + ".";
}

}  // namespace YearTable

namespace Heatmap {

namespace {
std::string percent2(double v) { return Format::signedPercent(v, 2); }
}  // namespace

std::string monthHelp(const YearMonth& month, std::optional<double> value, const std::optional<std::string>& benchmarkName,
                      const std::map<YearMonth, double>& benchmark) {
    const std::string label = ResultsFormat::month(month);
    if (!value) return label + ": no return";
    std::string out = label + ": " + percent2(*value);
    if (benchmarkName)
        if (auto it = benchmark.find(month); it != benchmark.end()) out += "\n" + *benchmarkName + ": " + percent2(it->second);
    return out;
}

std::string yearHelp(int64_t year, std::optional<double> total, const std::optional<std::string>& benchmarkName,
                     const std::map<YearMonth, double>& benchmark) {
    const std::string label = std::to_string(year);
    if (!total) return label + ": no return";
    std::string out = label + ": " + percent2(*total);
    if (benchmarkName) {
        // The months found are compounded, not summed: +10% and -5% give 1.10 * 0.95 - 1, or
        // +4.5%. Months without a figure are skipped, and the flag keeps a year with none from
        // reading as 0%.
        double growth = 1;
        bool any = false;
        for (int m = 1; m <= 12; ++m)
            if (auto it = benchmark.find(YearMonth{int(year), m}); it != benchmark.end()) {
                growth *= 1 + it->second;
                any = true;
            }
        if (any) out += "\n" + *benchmarkName + ": " + percent2(growth - 1);
    }
    return out;
}

std::string clickable(const std::string& help) { return help + "\nClick to inspect it on the Timeline."; }

}  // namespace Heatmap

namespace RollingFigures {

std::vector<Point> points(const std::vector<core::Day>& dates, const std::vector<std::optional<double>>& values,
                          const std::string& series) {
    std::vector<Point> out;
    const size_t n = std::min(dates.size(), values.size());
    for (size_t i = 0; i < n; ++i)
        if (values[i]) out.push_back({instantOf(dates[i]), *values[i], series});
    return out;
}

std::string unit(int64_t window) { return window == 252 ? "trading days" : "days"; }

std::string subtitle(int64_t window) {
    return "Each point covers the " + std::to_string(window) + " " + unit(window) + " before it";
}

std::string shortRun(int64_t window) {
    return "The run is shorter than " + std::to_string(window) + " " + unit(window) +
           ", so there is no 12-month window yet.";
}

std::string summary(const std::vector<Point>& strategy) {
    if (strategy.empty()) return {};
    // Starting from the infinities lets the first value set both ends. A window at exactly zero
    // isn't counted as positive, so -5%, 0%, 2% and 10% read as positive in 50% of windows.
    double lo = INFINITY, hi = -INFINITY;
    size_t positive = 0;
    for (const Point& p : strategy) {
        lo = std::min(lo, p.value);
        hi = std::max(hi, p.value);
        if (p.value > 0) ++positive;
    }
    return "12-month returns from " + Format::percent(lo, 1) + " to " + Format::percent(hi, 1) + ", positive in " +
           Format::percent(double(positive) / double(strategy.size()), 0) + " of windows";
}

std::optional<std::pair<int64_t, int64_t>> timeDomain(const std::vector<Point>& strategy) {
    if (strategy.empty()) return std::nullopt;
    auto [lo, hi] = std::minmax_element(strategy.begin(), strategy.end(),
                                        [](const Point& a, const Point& b) { return a.date < b.date; });
    return std::make_pair(lo->date, hi->date);
}

}  // namespace RollingFigures

namespace WorstFalls {

std::string days(std::optional<int64_t> count) {
    if (!count) return Format::dash;
    return QLocale().toString(static_cast<qlonglong>(*count)).toStdString();
}

std::string depth(double d) { return Format::signedPercent(d, 1); }

Tone depthTone(double d) {
    // This test comes first because NaN fails both comparisons below and would read as neutral.
    if (!std::isfinite(d)) return Tone::missing;
    return d > 0 ? Tone::gain : d < 0 ? Tone::loss : Tone::neutral;
}

std::optional<DayWindow> range(const core::RunBreakdown::Fall& fall, const std::vector<core::Day>& curveDays) {
    if (curveDays.empty() || curveDays.back() < fall.peak) return std::nullopt;
    // The first day of the curve on or after the peak, and the last on or before the recovery.
    const auto first = std::lower_bound(curveDays.begin(), curveDays.end(), fall.peak);
    int64_t lower = first - curveDays.begin();
    int64_t upper = static_cast<int64_t>(curveDays.size()) - 1;
    if (fall.recovered) {
        // upper_bound lands one past the recovery, hence the minus one. With curve days on the
        // 1st, 2nd, 4th and 5th, a peak on the 2nd and a recovery on the 3rd, it lands on index 2,
        // so the range is 1 to 1. The maximum keeps the end from falling before the start.
        const auto end = std::upper_bound(curveDays.begin(), curveDays.end(), *fall.recovered);
        upper = std::max<int64_t>(lower, (end - curveDays.begin()) - 1);
    }
    return DayWindow{lower, upper};
}

// The pointer leads into the caller's vector and is good only while that vector lives unchanged;
// null means no fall has that peak.
const core::RunBreakdown::Fall* find(const std::vector<core::RunBreakdown::Fall>& falls, const core::Day& peak) {
    for (const auto& f : falls)
        if (f.peak == peak) return &f;
    return nullptr;
}

}  // namespace WorstFalls
}  // namespace qm::kit

#include "kit/Results/ReturnsInputs.h"

namespace qm::kit {

std::optional<std::string> benchmarkName(const core::RunFolder& run, const RunAnalysis& analysis) {
    if (!analysis.curve.hasBenchmark()) return std::nullopt;
    // The daily rows must not be empty here, as the last one gives the day for the ticker; without
    // a ticker the generic word below is used.
    if (run.config.run.benchmark && !run.daily.empty()) {
        if (auto t = run.ticker(*run.config.run.benchmark, run.daily.back().day)) return *t;
    }
    return std::string("Benchmark");
}

}  // namespace qm::kit
