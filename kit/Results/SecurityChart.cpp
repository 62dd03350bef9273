// A security's chart in a run, assembled from its trace, its bars and the run's fills.
#include "kit/Results/SecurityChart.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_map>

namespace qm::kit {

namespace {

// Money is held in millionths: 12,500,000 micros becomes 12.5.
double chartUnits(const core::Money& money) { return static_cast<double>(money.micros) / 1'000'000.0; }

using MomentIndex = std::unordered_map<core::Moment, int64_t>;

// Maps a moment to its position on the chart's day axis. Marks, rolls and entry lanes all look
// their moments up here, and those not found are left out.
MomentIndex chartDayIndex(const std::vector<core::Moment>& moments) {
    MomentIndex index;
    index.reserve(moments.size());
    for (size_t i = 0; i < moments.size(); ++i) index.emplace(moments[i], static_cast<int64_t>(i));  // first wins
    return index;
}

// Makes a series exactly as long as the chart: extra values are cut and missing ones become none,
// so 3 values over 5 days leave the last two empty.
template <class T>
std::vector<std::optional<T>> chartSeries(const std::vector<std::optional<T>>& values, size_t days) {
    std::vector<std::optional<T>> out(days);
    std::copy_n(values.begin(), std::min(days, values.size()), out.begin());
    return out;
}

// Only the listed statements are reworded, "enter_long" to "enter long"; any other keeps its
// underscores, since it may be a name of its own.
std::string conditionTitle(const std::string& statement) {
    static const char* const known[] = {"enter_long", "enter_short", "exit_long", "exit_short", "scale_out"};
    for (const char* k : known)
        if (statement == k) {
            std::string title = statement;
            std::replace(title.begin(), title.end(), '_', ' ');
            return title;
        }
    return statement;
}

// Days start as false rather than none, so a day without a row reads as a definite no.
std::vector<std::optional<bool>> entryPossible(const std::vector<core::Moment>& rows, const MomentIndex& index,
                                               size_t days) {
    std::vector<std::optional<bool>> out(days, false);
    for (const auto& m : rows)
        if (auto it = index.find(m); it != index.end()) out[static_cast<size_t>(it->second)] = true;
    return out;
}

std::vector<SecurityChart::Mark> chartMarks(const std::vector<core::FillRow>& fills, core::SecurityID security,
                                            std::optional<int64_t> strategy, const MomentIndex& index) {
    std::vector<SecurityChart::Mark> marks;
    for (const auto& f : fills) {
        // Without a strategy, a fill that names one doesn't match here, whereas traded() then
        // counts every trade.
        if (f.security != security || f.strategy != strategy) continue;
        auto it = index.find(f.moment);
        if (it == index.end()) continue;
        marks.push_back({it->second, chartUnits(f.price), f.side, f.reason, f.qty});
    }
    return marks;
}

// Bar positions every price list reaches, with their moments.
size_t barsCovered(const core::Bars& bars, const std::vector<core::Moment>& moments) {
    // The shortest list sets the bound, which lets candleAt() index all four price lists
    // unchecked.
    return std::min({moments.size(), bars.open.size(), bars.high.size(), bars.low.size(), bars.close.size()});
}

SecurityChart::Candle candleAt(const core::Bars& bars, size_t i) {
    return {chartUnits(bars.open[i]), chartUnits(bars.high[i]), chartUnits(bars.low[i]), chartUnits(bars.close[i])};
}

}  // namespace

// Builds every series on the trace's dates, one slot per day. The order matters: candles must be
// filled before lines are placed, because sitsOnPrices() compares against them, and the moment
// index must exist before the entry lanes, marks and rolls that use it.
SecurityChart::SecurityChart(const core::RunTrace& trace, const std::optional<core::Bars>& bars,
                             const std::vector<core::FillRow>& fills)
    : security(trace.security), strategy(trace.strategy), moments(trace.dates) {
    const size_t n = moments.size();
    days.reserve(n);
    for (const auto& m : moments) days.push_back(m.day);

    candles.assign(n, std::nullopt);
    if (bars) {
        const auto barMoments = bars->moments();
        const size_t count = barsCovered(*bars, barMoments);
        std::unordered_map<core::Moment, Candle> byMoment;
        byMoment.reserve(count);
        for (size_t i = 0; i < count; ++i) byMoment[barMoments[i]] = candleAt(*bars, i);  // later replaces
        // Bars are matched by moment, not position, so a day without a bar keeps an empty candle
        // and bars outside the trace's dates are dropped.
        for (size_t k = 0; k < n; ++k)
            if (auto it = byMoment.find(moments[k]); it != byMoment.end()) candles[k] = it->second;
    }

    for (const auto& l : trace.lines) {
        // Bool lines are skipped here and become lanes further down.
        if (l.unit == "Bool" || !l.values) continue;
        Line line{l.name, l.line, l.unit, chartSeries(*l.values, n), Pane::lower};
        // Without bars there are no candles to compare, so even a Price line stays in the lower
        // pane.
        if (l.unit == "Price" && sitsOnPrices(line.values, candles)) line.pane = Pane::price;
        lines.push_back(std::move(line));
    }

    const MomentIndex index = chartDayIndex(moments);
    Lane member{"member", "In the universe", std::nullopt, std::vector<std::optional<bool>>(n)};
    // Days beyond the end of the member list stay none, meaning unknown rather than outside.
    for (size_t k = 0; k < n && k < trace.member.size(); ++k) member.values[k] = trace.member[k];
    lanes.push_back(std::move(member));
    for (const auto& c : trace.conditions)
        lanes.push_back({c.statement, conditionTitle(c.statement), c.line, chartSeries(c.values, n)});
    if (trace.sides.long_)
        lanes.push_back({"possible_long", "Entry possible, long", std::nullopt, entryPossible(trace.rows.entryLong, index, n)});
    if (trace.sides.short_)
        lanes.push_back(
            {"possible_short", "Entry possible, short", std::nullopt, entryPossible(trace.rows.entryShort, index, n)});
    for (const auto& l : trace.lines) {
        if (l.unit != "Bool" || !l.values) continue;
        Lane lane{"binding." + l.name, l.name, l.line, std::vector<std::optional<bool>>(n)};
        // A missing value stays none; a present one is true only when it equals 1 exactly, so 0
        // and NaN both give false.
        for (size_t k = 0; k < n && k < l.values->size(); ++k)
            if (const auto& v = (*l.values)[k]) lane.values[k] = *v == 1.0;
        lanes.push_back(std::move(lane));
    }

    marks = chartMarks(fills, security.id, strategy, index);

    if (trace.rank) rank = chartSeries(trace.rank->values, n);
    if (trace.rolls)
        for (const auto& r : *trace.rolls)
            if (auto it = index.find(core::Moment{r.date, std::nullopt}); it != index.end())
                rolls.push_back({it->second, r});
}

// Builds a chart from bars alone, without lines or lanes, keeping the days from `from` to `to`,
// both included. Days, moments and candles are appended together, so one position means the same
// bar in all three.
SecurityChart SecurityChart::prices(const core::Bars& bars, const core::RunTrace::Security& security,
                                    std::optional<int64_t> strategy, core::Day from, core::Day to,
                                    const std::vector<core::FillRow>& fills) {
    SecurityChart chart;
    chart.security = security;
    chart.strategy = strategy;
    const auto barMoments = bars.moments();
    // The dates are read by position too, so their length also limits the count.
    const size_t count = std::min(barsCovered(bars, barMoments), bars.dates.size());
    for (size_t i = 0; i < count; ++i) {
        const core::Day& d = bars.dates[i];
        if (d < from || to < d) continue;
        chart.days.push_back(d);
        chart.moments.push_back(barMoments[i]);
        chart.candles.emplace_back(candleAt(bars, i));
    }
    // Indexed after filtering, so marks count from the first kept bar: if the first 10 bars are
    // cut, a fill on bar 12 is marked at 2. Fills outside the range disappear.
    chart.marks = chartMarks(fills, security.id, strategy, chartDayIndex(chart.moments));
    return chart;
}

// Counts trades per security, most traded first. The map yields ascending ids and the stable sort
// keeps that order among equals, so counts 2, 5, 2 for ids a < b < c come out as b, a, c.
std::vector<SecurityChart::Traded> SecurityChart::traded(const std::vector<core::TradeRow>& trades,
                                                         std::optional<int64_t> strategy) {
    std::map<core::SecurityID, int64_t> counts;
    for (const auto& t : trades) {
        if (strategy && t.strategy != strategy) continue;
        ++counts[t.security];
    }
    std::vector<Traded> out;
    out.reserve(counts.size());
    for (const auto& [id, count] : counts) out.push_back({id, count});
    std::stable_sort(out.begin(), out.end(), [](const Traded& a, const Traded& b) { return a.trades > b.trades; });
    return out;
}

// Takes the head of traded(), so a tie goes to the lowest id; no matching trades gives none.
std::optional<core::SecurityID> SecurityChart::defaultSecurity(const std::vector<core::TradeRow>& trades,
                                                               std::optional<int64_t> strategy) {
    auto order = traded(trades, strategy);
    if (order.empty()) return std::nullopt;
    return order.front().security;
}

// Decides whether a line's values are close enough to the candles to share their pane. At least
// half of the days that have both must fall between 0.75 of the low and 1.33 of the high: for a
// low of 100 and a high of 110, between 75 and 146.3.
bool SecurityChart::sitsOnPrices(const std::vector<std::optional<double>>& values,
                                 const std::vector<std::optional<Candle>>& candles) {
    const size_t m = std::min(values.size(), candles.size());
    int64_t n = 0, inside = 0;
    for (size_t i = 0; i < m; ++i) {
        if (!values[i] || !candles[i]) continue;
        ++n;
        const double v = *values[i];
        // NaN fails here but was already counted in n, so it weighs against the line.
        if (!std::isnan(v) && 0.75 * candles[i]->low <= v && v <= 1.33 * candles[i]->high) ++inside;
    }
    // Doubling avoids rounding: 2 inside of 3 passes as 4 >= 3, 1 of 3 fails. With no day to
    // compare the answer is false.
    return n > 0 && 2 * inside >= n;
}

// Returns copies in the order of `lines`; changing them leaves the chart as it was.
std::vector<SecurityChart::Line> SecurityChart::priceLines() const {
    std::vector<Line> out;
    for (const auto& l : lines)
        if (l.pane == Pane::price) out.push_back(l);
    return out;
}

std::vector<SecurityChart::Line> SecurityChart::lowerLines() const {
    std::vector<Line> out;
    for (const auto& l : lines)
        if (l.pane == Pane::lower) out.push_back(l);
    return out;
}

// The first line of that name wins, and the result is a position in `lines`, not in the lists
// priceLines() or lowerLines() return.
std::optional<size_t> SecurityChart::lineIndex(const std::string& name) const {
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i].name == name) return i;
    return std::nullopt;
}

}  // namespace qm::kit
