#pragma once
// The texts of a trade in the trade table: the copy line, the side word and the quantity column's
// width.
#include <QLocale>
#include <string>
#include <vector>

#include "core/results/RunBreakdown.h"
#include "core/run/RunFolder.h"
#include "core/values/Currency.h"
#include "kit/Trades/TradeItem.h"

namespace qm::kit::TradeText {

// "Long" or "Short".
std::string side(const core::TradeRow& trade);
// The exit reason's words; "Still open" for an open trade without one, "—" for a closed one.
std::string exitReason(const core::TradeRow& trade);
// The exit column: the exit moment's compact text (the locale's short figures when `numeric`);
// "Open" for an open trade, "Open · last bar " and that day when its security's bars ended while
// it was held.
std::string exit(const TradeItem& item, bool numeric = false, const QLocale& locale = QLocale());
// The exit column's tooltip: the exit moment's full text; for an open trade what it is marked at,
// the last bar's day when its bars ended.
std::string exitHelp(const TradeItem& item, const QLocale& locale = QLocale());
// The exit price column: the price the trade left at in its own currency (the deal's value per
// share when a corporate action paid cash beyond the last trade), "—" while open; cash that can't be
// put per share follows the last price: "€90.28 + $3,350.12".
std::string exitPrice(const TradeItem& item, const core::Currency& account, const QLocale& locale = QLocale());
// The exit price's tooltip when an action paid cash: the last traded price and the cash beyond
// it; empty for every other trade.
std::string exitPriceHelp(const TradeItem& item, const core::Currency& account, const QLocale& locale = QLocale());
// One trade as tab-separated text: ticker, side, entry, exit (`exit`), P&L in the account
// currency, return ("—" when none), quantity, entry price, exit price (`exitPrice`), bars held,
// exit reason; a portfolio run's strategy name last.
std::string copyLine(const TradeItem& item, const core::Currency& account, bool portfolio,
                     const QLocale& locale = QLocale());
// The ticker's tooltip: the security's name and its exchange's name joined by " · ", the name
// alone without an exchange, "Security " and the id when the run doesn't know the security.
std::string tickerHelp(const TradeItem& item);
// The doubtful mark's tooltip: "Held through days the quality report doubts: " and each finding as
// the title of its kind ("Possible missing splits"; the code for a kind without one), " on " and its day, joined by "; ", then ". Click to see " the first day " on the Chart.".
std::string doubtfulHelp(const std::vector<core::RunBreakdown::Finding>& findings, const QLocale& locale = QLocale());
// The doubtful mark's fixed accessible sentence.
inline constexpr const char* doubtfulLabel = "Held through days the quality report doubts. Show the first on the Chart";
// The quantity column's ideal width: 56 points and 8 more per decimal of the finest security.
int qtyWidth(const core::RunFolder& run);

}  // namespace qm::kit::TradeText
