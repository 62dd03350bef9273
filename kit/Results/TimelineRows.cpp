/*
 * Reads the timeline table through windows of day indices that include both their ends, and
 * returns plain values and texts for drawing. A trade is placed by looking up its id in
 * `data.spans`; one without a span is left out of the counts, bars and rows. Two jobs are split so
 * that a changed window costs little: `entryDays` builds the list its `entered` overload searches,
 * and `laneBars` builds the bars that `barsIn` searches. Both searches depend on the order those
 * builders sort into.
 */
#include "kit/Results/TimelineRows.h"

#include <QLocale>
#include <algorithm>
#include <cmath>

#include "kit/Design/DateText.h"
#include "kit/Design/Format.h"
#include "kit/Results/DayZoom.h"
#include "kit/Trades/TradeItem.h"

namespace qm::kit::TimelineRows {

int64_t entered(const TimelineData& data, DayWindow window) {
    int64_t count = 0;
    for (const core::TradeRow& t : data.trades) {
        auto it = data.spans.find(t.id());
        if (it != data.spans.end() && it->second.lower >= window.lower && it->second.lower <= window.upper) ++count;
    }
    return count;
}

std::string enteredText(const TimelineData& data, DayWindow window) {
    return QLocale().toString(static_cast<qlonglong>(entered(data, window))).toStdString() + " entered";
}

std::vector<int64_t> entryDays(const TimelineData& data) {
    std::vector<int64_t> out;
    out.reserve(data.trades.size());
    for (const core::TradeRow& t : data.trades)
        if (auto it = data.spans.find(t.id()); it != data.spans.end()) out.push_back(it->second.lower);
    // The searches in `entered` and in the trades track's bins need ascending order. Equal days
    // stay in the list, so three trades entered on one day count as three.
    std::sort(out.begin(), out.end());
    return out;
}

int64_t entered(const std::vector<int64_t>& entryDays, DayWindow window) {
    if (window.upper < window.lower) return 0;
    // With days 2, 5, 5, 9 and a window of 5 to 8, `from` is the first 5 and `to` is the 9, which
    // makes 2 entries.
    const auto from = std::lower_bound(entryDays.begin(), entryDays.end(), window.lower);
    const auto to = std::upper_bound(from, entryDays.end(), window.upper);
    return static_cast<int64_t>(to - from);
}

std::string enteredText(const std::vector<int64_t>& entryDays, DayWindow window) {
    return QLocale().toString(static_cast<qlonglong>(entered(entryDays, window))).toStdString() + " entered";
}

bool hasTrend(const TimelineData& data) {
    for (const auto& t : data.trend)
        if (t) return true;
    return false;
}

std::vector<DayWindow> trendStretches(const TimelineData& data, DayWindow window) {
    std::vector<DayWindow> out;
    std::optional<int64_t> start;
    // An empty table gives −1 here, so the loop below doesn't run and nothing is indexed.
    const int64_t hi = std::min(window.upper, data.count() - 1);
    for (int64_t i = std::max<int64_t>(window.lower, 0); i <= hi; ++i) {
        // A day with an unknown trend counts as not up, so it ends a stretch just as a false one
        // does.
        const bool up = data.trend[static_cast<size_t>(i)].value_or(false);
        if (up && !start) start = i;
        if (!up && start) {
            // The closing day belongs to the stretch: up on days 3 and 4 and not on 5 gives 3 to
            // 5. A stretch still running at the window's end stops at `hi`, so one that starts
            // there has equal ends.
            out.push_back({*start, i});
            start.reset();
        }
    }
    if (start) out.push_back({*start, hi});
    return out;
}

// Counts 21 days as a month. 252 days make 12 months and step 1, 420 make 20 and step 3, 1,260
// make 60 and step 12. The limits are strict: 378 days are exactly 18 months and still get step 1.
int rulerStep(DayWindow window) {
    const double months = static_cast<double>(window.upper - window.lower + 1) / 21.0;
    if (months > 120) return 60;
    if (months > 48) return 12;
    if (months > 18) return 3;
    return 1;
}

std::vector<RulerMark> rulerMarks(const TimelineData& data, DayWindow window) {
    std::vector<RulerMark> out;
    const double months = static_cast<double>(window.upper - window.lower + 1) / 21.0;
    const int step = rulerStep(window);
    const QLocale locale;
    std::optional<int64_t> previous;
    for (int64_t d = std::max<int64_t>(window.lower, 0); d <= window.upper && d < data.count(); ++d) {
        const core::Day& day = data.days[static_cast<size_t>(d)];
        // Months counted through the years, so that December to January is a change like any
        // other. Januaries are the multiples of 12, which the label test below relies on.
        const int64_t k = int64_t(day.year) * 12 + day.month - 1;
        // The first day looked at has no day before it to compare with, so it gets no mark even
        // when a month begins there.
        const bool starts = previous && *previous != k;
        previous = k;
        if (!starts) continue;
        RulerMark m;
        m.day = d;
        m.yearTick = day.month == 1;
        m.monthTick = day.month != 1 && months <= 120;
        // Step 3 labels January, April, July and October; step 60 labels the January of years
        // divisible by five. From step 12 up only Januaries pass, so the year alone is label
        // enough.
        if (k % step == 0) {
            if (step >= 12 || day.month == 1) m.label = std::to_string(day.year);
            else m.label = locale.standaloneMonthName(day.month, QLocale::ShortFormat).toStdString();
            m.strong = day.month == 1;
        }
        out.push_back(std::move(m));
    }
    return out;
}

std::string spanText(const TimelineData& data, DayWindow window) {
    // Checked before the days are indexed; a window outside the table gives an empty text.
    if (window.lower < 0 || window.upper >= data.count() || window.lower > window.upper) return {};
    return DateText::day(data.days[static_cast<size_t>(window.lower)]) + " \u2013 " +
           DateText::day(data.days[static_cast<size_t>(window.upper)]);
}

std::string rangeText(const TimelineData& data, DayWindow range) {
    return spanText(data, range) + " \u00B7 " +
           QLocale().toString(static_cast<qlonglong>(range.upper - range.lower + 1)).toStdString() + " days";
}

std::optional<DayWindow> zoomedOut(DayWindow window, int64_t count) { return DayZoom::scaled(window, 2, count); }
std::optional<DayWindow> zoomedIn(DayWindow window, int64_t count) { return DayZoom::scaled(window, 0.5, count); }
bool canZoomOut(DayWindow window, int64_t count) { return window.upper - window.lower + 1 < count; }
// A window of 21 days can still be zoomed in, one of 20 can't.
bool canZoomIn(DayWindow window) { return window.upper - window.lower + 1 >= 21; }

std::vector<RangeTrade> rangeTrades(const TimelineData& data, const core::RunFolder& run, DayWindow range) {
    std::vector<RangeTrade> out;
    const core::Currency currency = run.currency();
    for (const core::TradeRow& t : data.trades) {
        auto it = data.spans.find(t.id());
        // The entry day alone decides: a trade bought before the range and sold inside it is left
        // out.
        if (it == data.spans.end() || it->second.lower < range.lower || it->second.lower > range.upper) continue;
        RangeTrade r;
        r.id = t.id();
        r.symbol = TimelineData::laneKey(run, t);
        r.bought = DateText::day(t.entryDay());
        r.sold = t.exit ? DateText::day(t.exit->day) : "open";
        r.days = QLocale().toString(qlonglong(t.barsHeld)).toStdString();
        const auto ret = returnOnEntry(t);
        r.ret = Format::signedPercent(ret, 2);
        // The tone follows the sign in the formatted text, so the colour can't contradict the
        // figure shown. Both the hyphen and the true minus sign count as a loss.
        if (r.ret.starts_with("+")) r.retTone = Tone::gain;
        else if (r.ret.starts_with("-") || r.ret.starts_with("\u2212")) r.retTone = Tone::loss;
        else r.retTone = ret ? Tone::neutral : Tone::missing;
        r.pnl = Format::signedDollars(t.pnl.asDollars(), currency);
        // Unlike the return's, this tone comes from the exact amount, so a loss of a single micro
        // is already a loss.
        r.pnlTone = t.pnl.micros > 0 ? Tone::gain : t.pnl.micros < 0 ? Tone::loss : Tone::neutral;
        out.push_back(std::move(r));
    }
    return out;
}

LaneBars laneBars(const TimelineData& data, size_t lane) {
    LaneBars out;
    if (lane >= data.lanes.size()) return out;
    uint32_t order = 0;
    for (const core::TradeRow& t : data.lanes[lane].trades) {
        // Taken before the span lookup, so a trade without a span still uses up its place and
        // `order` stays the index into the lane's trades.
        const uint32_t place = order++;
        const auto it = data.spans.find(t.id());
        if (it == data.spans.end()) continue;
        out.bars.push_back({it->second.lower, it->second.upper, t.pnl.micros < 0, !t.exit, place});
        out.longest = std::max(out.longest, it->second.upper - it->second.lower);
    }
    // `barsIn` searches by first day and needs this order. Being stable, the sort keeps bars with
    // the same first day in lane order.
    std::stable_sort(out.bars.begin(), out.bars.end(), [](const LaneBar& a, const LaneBar& b) { return a.lower < b.lower; });
    return out;
}

std::vector<LaneBar> barsIn(const LaneBars& lane, DayWindow window) {
    std::vector<LaneBar> out;
    // No bar that starts before lower − longest can reach the window.
    const int64_t from = window.lower - lane.longest;
    // With a longest bar of 10 and a window from 50, the search starts at day 40: a bar from 40 to
    // 50 is kept, one from 41 to 45 is passed over by the test on its last day.
    auto it = std::lower_bound(lane.bars.begin(), lane.bars.end(), from,
                               [](const LaneBar& b, int64_t day) { return b.lower < day; });
    for (; it != lane.bars.end() && it->lower <= window.upper; ++it)
        if (it->upper >= window.lower) out.push_back(*it);
    // Found by first day, drawn in the lane's order; trades mostly come in the order they began.
    auto byOrder = [](const LaneBar& a, const LaneBar& b) { return a.order < b.order; };
    if (!std::is_sorted(out.begin(), out.end(), byOrder)) std::sort(out.begin(), out.end(), byOrder);
    return out;
}

}  // namespace qm::kit::TimelineRows
