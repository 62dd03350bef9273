/*
 * Computes the figures of one span of an equity curve. make clamps the index bounds to the
 * samples, then derives returns from the two end samples, falls from the samples between them,
 * time invested from the daily rows and trade figures from the trades entered in the span. Figures
 * that lack a usable base stay absent instead of reading as zero.
 */
#include "kit/Results/RangeStats.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

namespace qm::kit {

namespace {
// steps × 10^-decimals written exactly in decimal, then read as the nearest double.
double exactUnits(const core::Quantity& q) {
    const std::string text = q.decimal().text();
    double v = 0;
    std::from_chars(text.data(), text.data() + text.size(), v);
    return v;
}
}  // namespace

double RangeStats::worstFallOf(const std::vector<double>& values) {
    double peak = 0, worst = 0;
    for (double v : values) {
        // The peak starts at 0 and rises with the values: 100, 120, 90 sets it to 120, and the
        // fall is 90 / 120 - 1 = -0.25.
        if (v >= peak) peak = v;
        if (peak > 0 && v / peak - 1 < worst) worst = v / peak - 1;
    }
    return worst;
}

std::optional<double> RangeStats::returnOnEntry(const core::TradeRow& t) {
    if (!t.exit || t.foreign) return std::nullopt;
    const double qty = exactUnits(t.qty);
    // The absolute value lets a short entry, with a negative quantity, count as money put in. Ten
    // units at 50 with point value 1 make 500, so a profit of 25 returns 0.05.
    const double position = t.pointValue * std::abs(qty * (static_cast<double>(t.entryPrice.micros) / 1e6));
    // Written as a negated test so that NaN is turned away along with 0.
    if (!(position > 0)) return std::nullopt;
    return (static_cast<double>(t.pnl.micros) / 1e6) / position;
}

std::optional<RangeStats> RangeStats::make(const EquityCurve& curve, const std::vector<core::DailyRow>& daily,
                                           const std::vector<core::TradeRow>& trades, int64_t lower, int64_t upper) {
    const auto& s = curve.samples;
    lower = std::max<int64_t>(lower, 0);
    // With no samples this makes upper -1, so the next test returns before any index is used.
    upper = std::min<int64_t>(upper, static_cast<int64_t>(s.size()) - 1);
    if (lower > upper) return std::nullopt;
    const size_t lo = static_cast<size_t>(lower), hi = static_cast<size_t>(upper);

    RangeStats r;
    r.first = s[lo].day;
    r.last = s[hi].day;
    r.days = upper - lower + 1;
    // The base is the span's first sample, so the change that led into that first day is not part
    // of the return.
    if (s[lo].equity > 0) r.strategyReturn = s[hi].equity / s[lo].equity - 1;
    if (s[lo].benchmark && s[hi].benchmark && *s[lo].benchmark > 0)
        r.benchmarkReturn = *s[hi].benchmark / *s[lo].benchmark - 1;

    std::vector<double> equity, bench;
    bool allBench = true;
    for (size_t i = lo; i <= hi; ++i) {
        equity.push_back(s[i].equity);
        if (s[i].benchmark) bench.push_back(*s[i].benchmark);
        else allBench = false;
    }
    r.worstFall = worstFallOf(equity);
    if (allBench) r.benchmarkWorstFall = worstFallOf(bench);

    // Rows and samples are matched by index, which only holds when both have the same length;
    // otherwise invested stays 0.
    if (daily.size() == s.size()) {
        int64_t held = 0;
        // The sum is compared with 0 and adds 1 or 0 per day: positions on 3 of 4 days give 0.75.
        for (size_t i = lo; i <= hi; ++i) held += daily[i].longs + daily[i].shorts > 0;
        r.invested = double(held) / double(r.days);
    }

    int64_t closed = 0, winners = 0;
    std::optional<double> bestReturn, worstReturn;
    for (const auto& t : trades) {
        const core::Day entry = t.entry.day;
        // The entry day alone decides, so a trade closed after the span still counts with its
        // whole profit.
        if (entry < r.first || r.last < entry) continue;
        ++r.trades;
        if (!t.exit) continue;
        ++closed;
        if (t.pnl.micros > 0) ++winners;
        const auto onEntry = returnOnEntry(t);
        if (!onEntry) continue;
        const double ret = *onEntry;
        // Strict comparisons keep the earlier trade on a tie, and a lone trade becomes both best
        // and worst.
        if (!bestReturn || ret > *bestReturn) bestReturn = ret, r.best = t;
        if (!worstReturn || ret < *worstReturn) worstReturn = ret, r.worst = t;
    }
    // A closed trade that broke even counts here but not as a winner.
    if (closed > 0) r.won = double(winners) / double(closed);
    return r;
}

}  // namespace qm::kit
