/*
 * Turns a price history and one trade into the plain values a chart draws, and picks the candles
 * that carry date ticks. window gives the days of bars to load, and make builds the chart from the
 * loaded bars. make finds the entry and exit by binary search, so the history must be in ascending
 * order of moments. It works with positions in the whole history but stores positions counted from
 * the first candle drawn, which the tick functions also return.
 */
#include "kit/Trades/TradeChartData.h"

#include <algorithm>
#include <cmath>

#include "kit/Design/IcuText.h"
#include "kit/Trades/TradeItem.h"

namespace qm::kit {
namespace {

// Moments in bar order: by day, then minute, a whole day before every bar of that day.
bool tradeChartBefore(const core::Moment& a, const core::Moment& b) {
    // A missing minute counts as -1, so it sorts ahead of minute 0.
    if (a.day != b.day) return a.day < b.day;
    return a.minute.value_or(-1) < b.minute.value_or(-1);
}

bool tradeChartSame(const core::Moment& a, const core::Moment& b) {
    return a.day == b.day && a.minute.value_or(-1) == b.minute.value_or(-1);
}

core::Day tradeChartAddDays(const core::Day& d, int64_t n) {
    return core::Day::fromDaysSinceEpoch(d.daysSinceEpoch() + n);
}

std::vector<int> tradeChartThin(const std::vector<int>& candidates, int maxCount) {
    std::vector<int> out;
    if (candidates.empty()) return out;
    // Rounding the step up keeps the result within maxCount: 25 candidates for at most 10 give a
    // step of 3 and 9 ticks. The first candidate is always kept, and a maxCount below 1 counts as
    // 1.
    const size_t step = std::max<size_t>(1, size_t(std::ceil(double(candidates.size()) / double(std::max(1, maxCount)))));
    for (size_t i = 0; i < candidates.size(); i += step) out.push_back(candidates[i]);
    return out;
}

}  // namespace

std::pair<core::Day, core::Day> TradeChartData::window(const core::TradeRow& trade, int64_t minutes,
                                                       std::optional<core::Day> last) {
    // Converts a number of bars to trading days at 390 minutes each, then to calendar days at
    // seven for five, plus a margin. For 60-minute bars, 3600 / 390 gives 9 trading days and (63 +
    // 7) / 5 + 4 = 18 calendar days before the entry; the same steps give 9 after the exit.
    const int64_t tradingBefore = (minutes * barsBefore) / 390;
    const int64_t calendarBefore = (tradingBefore * 7 + 7) / 5 + 4;
    const int64_t tradingAfter = (minutes * barsAfter) / 390;
    const int64_t calendarAfter = (tradingAfter * 7 + 7) / 5 + 4;
    const core::Day entry = trade.entry.day;
    const core::Day lower = tradeChartAddDays(entry, -calendarBefore);
    core::Day upper = entry;
    // max keeps the range from ending before the entry. With neither an exit nor a last day it
    // ends on the entry day.
    if (trade.exit) upper = std::max(entry, tradeChartAddDays(trade.exit->day, calendarAfter));
    else if (last) upper = std::max(entry, *last);
    return {lower, upper};
}

std::optional<TradeChartData> TradeChartData::make(const core::Bars& history, const core::TradeRow& trade,
                                                   const std::vector<core::FillRow>& fills, int before, int after) {
    const std::vector<core::Moment> moments = history.moments();
    // A reply with a price list shorter than its dates is charted as far as every list reaches.
    const size_t n = std::min({moments.size(), history.open.size(), history.high.size(), history.low.size(), history.close.size()});
    const auto first = moments.begin();
    const auto end = moments.begin() + static_cast<ptrdiff_t>(n);
    // e is the first bar at or after the entry.
    const size_t e = size_t(std::lower_bound(first, end, trade.entry, tradeChartBefore) - first);
    size_t u = n;
    // u is one past the last bar at or before the exit, so the held bars are e to u - 1; an open
    // trade holds to the end.
    if (trade.exit) u = size_t(std::upper_bound(first, end, *trade.exit, tradeChartBefore) - first);
    // Also turns away an empty history, which the n - 1 below relies on, as it would wrap at zero.
    if (e >= n || u <= e) return std::nullopt;

    TradeChartData c;
    // Compared before subtracting, because an unsigned result would wrap: an entry at bar 10 with
    // 60 bars before it starts at 0.
    const size_t start = e > size_t(std::max(0, before)) ? e - size_t(before) : 0;
    const size_t last = trade.exit ? std::min(u - 1 + size_t(std::max(0, after)), n - 1) : n - 1;
    c.candles.reserve(last - start + 1);
    // Prices are held in millionths, so 12,500,000 becomes 12.5.
    for (size_t p = start; p <= last; ++p)
        c.candles.push_back({int(p - start), moments[p], double(history.open[p].micros) / 1e6, double(history.high[p].micros) / 1e6,
                             double(history.low[p].micros) / 1e6, double(history.close[p].micros) / 1e6});
    // With the entry at bar 100 and start at 40, the entry is candle 60.
    c.entryIndex = int(e - start);
    if (trade.exit) {
        c.exitIndex = int(u - 1 - start);
        c.holdingEnd = *c.exitIndex;
    } else {
        c.holdingEnd = int(last - start);
    }
    c.entryPrice = double(trade.entryPrice.micros) / 1e6;
    if (trade.exitPrice) c.exitPrice = double(trade.exitPrice->micros) / 1e6;
    c.tradeID = tradeKey(trade.strategy, trade.tradeID);

    for (size_t k = 0; k < history.actions.size(); ++k) {
        const core::Moment at{history.actions[k].date, std::nullopt};
        // An action has a day but no minute, so it lands on the first bar of that day or, when
        // that day has none, on the next bar.
        const size_t p = size_t(std::lower_bound(first, end, at, tradeChartBefore) - first);
        if (p >= start && p <= last && p < n) c.actions.push_back({int(k), int(p - start), history.actions[k]});
    }

    const auto opening = std::count_if(fills.begin(), fills.end(), [](const core::FillRow& f) {
        return f.side == core::Side::buy || f.side == core::Side::short_;
    });
    const auto closing = int64_t(fills.size()) - opening;
    // Fills are listed when either side of the trade took more than one. With one in and one out
    // the list stays empty, and markerWord relies on that for its plain wording.
    if (opening > 1 || closing > 1) {
        for (const auto& f : fills) {
            Fill fill{f, std::nullopt};
            for (size_t p = 0; p < n; ++p) {
                // A fill that matches no bar exactly, or one outside the window, is still listed,
                // without an index.
                if (tradeChartSame(moments[p], f.moment)) {
                    if (p >= start && p <= last) fill.index = int(p - start);
                    break;
                }
            }
            c.fills.push_back(fill);
        }
    }
    // The first test must come first: it is true whenever start is 0, so moments[start - 1] is not
    // read there. A chart that begins at the first bar of the history therefore counts as starting
    // a month.
    c.startsMonth = int64_t(e) - before <= 0 || moments[start].day.year != moments[start - 1].day.year ||
                    moments[start].day.month != moments[start - 1].day.month;
    return c;
}

std::vector<int> TradeChartData::monthTicks(int maxCount) const {
    std::vector<int> candidates;
    for (size_t k = 0; k < candles.size(); ++k) {
        // Candle 0 has no earlier candle to compare with, so make worked out its answer from the
        // full history.
        if (k == 0) {
            if (startsMonth) candidates.push_back(0);
            continue;
        }
        const auto& a = candles[k - 1].day();
        const auto& b = candles[k].day();
        if (a.year != b.year || a.month != b.month) candidates.push_back(int(k));
    }
    return tradeChartThin(candidates, maxCount);
}

std::vector<int> TradeChartData::intradayTicks(int maxCount) const {
    std::vector<int> candidates;
    // Within one day every candle is a candidate; over several days just the first candle of each
    // day is.
    if (candles.empty() || candles.front().day() == candles.back().day()) {
        for (size_t k = 0; k < candles.size(); ++k) candidates.push_back(int(k));
    } else {
        candidates.push_back(0);
        for (size_t k = 1; k < candles.size(); ++k)
            if (candles[k].day() != candles[k - 1].day()) candidates.push_back(int(k));
    }
    return tradeChartThin(candidates, maxCount);
}

std::string TradeChartData::Action::label(const core::Currency& currency, const QLocale& locale) const {
    using K = core::CorporateAction::Kind;
    switch (action.kind) {
        case K::split: return "Split " + std::to_string(action.num) + ":" + std::to_string(action.den);
        case K::dividend: {
            // The amount goes in as a decimal with exponent -6 rather than as a double, so no
            // binary rounding creeps in; two to four decimals are asked for.
            IcuText::NumberSpec spec{IcuText::NumberStyle::currency, 2, 4, false, currency.rawValue()};
            return "Div " + IcuText::decimal(core::Decimal(action.amount.micros, -6).text(), spec, locale);
        }
        case K::spinoff: return "Spinoff";
        case K::merger: return "Merger";
        case K::roll: return "Roll " + action.contract;
    }
    return "";
}

}  // namespace qm::kit
