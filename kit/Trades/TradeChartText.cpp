/*
 * Writes the words around a trade chart: the line of facts, the hovered bar's prices, marker and
 * axis labels, and the warning that the prices come from other data than the run. It also holds
 * small layout choices, such as the side a label goes on, the number of ticks and the candle
 * nearest to a position. The functions keep no state and take what they need as arguments. Marker
 * and axis texts read a finished TradeChartData and depend on its rules for fills and candle
 * indices.
 */
#include "kit/Trades/TradeChartText.h"

#include <algorithm>
#include <cmath>

#include "kit/Design/DateText.h"
#include "kit/Design/Format.h"
#include "kit/Design/IcuText.h"
#include "kit/Results/DataMismatch.h"

namespace qm::kit::TradeChartText {

namespace {

std::string chartQuantity(const core::Quantity& q, const QLocale& locale) {
    return q.formatted(locale.groupSeparator().toStdString(), locale.decimalPoint().toStdString());
}

std::string chartDay(const core::Day& d, const QLocale& locale) { return IcuText::date(d.year, d.month, d.day, "yMMMd", locale); }

bool chartLong(const core::TradeRow& trade) { return trade.direction == core::Direction::long_; }

}  // namespace

namespace {

// Shared by both facts functions; exit arrives already formatted, and an empty one leaves the
// closing half out, as in "Bought 100 at $12.50 · 8 bars".
std::string chartFacts(const core::TradeRow& trade, const std::string& exit, const QLocale& locale) {
    const bool longTrade = chartLong(trade);
    std::string did = std::string(longTrade ? "Bought " : "Shorted ") + chartQuantity(trade.qty, locale) + " at " +
                      Format::price(trade.entryPrice, trade.currency, locale);
    if (!exit.empty()) did += std::string(", ") + (longTrade ? "sold" : "covered") + " at " + exit;
    std::string text = did + " \u00b7 " + IcuText::counted(trade.barsHeld, "bar", "bars", locale);
    if (trade.isOpen())
        text += " \u00b7 marked at the last close";
    else if (trade.exitReason)
        text += " \u00b7 " + std::string(exitWords(*trade.exitReason));
    return text;
}

}  // namespace

std::string facts(const core::TradeRow& trade, const QLocale& locale) {
    return chartFacts(trade, trade.exitPrice ? Format::price(*trade.exitPrice, trade.currency, locale) : std::string(), locale);
}

std::string facts(const TradeItem& item, const core::Currency& account, const QLocale& locale) {
    const core::TradeRow& trade = item.trade;
    // Without cash from a corporate action, or without an exit price, the plain sentence already
    // tells everything.
    if (item.actionCash.micros == 0 || !trade.exitPrice) return facts(trade, locale);
    const std::string last = Format::price(*trade.exitPrice, trade.currency, locale);
    // A known deal price takes the place of the exit price, with the last trade in brackets;
    // otherwise the last trade comes first and the cash is added in words.
    const std::string exit =
        item.dealPrice ? Format::price(*item.dealPrice, trade.currency, locale) + ", the deal\u2019s value (last trade " + last + ")"
                       : last + " and " + Format::signedMoney(item.actionCash, account, locale) + " of the deal\u2019s cash";
    return chartFacts(trade, exit, locale);
}

HoveredBar hovered(const TradeChartData::Candle& candle, const QLocale& locale) {
    // Two to four decimals, so 12.5 is written with two and 12.3456 keeps all four.
    IcuText::NumberSpec spec;
    spec.minFraction = 2;
    spec.maxFraction = 4;
    HoveredBar bar;
    bar.moment = DateText::formatted(candle.moment, locale);
    bar.prices = {{{"O", IcuText::number(candle.open, spec, locale)},
                   {"H", IcuText::number(candle.high, spec, locale)},
                   {"L", IcuText::number(candle.low, spec, locale)},
                   {"C", IcuText::number(candle.close, spec, locale)}}};
    return bar;
}

std::string noBars(const core::TradeRow& trade, const QLocale& locale) {
    const std::string entry = chartDay(trade.entry.day, locale);
    if (!trade.exit) return "The open data has no bars for this security since the trade\u2019s entry on " + entry + ".";
    return "The open data has no bars for this security from " + entry + " to " + chartDay(trade.exit->day, locale) +
           ", while the trade was held.";
}

std::string markerWord(const TradeChartData& data, const core::TradeRow& trade, bool entry) {
    const bool longTrade = chartLong(trade);
    const char* verb = entry ? (longTrade ? "buy" : "short") : (longTrade ? "sell" : "cover");
    // The fills list is empty for a trade with one fill on each side, so the count is 0 and the
    // plain word is used. A long trade with three buys and one sell gets "Avg buy" and "Sell".
    const auto n = std::count_if(data.fills.begin(), data.fills.end(), [&](const auto& f) { return f.opens() == entry; });
    if (n >= 2) return std::string("Avg ") + verb;
    std::string word = verb;
    // The cast matters because toupper is undefined for negative char values.
    word[0] = char(std::toupper(static_cast<unsigned char>(word[0])));
    return word;
}

bool labelBelow(const TradeChartData& data, const core::TradeRow& trade, bool entry) {
    const bool longTrade = chartLong(trade);
    // With no exit price or equal prices the heights can't decide. A long entry and a short exit
    // then go below and the other two above, so a trade's two labels still take opposite sides.
    if (!data.exitPrice || *data.exitPrice == data.entryPrice) return entry == longTrade;
    const double mine = entry ? data.entryPrice : *data.exitPrice;
    const double other = entry ? *data.exitPrice : data.entryPrice;
    // The marker at the lower price is labelled below, whatever the direction: entry 10 and exit
    // 12 put the entry's label below and the exit's above.
    return mine < other;
}

// One tick per 70 units of width, at least two: 420 gives 6, while 100 gives 1 and is raised to 2.
int tickCount(double width) { return std::max(2, int(std::floor(std::max(0.0, width) / 70.0))); }

std::string axisLabel(const TradeChartData& data, int i, const QLocale& locale) {
    if (i < 0 || size_t(i) >= data.candles.size()) return {};
    const auto& c = data.candles[size_t(i)];
    // Bars within a day show clock times on a one-day chart and days on a longer one.
    if (data.intraday()) {
        if (!data.spansDays()) return c.moment.time().value_or(std::string());
        return DateText::tick(c.day(), DateText::Tick::day, locale);
    }
    // Any January candle gets the year instead of the month name, which suits indices from
    // monthTicks, where a month appears once.
    if (c.day().month == 1) return std::to_string(c.day().year);
    return locale.monthName(c.day().month, QLocale::ShortFormat).toStdString();
}

std::optional<int> nearestCandle(double x, int count) {
    // NaN and infinity are turned away here, since NaN would pass through the clamp and has no int
    // value.
    if (count <= 0 || !std::isfinite(x)) return std::nullopt;
    const double r = std::round(x);  // halves away from zero
    // Clamped while still a double, because converting a value outside the range of int is
    // undefined. With 5 candles, 7.5 rounds to 8 and ends at 4.
    return int(std::clamp(r, 0.0, double(count - 1)));
}

std::string Mismatch::text() const {
    std::string names;
    // The run's name appears only beside the open data's name; without the latter the bracket is
    // dropped.
    if (openName) names = " (open: \u201c" + *openName + "\u201d" + (runName ? ", run: \u201c" + *runName + "\u201d" : "") + ")";
    return "Prices come from other data than this run used" + names + ", so fills may not sit on these bars.";
}

std::string Mismatch::tooltip() const { return "The run used data " + run + "; the project has data " + open + " open."; }

std::optional<Mismatch> mismatch(const std::optional<core::OpenInfo>& open, const std::string& runFingerprint) {
    if (!open) return std::nullopt;
    if (open->fingerprint == runFingerprint) return std::nullopt;
    // Open data that extends the run's data counts as matching, although the fingerprints differ.
    if (open->extendsFingerprint(runFingerprint)) return std::nullopt;
    Mismatch m{open->fingerprint, runFingerprint, std::nullopt, std::nullopt};
    // The names are an extra: when none are found the mismatch is still returned, and tooltip can
    // still show both fingerprints.
    if (auto named = DataMismatch::of(runFingerprint, std::nullopt, open)) {
        m.openName = named->currentName;
        m.runName = named->runName;
    }
    return m;
}

}  // namespace qm::kit::TradeChartText
