/*
 * Builds the words of a trade's table cells, tooltips and copied line from a trade item, a
 * currency and a locale, holding no state. The copied line reuses the functions behind the exit
 * and exit price columns, so a change to their wording also changes what is copied. The exit price
 * and its tooltip divide the work: what the short cell leaves out about a deal's cash, the tooltip
 * tells.
 */
#include "kit/Trades/TradeText.h"

#include "kit/Model/DataAge.h"

#include <algorithm>

#include "kit/Design/DateText.h"
#include "kit/Design/Format.h"

namespace qm::kit::TradeText {

std::string side(const core::TradeRow& trade) { return trade.direction == core::Direction::long_ ? "Long" : "Short"; }

std::string exitReason(const core::TradeRow& trade) {
    // A recorded reason wins even for an open trade; only without one does the open state matter.
    if (trade.exitReason) return std::string(exitWords(*trade.exitReason));
    return trade.isOpen() ? "Still open" : Format::dash;
}

std::string exit(const TradeItem& item, bool numeric, const QLocale& locale) {
    const core::TradeRow& t = item.trade;
    if (t.exit) return numeric ? DateText::numeric(*t.exit, locale) : DateText::compact(*t.exit, locale);
    if (!item.lastBar) return "Open";
    // The last bar is known by its day alone, so the moment carries no minute.
    const core::Moment last{*item.lastBar, std::nullopt};
    return "Open \u00b7 last bar " + (numeric ? DateText::numeric(last, locale) : DateText::day(*item.lastBar, locale));
}

std::string exitHelp(const TradeItem& item, const QLocale& locale) {
    const core::TradeRow& t = item.trade;
    if (t.exit) return DateText::formatted(*t.exit, locale);
    if (!item.lastBar) return "Still open at the end of the run: its P&L is marked at the last close";
    return "Still open at the end of the run: " + item.ticker + " has no bars after " + DateText::day(*item.lastBar, locale) +
           ", so its P&L is marked at that day\u2019s close";
}

std::string exitPrice(const TradeItem& item, const core::Currency& account, const QLocale& locale) {
    const core::TradeRow& t = item.trade;
    if (!t.exit || !t.exitPrice) return Format::dash;
    // The deal's value replaces the traded price here, and the cash is then left to exitPriceHelp.
    if (item.dealPrice) return Format::price(item.dealPrice, t.currency, locale);
    std::string text = Format::price(t.exitPrice, t.currency, locale);
    // The cash is in the account's currency and the price in the trade's, so they stand side by
    // side and are not added.
    if (item.actionCash.micros != 0) text += " \u00b7 " + Format::signedMoney(item.actionCash, account, locale) + " cash";
    return text;
}

std::string exitPriceHelp(const TradeItem& item, const core::Currency& account, const QLocale& locale) {
    const core::TradeRow& t = item.trade;
    // The same conditions under which exitPrice shows a dash also leave the tooltip empty.
    if (item.actionCash.micros == 0 || !t.exit || !t.exitPrice) return {};
    const std::string said = "The last trade was at " + Format::price(t.exitPrice, t.currency, locale) +
                             "; the deal\u2019s cash beyond it came to " +
                             Format::signedMoney(item.actionCash, account, locale) + ".";
    return item.dealPrice ? "The deal\u2019s value per share. " + said : said;
}

std::string copyLine(const TradeItem& item, const core::Currency& account, bool portfolio, const QLocale& locale) {
    const core::TradeRow& t = item.trade;
    const std::string group = locale.groupSeparator().toStdString();
    const std::string point = locale.decimalPoint().toStdString();
    // The order here is the column order of the copied text. The exit is asked for with `numeric`
    // off, so the copy doesn't follow the table's short figures.
    std::vector<std::string> fields{
        item.ticker,
        side(t),
        DateText::compact(t.entry, locale),
        exit(item, false, locale),
        Format::signedMoney(t.pnl, account, locale),
        item.returnOnEntry ? Format::signedPercent(item.returnOnEntry, 2, locale) : Format::dash,
        t.qty.formatted(group, point),
        Format::price(t.entryPrice, t.currency, locale),
        exitPrice(item, account, locale),
        locale.toString(qlonglong(t.barsHeld)).toStdString(),
        exitReason(t),
    };
    if (portfolio) fields.push_back(item.strategyName);
    std::string line;
    for (size_t i = 0; i < fields.size(); ++i) {
        // The tab goes before each field but the first, so the line has no trailing tab.
        if (i) line += '\t';
        line += fields[i];
    }
    return line;
}

std::string tickerHelp(const TradeItem& item) {
    if (!item.name) return "Security " + std::to_string(item.trade.security.rawValue);
    // An exchange with an empty code counts as none, which avoids a dangling separator.
    if (!item.exchange || item.exchange->rawValue.empty()) return *item.name;
    return *item.name + " \u00B7 " + item.exchange->name();
}

std::string doubtfulHelp(const std::vector<core::RunBreakdown::Finding>& findings, const QLocale& locale) {
    std::string text = "Held through days the quality report doubts: ";
    for (size_t i = 0; i < findings.size(); ++i) {
        if (i) text += "; ";
        text += QualityFindingInfo::of(findings[i].code).title + " on " + DateText::day(findings[i].date, locale);
    }
    text += ". Click to see ";
    // The day named for the click is that of the first finding in the given order; the list is not
    // sorted here.
    if (!findings.empty()) text += DateText::day(findings.front().date, locale);
    return text + " on the Chart.";
}

int qtyWidth(const core::RunFolder& run) {
    // Symbols without decimals leave the maximum alone: 0, 2 and absent give d = 2 and a width of
    // 72.
    int d = 0;
    for (const auto& s : run.symbols)
        if (s.decimals) d = std::max(d, *s.decimals);
    return 56 + 8 * d;
}

}  // namespace qm::kit::TradeText
