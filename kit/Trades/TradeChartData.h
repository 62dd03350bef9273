#pragma once
// What the trade chart draws for one trade: the bars of its security around it (a fixed number
// before the entry and after the exit), where the entry and exit bars sit, its prices, the
// corporate actions inside the window and, for a trade of several fills, each fill's bar. Plain
// values, any thread.
#include <QLocale>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/messages/Bars.h"
#include "core/run/FillRow.h"
#include "core/run/TradeRow.h"
#include "core/values/Currency.h"

namespace qm::kit {

struct TradeChartData {
    static constexpr int barsBefore = 60;
    static constexpr int barsAfter = 20;

    struct Candle {
        int index = 0;
        core::Moment moment;
        double open = 0, high = 0, low = 0, close = 0;
        const core::Day& day() const { return moment.day; }
        bool rises() const { return close >= open; }
        friend bool operator==(const Candle&, const Candle&) = default;
    };
    struct Action {
        int id = 0;     // position in the reply's action list
        int index = 0;  // the candle it is drawn on
        core::CorporateAction action;
        std::string label(const core::Currency& currency, const QLocale& locale = QLocale()) const;
        friend bool operator==(const Action&, const Action&) = default;
    };
    struct Fill {
        core::FillRow row;
        std::optional<int> index;  // the candle of exactly the fill's moment, when in the window
        int64_t id() const { return row.seq; }
        bool opens() const { return row.side == core::Side::buy || row.side == core::Side::short_; }
        friend bool operator==(const Fill&, const Fill&) = default;
    };

    int64_t tradeID = 0;
    std::vector<Candle> candles;
    int entryIndex = 0;
    std::optional<int> exitIndex;
    int holdingEnd = 0;
    double entryPrice = 0;
    std::optional<double> exitPrice;
    std::vector<Action> actions;
    std::vector<Fill> fills;
    bool startsMonth = false;

    // The chart of `trade` on `history`, or nothing when no bar lies from its entry to its exit.
    // Only the bars every price list reaches are used.
    static std::optional<TradeChartData> make(const core::Bars& history, const core::TradeRow& trade,
                                              const std::vector<core::FillRow>& fills, int before = barsBefore,
                                              int after = barsAfter);
    // The days whose bars of `minutes` minutes the chart needs; `last` is the open data's last day.
    static std::pair<core::Day, core::Day> window(const core::TradeRow& trade, int64_t minutes,
                                                  std::optional<core::Day> last);

    bool intraday() const { return !candles.empty() && candles.front().moment.minute.has_value(); }
    bool spansDays() const { return !candles.empty() && candles.front().day() != candles.back().day(); }
    // Candle indices carrying a date tick: month starts (day bars) or day starts (bars within a day).
    std::vector<int> monthTicks(int maxCount) const;
    std::vector<int> intradayTicks(int maxCount) const;

    friend bool operator==(const TradeChartData&, const TradeChartData&) = default;
};

}  // namespace qm::kit
