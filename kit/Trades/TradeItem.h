#pragma once
// The values the trade review rests on: one row of the trade list with its ticker, return and
// flags; the caution marks; the plain words of exit reasons; the side and result filter; the
// figures over a set of trades; and the points of the excursion chart. Plain values, any thread.
#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/run/FillReason.h"
#include "core/run/RunFolder.h"
#include "core/run/SecurityInfo.h"
#include "core/run/TradeRow.h"
#include "kit/Trades/LargeBlockAllocator.h"

namespace qm::kit {

// A trade's identity across the trade review: the trade id with the strategy (0 when absent) in
// the bits from 48 up.
inline int64_t tradeKey(std::optional<int64_t> strategy, int64_t tradeID) {
    return static_cast<int64_t>((static_cast<uint64_t>(strategy.value_or(0)) << 48) | static_cast<uint64_t>(tradeID));
}

// What the trade's entry cost in the account's terms: point value × |units × entry price|.
double entryNotional(const core::TradeRow& trade);
// P&L over the entry notional; nothing when that is not above zero or the trade is in another
// currency than the account's.
std::optional<double> returnOnEntry(const core::TradeRow& trade);

// The plain-language name of a fill reason ("Stop loss" for STOP).
std::string_view exitWords(core::FillReason reason);

enum class TradeFlag { corporateAction, delistingHaircut, approximateFill, assumedBorrow, rolled, rateAssumed };

struct TradeFlagInfo {
    static constexpr std::array<TradeFlag, 6> allCases{TradeFlag::corporateAction, TradeFlag::delistingHaircut,
                                                       TradeFlag::approximateFill,  TradeFlag::assumedBorrow,
                                                       TradeFlag::rolled,          TradeFlag::rateAssumed};
    static int64_t bit(TradeFlag f) { return int64_t(1) << static_cast<int>(f); }
    static std::string_view title(TradeFlag f);
    static std::string_view explanation(TradeFlag f);
    // The cases whose bit is set, in case order; unknown bits are ignored.
    static std::vector<TradeFlag> decode(core::TradeFlags flags);
};

enum class TradeFilter { all, long_, short_, winners, losers };

struct TradeFilterInfo {
    static constexpr std::array<TradeFilter, 5> allCases{TradeFilter::all, TradeFilter::long_, TradeFilter::short_,
                                                         TradeFilter::winners, TradeFilter::losers};
    static std::string_view rawValue(TradeFilter f);
    static std::optional<TradeFilter> fromRaw(std::string_view raw);
    static std::string_view title(TradeFilter f);
    // Whether a trade passes: by direction, or by P&L above (winners) or below (losers) zero.
    static bool includes(TradeFilter f, const core::TradeRow& trade);
};

struct TradeSummary {
    int64_t count = 0;
    int64_t open = 0;
    std::optional<double> winRate;  // winners among closed trades; nothing when none is closed
    core::Money pnl;                // every trade's P&L, open ones included

    TradeSummary() = default;
    template <class Rows>
    static TradeSummary of(const Rows& rows) {
        TradeSummary s;
        int64_t winners = 0;
        for (const auto& r : rows) s.add(row(r), winners);
        s.finish(winners);
        return s;
    }
    friend bool operator==(const TradeSummary&, const TradeSummary&) = default;

private:
    static const core::TradeRow& row(const core::TradeRow& r) { return r; }
    static const core::TradeRow& row(const core::TradeRow* r) { return *r; }
    void add(const core::TradeRow& r, int64_t& winners);
    void finish(int64_t winners);
};

struct TradeItem;
// A run's items, in one block (see LargeBlockAllocator).
using TradeItems = std::vector<TradeItem, LargeBlockAllocator<TradeItem>>;

struct TradeItem {
    core::TradeRow trade;
    std::string ticker;  // the ticker on the entry day, else "#" and the security id
    std::optional<std::string> name;
    std::optional<core::Exchange> exchange;
    std::optional<double> returnOnEntry;
    std::vector<TradeFlag> flags;
    std::string strategyName;  // in a portfolio run; else empty
    // What the corporate action that closed the trade paid beyond its last traded price (a cash
    // merger's premium, "events.csv"), in the account's currency; zero for every other trade.
    core::Money actionCash;
    // The exit price with that cash in it, so that quantity × (exit − entry) gives the P&L before
    // costs and dividends: the deal's value per share. Absent without action cash, and when the
    // cash can't be put per unit (prices in another currency, or a point value other than 1).
    std::optional<core::Money> dealPrice;
    // An open trade's last bar when its security's bars ended while it was held (the run's
    // "DATA_ENDS_WHILE_HELD" warning): the trade is marked at that day's close to the run's end.
    std::optional<core::Day> lastBar;

    TradeItem() = default;
    TradeItem(const core::TradeRow& row, const core::RunFolder& run);
    // One item per trade row of the run, in file order.
    static TradeItems all(const core::RunFolder& run);

    int64_t id() const { return tradeKey(trade.strategy, trade.tradeID); }
    int64_t tradeID() const { return trade.tradeID; }
    int64_t strategy() const { return trade.strategy.value_or(-1); }
    const core::Moment& entry() const { return trade.entry; }
    const core::Day& entryDay() const { return trade.entry.day; }
    std::string_view side() const { return trade.direction == core::Direction::long_ ? "LONG" : "SHORT"; }

    // Sort keys: open trades after every closed one in ascending order, a missing return first.
    core::Moment exitSortKey() const { return trade.exit ? *trade.exit : core::Moment{core::Day{9999, 12, 31}, std::nullopt}; }
    // The price the trade left at: the deal's value when an action paid cash, else the exit price.
    std::optional<core::Money> exitValue() const { return dealPrice ? dealPrice : trade.exitPrice; }
    int64_t exitPriceSortKey() const {
        const auto price = exitValue();
        return price && trade.exit ? price->micros : std::numeric_limits<int64_t>::max();
    }
    double returnSortKey() const { return returnOnEntry.value_or(-std::numeric_limits<double>::infinity()); }
    std::string_view exitReasonSortKey() const { return trade.exitReason ? exitWords(*trade.exitReason) : std::string_view(); }
    int64_t flagsSortKey() const { return trade.flags.rawValue; }

    friend bool operator==(const TradeItem&, const TradeItem&) = default;
};

// One closed trade's point on the excursion chart: return, MAE and MFE over the entry notional.
struct TradeExcursion {
    int64_t id = 0;
    double ret = 0;
    double mae = 0;
    double mfe = 0;

    // The closed, same-currency trades with a notional above zero, in input order.
    static std::vector<TradeExcursion> of(const TradeItems& items);
    static std::vector<TradeExcursion> of(const std::vector<const TradeItem*>& rows);  // the listed rows, in order
    friend bool operator==(const TradeExcursion&, const TradeExcursion&) = default;
};

}  // namespace qm::kit
