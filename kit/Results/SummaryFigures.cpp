/*
 * Turns a run's metrics into table rows, optionally set against a second run and a benchmark. The
 * table in figures() gives a row's label, rounding kind, good direction and raw value;
 * figuresBuild joins it by label to the written values from the metric groups and fills in the
 * change through difference(). Labels are therefore the shared key: the row lookup, the tone
 * choice, the benchmark values and the headline pick all match on the exact text.
 */
#include "kit/Results/SummaryFigures.h"

#include <QLocale>
#include <cmath>
#include <cstdio>
#include <map>

#include "kit/Design/Format.h"
#include "kit/Results/MetricGroups.h"

namespace qm::kit {

namespace {

using LabelFn = std::function<std::optional<std::string>(const std::string&)>;

// Works byte by byte on UTF-8: the bytes of a multi-byte character are never equal to '-', so they
// pass through whole.
std::string figuresMinusSigns(std::string text) {
    std::string out;
    for (char c : text) {
        if (c == '-')
            out += "\u2212";
        else
            out += c;
    }
    return out;
}

// Looks only at the start of the text and takes a plain hyphen or U+2212 as a minus.
Tone figuresLeadingTone(const std::string& text) {
    if (text.rfind("+", 0) == 0) return Tone::gain;
    if (text.rfind("-", 0) == 0 || text.rfind("\u2212", 0) == 0) return Tone::loss;
    return Tone::neutral;
}

std::vector<MetricRow> figuresBuild(const core::Metrics& m, const std::optional<core::Metrics>& c,
                                    const std::vector<SummaryFigures::Figure>& list, const LabelFn& benchmark) {
    std::map<std::string, MetricItem> byLabel;
    // emplace keeps the first item of a label, so an earlier group wins when two share one.
    for (auto group : {MetricGroups::returnsAndRisk(m), MetricGroups::activity(m),
                       MetricGroups::tradeQuality(m, core::Currency::usd())})
        for (auto& item : group) byLabel.emplace(item.label, item);
    std::vector<MetricRow> rows;
    for (const auto& f : list) {
        auto it = byLabel.find(f.label);
        // A figure whose label no group offers gives no row, so the result can be shorter than the
        // list.
        if (it == byLabel.end()) continue;
        MetricRow row;
        row.label = f.label;
        row.value = it->second.value;
        row.help = it->second.help;
        row.tone = (f.label == "CAGR" || f.label == "Total return") ? figuresLeadingTone(row.value) : Tone::neutral;
        if (c) {
            // The change comes from the raw metrics, not from the written values, so their
            // rounding doesn't affect it.
            if (auto d = SummaryFigures::difference(f.value(m), f.value(*c), f)) {
                row.change = d->first;
                row.changeTone = d->second;
            }
        }
        row.benchmark = benchmark(f.label);
        rows.push_back(std::move(row));
    }
    return rows;
}

// A signed figure in the locale's marks (never the C library's, which follow the process locale).
std::string figuresSigned(double v, int digits, const char* unit) {
    return Format::signedRatio(v, digits) + unit;
}

}  // namespace

const std::vector<SummaryFigures::Figure>& SummaryFigures::figures() {
    using M = core::Metrics;
    // Built once, on first use. Max drawdown counts as better when higher: from -0.20 to -0.15 is
    // +5.0 pts and a gain. Figures with no direction, such as Exposure, keep a neutral change.
    static const std::vector<Figure> table{
        {"CAGR", Kind::percent, true, [](const M& m) { return m.cagr; }},
        {"Total return", Kind::percent, true, [](const M& m) { return m.totalReturn; }},
        {"Max drawdown", Kind::percent, true, [](const M& m) { return std::optional<double>(m.maxDrawdown); }},
        {"MAR", Kind::ratio, true, [](const M& m) { return m.mar; }},
        {"Sharpe", Kind::ratio, true, [](const M& m) { return m.sharpe; }},
        {"Sortino", Kind::ratio, true, [](const M& m) { return m.sortino; }},
        {"Ulcer index", Kind::ratio, false, [](const M& m) { return std::optional<double>(m.ulcerIndex); }},
        {"UPI", Kind::ratio, true, [](const M& m) { return m.upi; }},
        {"Exposure", Kind::percent, std::nullopt, [](const M& m) { return std::optional<double>(m.exposure); }},
        {"Closed trades", Kind::count, std::nullopt,
         [](const M& m) { return std::optional<double>(double(m.closedTrades)); }},
        {"Win rate", Kind::percent, true, [](const M& m) { return m.winRate; }},
        {"Profit factor", Kind::ratio, true, [](const M& m) { return m.profitFactor; }},
    };
    return table;
}

// Points are written whole, as "+9999 pts", never with the locale's grouping mark ("+9,999 pts"):
// from 9999.5 on they are written in thousands anyway.
std::string SummaryFigures::points(double x) {
    const double size = std::fabs(x);
    // The whole-number form ends at 9999.5, where rounding would reach 10000; 12340 becomes "+12k
    // pts".
    std::string text = size < 100      ? figuresSigned(x, 1, " pts")
                       : size < 9999.5 ? figuresSigned(x, 0, " pts")
                                       : figuresSigned(x / 1000, 0, "k pts");
    const std::string group = QLocale().groupSeparator().toStdString();
    // An empty separator would be found again and again at the start, and the loop would never
    // end.
    if (!group.empty())
        for (auto at = text.find(group); at != std::string::npos; at = text.find(group, at)) text.erase(at, group.size());
    return text;
}

std::optional<std::pair<std::string, Tone>> SummaryFigures::difference(std::optional<double> a,
                                                                       std::optional<double> b,
                                                                       const Figure& figure) {
    if (!a || !b || !std::isfinite(*a) || !std::isfinite(*b)) return std::nullopt;
    double d = *a - *b;
    std::string text;
    switch (figure.kind) {
        case Kind::percent:
            // Fractions become points rounded to a tenth before the zero test: 0.1234 against
            // 0.1000 gives 23.4, then 23, then 2.3, while a gap of 0.0004 gives 0 and reads as
            // "same".
            d = std::round(d * 1000) / 10;
            text = d == 0 ? "same" : points(d);
            break;
        case Kind::ratio:
            d = std::round(d * 100) / 100;
            text = d == 0 ? "same" : figuresSigned(d, 2, "");
            break;
        case Kind::count:
            // The size is written unsigned, with the locale's grouping, so the sign is put in
            // front by hand.
            if (d == 0)
                text = "same";
            else
                text = std::string(d > 0 ? "+" : "\u2212") +
                       QLocale().toString(static_cast<qlonglong>(std::trunc(std::fabs(d)))).toStdString();
            break;
    }
    Tone tone = Tone::neutral;
    // Uses the rounded d, so a percentage or ratio that reads as "same" stays neutral. For Ulcer
    // index, where lower is better, -0.50 gives false == false and thus a gain.
    if (d != 0 && figure.higherIsBetter) tone = ((d > 0) == *figure.higherIsBetter) ? Tone::gain : Tone::loss;
    return std::make_pair(figuresMinusSigns(text), tone);
}

std::vector<MetricRow> SummaryFigures::rows(const core::Metrics& metrics, const EquityCurve& curve,
                                            const std::optional<core::Metrics>& compared, bool benchmark) {
    LabelFn bench = [](const std::string&) { return std::optional<std::string>(); };
    if (benchmark) {
        bench = [&metrics, &curve](const std::string& label) -> std::optional<std::string> {
            if (label == "CAGR") return Format::signedPercent(metrics.benchmarkCagr, 1);
            if (label == "Total return") {
                const auto& s = curve.benchmarkSamples;
                // Guards the division; the negated test refuses NaN as well as zero and negative
                // starts.
                if (s.empty() || !(s.front().equity > 0)) return std::nullopt;
                return Format::signedPercent(s.back().equity / s.front().equity - 1, 1);
            }
            if (label == "Max drawdown" && metrics.benchmarkMaxDrawdown)
                return Format::percent(metrics.benchmarkMaxDrawdown, 1);
            return std::nullopt;
        };
    }
    return figuresBuild(metrics, compared, figures(), bench);
}

std::vector<MetricRow> SummaryFigures::headline(const core::Metrics& metrics,
                                                const std::optional<core::Metrics>& compared) {
    // Collected in label order, so Sharpe comes before Max drawdown although the table has them
    // the other way round.
    std::vector<Figure> three;
    for (const char* label : {"CAGR", "Sharpe", "Max drawdown"})
        for (const auto& f : figures())
            if (f.label == label) {
                three.push_back(f);
                break;
            }
    return figuresBuild(metrics, compared, three, [](const std::string&) { return std::optional<std::string>(); });
}

}  // namespace qm::kit
