/*
 * Turns a run's daily rows into doubles that a chart can plot. The two constructors do the main
 * work: EquityCurve computes drawdowns for the run and for the benchmark separately and then joins
 * them by day, while ExposureSeries divides position values by equity. The domain and date methods
 * afterwards read the finished samples. The benchmark list is a copy taken at construction, so it
 * does not follow later edits of the samples.
 */
#include "kit/Results/Series.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

namespace qm::kit {

namespace {
double units(core::Money m) { return static_cast<double>(m.micros) / 1'000'000.0; }
}  // namespace

int64_t instantOf(const core::Day& day) { return day.daysSinceEpoch() * 86'400; }

std::vector<double> drawdowns(const std::vector<double>& values) {
    std::vector<double> out;
    out.reserve(values.size());
    // Lower than any finite value, so the first one becomes the peak. For {100, 120, 90} the peaks
    // are 100, 120 and 120, which gives 0, 0 and -0.25.
    double peak = -std::numeric_limits<double>::infinity();
    for (double v : values) {
        if (peak <= v) peak = v;
        out.push_back(peak > 0 ? v / peak - 1 : 0.0);
    }
    return out;
}

bool logScaleAllowed(const std::vector<double>& values) {
    if (values.empty()) return false;
    for (double v : values)
        if (!std::isfinite(v) || !(v > 0)) return false;
    return true;
}

std::optional<size_t> nearestIndex(const std::vector<int64_t>& dates, int64_t target) {
    if (dates.empty()) return std::nullopt;
    // Binary search for the first date not before the target; it relies on ascending dates. It
    // ends at dates.size() when all of them are earlier.
    size_t low = 0, high = dates.size();
    while (low < high) {
        size_t mid = (low + high) / 2;
        if (dates[mid] < target) low = mid + 1;
        else high = mid;
    }
    if (low == dates.size()) return dates.size() - 1;
    if (low == 0) return 0;
    // Both neighbours exist here. With dates {0, 10}, target 4 is 4 past the first and 6 short of
    // the second, so index 0; target 5 is a tie, and the strict comparison picks index 1.
    const int64_t back = target - dates[low - 1], forward = dates[low] - target;
    return back < forward ? low - 1 : low;
}

EquityCurve::EquityCurve(const std::vector<core::DailyRow>& daily, const std::vector<core::EquityPoint>* benchmark) {
    std::vector<double> equity;
    equity.reserve(daily.size());
    for (const auto& r : daily) equity.push_back(units(r.equity));
    const std::vector<double> falls = drawdowns(equity);

    std::unordered_map<int64_t, std::pair<double, double>> byDay;
    if (benchmark && !benchmark->empty()) {
        std::vector<double> values;
        values.reserve(benchmark->size());
        for (const auto& p : *benchmark) values.push_back(units(p.equity));
        // The falls run over all benchmark points, so a peak on a day without a daily row still
        // counts on the days that have one.
        const std::vector<double> bFalls = drawdowns(values);
        byDay.reserve(benchmark->size());
        // When two points share a day, the later one in the list wins.
        for (size_t i = 0; i < benchmark->size(); ++i)
            byDay[(*benchmark)[i].day.daysSinceEpoch()] = {values[i], bFalls[i]};
    }

    samples.reserve(daily.size());
    for (size_t i = 0; i < daily.size(); ++i) {
        EquitySample s{daily[i].day, equity[i], falls[i], std::nullopt, std::nullopt};
        if (!byDay.empty()) {
            if (auto it = byDay.find(daily[i].day.daysSinceEpoch()); it != byDay.end()) {
                s.benchmark = it->second.first;
                s.benchmarkDrawdown = it->second.second;
            }
        }
        samples.push_back(s);
    }
    for (const auto& s : samples)
        if (s.benchmark && s.benchmarkDrawdown)
            benchmarkSamples.push_back({s.date(), *s.benchmark, *s.benchmarkDrawdown});
}

std::vector<double> EquityCurve::plottedValues() const {
    std::vector<double> out;
    out.reserve(samples.size() + benchmarkSamples.size());
    for (const auto& s : samples) out.push_back(s.equity);
    for (const auto& b : benchmarkSamples) out.push_back(b.equity);
    return out;
}

ClosedRange EquityCurve::equityDomain(bool log) const {
    return log ? ChartScale::logDomain(plottedValues(), 0.05) : ChartScale::linearDomain(plottedValues(), 0.05, false);
}

ClosedRange EquityCurve::drawdownDomain() const {
    // Starting from 0 makes 0 the top of the range, and a run that never falls is told apart by
    // the value staying there.
    double deepest = 0;
    for (const auto& s : samples) {
        deepest = std::min(deepest, s.drawdown);
        if (s.benchmarkDrawdown) deepest = std::min(deepest, *s.benchmarkDrawdown);
    }
    if (deepest < 0) return ChartScale::linearDomain({deepest, 0.0}, 0.05, true);
    return {-0.01, 0};
}

std::vector<int64_t> EquityCurve::dates() const {
    std::vector<int64_t> out;
    out.reserve(samples.size());
    for (const auto& s : samples) out.push_back(s.date());
    return out;
}

ExposureSeries::ExposureSeries(const std::vector<core::DailyRow>& daily) {
    auto orZero = [](const std::optional<core::Money>& m) { return m ? units(*m) : 0.0; };
    for (const auto& r : daily) {
        const double equity = units(r.equity);
        // Dividing by zero or negative equity would give an infinite or sign-flipped share. Such a
        // day leaves no sample, so sample indexes need not match row indexes.
        if (!(equity > 0)) continue;
        const double longAmount = (orZero(r.futuresLong) + orZero(r.forexLong)) + units(r.longValue);
        const double shortAmount = (orZero(r.futuresShort) + orZero(r.forexShort)) + units(r.shortValue);
        ExposureSample s;
        s.day = r.day;
        s.longSide = std::abs(longAmount) / equity;
        // The sign is set here, whichever sign the rows use for shorts. With equity 100, longs 80
        // and shorts 30 or -30, the sides are 0.8 and -0.3, gross is 1.1 and net 0.5.
        s.shortSide = -std::abs(shortAmount) / equity;
        s.gross = s.longSide - s.shortSide;
        s.net = s.longSide + s.shortSide;
        samples.push_back(s);
    }
}

bool ExposureSeries::hasLong() const {
    return std::any_of(samples.begin(), samples.end(), [](const auto& s) { return s.longSide > 0; });
}

bool ExposureSeries::hasShort() const {
    return std::any_of(samples.begin(), samples.end(), [](const auto& s) { return s.shortSide < 0; });
}

ClosedRange ExposureSeries::domain() const {
    double lower = 0, upper = 0;
    for (const auto& s : samples) {
        lower = std::min({lower, s.shortSide, s.net});
        // Gross is never below the long side or the net, so it alone sets the top.
        upper = std::max(upper, s.gross);
    }
    if (lower < upper) return ChartScale::linearDomain({lower, upper}, 0.05, true);
    return {0, 1};
}

}  // namespace qm::kit
