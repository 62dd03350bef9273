#pragma once
// The words and small decisions of the trade chart: the facts line under its title, a hovered
// bar's prices, why no bars can be shown, the entry and exit markers' words and sides, the date
// axis labels and the note when the open data is not the run's. Plain values, any thread.
#include <QLocale>
#include <array>
#include <optional>
#include <string>
#include <utility>

#include "core/messages/OpenInfo.h"
#include "kit/Trades/TradeChartData.h"
#include "kit/Trades/TradeItem.h"

namespace qm::kit::TradeChartText {

// "Bought 100 at $10.00, sold at $12.00 · 5 bars · stop loss": what was done, how long it was
// held and how it ended ("marked at the last close" while open).
std::string facts(const core::TradeRow& trade, const QLocale& locale = QLocale());
// The same for a trade of the list: a trade a corporate action closed with cash beyond its last
// trade is sold at the deal's value per share ("sold at $103.73, the deal’s value (last trade
// $90.28)"), or, where the cash can't be put per share, at the last trade and that cash in the
// account's currency.
std::string facts(const TradeItem& item, const core::Currency& account, const QLocale& locale = QLocale());

// A hovered candle: its moment, then O, H, L and C with 2 to 4 fraction digits, no currency sign.
struct HoveredBar {
    std::string moment;
    std::array<std::pair<std::string, std::string>, 4> prices;  // letter, value
};
HoveredBar hovered(const TradeChartData::Candle& candle, const QLocale& locale = QLocale());

// The description of "No Prices for <ticker>": the days the open data has no bars for.
std::string noBars(const core::TradeRow& trade, const QLocale& locale = QLocale());

// The entry or exit marker's word: "Buy", "Short", "Sell", "Cover", or "Avg buy" and so on when
// two or more fills made that side of the trade.
std::string markerWord(const TradeChartData& data, const core::TradeRow& trade, bool entry);
// Whether the marker's label goes below it (else above): below the lower of the two prices; with
// no exit price, or both prices equal, below a long entry and a short exit.
bool labelBelow(const TradeChartData& data, const core::TradeRow& trade, bool entry);

// About one date tick per 70 points of chart width, at least 2.
int tickCount(double width);
// The date-axis label of candle i: the time within one day of intraday bars, month and day for
// intraday bars over several days, and for day bars the year in January, else the month.
std::string axisLabel(const TradeChartData& data, int i, const QLocale& locale = QLocale());
// The candle under an x measured in candle indices: rounded half away from zero and clamped to
// the candles; nothing without candles.
std::optional<int> nearestCandle(double x, int count);

// The open data's and the run's fingerprints when they differ and the open data doesn't merely
// extend the run's; nothing without open data.
struct Mismatch {
    std::string open;
    std::string run;
    // Their data library entries' names, when known: the data is named by these, never by its
    // fingerprint, which the tooltip keeps.
    std::optional<std::string> openName;
    std::optional<std::string> runName;
    std::string text() const;
    std::string tooltip() const;
    friend bool operator==(const Mismatch&, const Mismatch&) = default;
};
std::optional<Mismatch> mismatch(const std::optional<core::OpenInfo>& open, const std::string& runFingerprint);

}  // namespace qm::kit::TradeChartText
