#pragma once
// The codes of a run's CSV files, written in their cells (and in JSON) as their upper-case texts.
#include <array>
#include <cstdint>
#include <functional>
#include <string_view>
#include <utility>

#include "core/json/Json.h"

namespace qm::core {

// The side of an order or a fill.
enum class Side { buy, sell, shortSell, cover };
// The side of a trade.
enum class Direction { longSide, shortSide };
enum class OrderKind { marketOpen, marketClose, limit, stop };
enum class OrderStatus { filled, partiallyFilled, cancelled, rejected, pending };

// Why a fill or an order happened, and why a trade was closed.
enum class FillReason {
    entrySignal,
    exitSignal,
    stop,
    target,
    trailingStop,
    timeExit,
    liquidation,
    delisting,
    corporateAction,
    rebalance,
    add,
    scaleOut,
    partialTarget,
    trim,
    manual,
    roll,
    sessionClose,
};

// Cash and position events.
enum class EventKind {
    dividend,
    split,
    cashInLieu,
    cashInterest,
    marginInterest,
    borrowFee,
    shortRebate,
    liquidation,
    delisting,
    corporateActionClose,
    transfer,
    settlement,
    carry,
};

template <>
struct EnumText<Side> {
    static constexpr std::array<std::pair<Side, std::string_view>, 4> values{{
        {Side::buy, "BUY"},
        {Side::sell, "SELL"},
        {Side::shortSell, "SHORT"},
        {Side::cover, "COVER"},
    }};
};

template <>
struct EnumText<Direction> {
    static constexpr std::array<std::pair<Direction, std::string_view>, 2> values{{
        {Direction::longSide, "LONG"},
        {Direction::shortSide, "SHORT"},
    }};
};

template <>
struct EnumText<OrderKind> {
    static constexpr std::array<std::pair<OrderKind, std::string_view>, 4> values{{
        {OrderKind::marketOpen, "MARKET_OPEN"},
        {OrderKind::marketClose, "MARKET_CLOSE"},
        {OrderKind::limit, "LIMIT"},
        {OrderKind::stop, "STOP"},
    }};
};

template <>
struct EnumText<OrderStatus> {
    static constexpr std::array<std::pair<OrderStatus, std::string_view>, 5> values{{
        {OrderStatus::filled, "FILLED"},
        {OrderStatus::partiallyFilled, "PARTIALLY_FILLED"},
        {OrderStatus::cancelled, "CANCELLED"},
        {OrderStatus::rejected, "REJECTED"},
        {OrderStatus::pending, "PENDING"},
    }};
};

template <>
struct EnumText<FillReason> {
    static constexpr std::array<std::pair<FillReason, std::string_view>, 17> values{{
        {FillReason::entrySignal, "ENTRY_SIGNAL"},
        {FillReason::exitSignal, "EXIT_SIGNAL"},
        {FillReason::stop, "STOP"},
        {FillReason::target, "TARGET"},
        {FillReason::trailingStop, "TRAILING_STOP"},
        {FillReason::timeExit, "TIME_EXIT"},
        {FillReason::liquidation, "LIQUIDATION"},
        {FillReason::delisting, "DELISTING"},
        {FillReason::corporateAction, "CORPORATE_ACTION"},
        {FillReason::rebalance, "REBALANCE"},
        {FillReason::add, "ADD"},
        {FillReason::scaleOut, "SCALE_OUT"},
        {FillReason::partialTarget, "PARTIAL_TARGET"},
        {FillReason::trim, "TRIM"},
        {FillReason::manual, "MANUAL"},
        {FillReason::roll, "ROLL"},
        {FillReason::sessionClose, "SESSION_CLOSE"},
    }};
};

template <>
struct EnumText<EventKind> {
    static constexpr std::array<std::pair<EventKind, std::string_view>, 13> values{{
        {EventKind::dividend, "DIVIDEND"},
        {EventKind::split, "SPLIT"},
        {EventKind::cashInLieu, "CASH_IN_LIEU"},
        {EventKind::cashInterest, "CASH_INTEREST"},
        {EventKind::marginInterest, "MARGIN_INTEREST"},
        {EventKind::borrowFee, "BORROW_FEE"},
        {EventKind::shortRebate, "SHORT_REBATE"},
        {EventKind::liquidation, "LIQUIDATION"},
        {EventKind::delisting, "DELISTING"},
        {EventKind::corporateActionClose, "CORPORATE_ACTION_CLOSE"},
        {EventKind::transfer, "TRANSFER"},
        {EventKind::settlement, "SETTLEMENT"},
        {EventKind::carry, "CARRY"},
    }};
};

// The "flags" cell of a trade: a set of bits; bits without a name are kept as they come.
struct TradeFlags {
    int64_t rawValue = 0;

    static constexpr TradeFlags corporateActionClose() { return {1}; }
    static constexpr TradeFlags delistingHaircut() { return {2}; }
    static constexpr TradeFlags approximateFill() { return {4}; }
    static constexpr TradeFlags assumedBorrow() { return {8}; }
    static constexpr TradeFlags rolled() { return {16}; }
    static constexpr TradeFlags rateAssumed() { return {32}; }

    bool contains(TradeFlags f) const { return (rawValue & f.rawValue) == f.rawValue; }
    bool isEmpty() const { return rawValue == 0; }
    void insert(TradeFlags f) { rawValue |= f.rawValue; }
    void remove(TradeFlags f) { rawValue &= ~f.rawValue; }
    friend TradeFlags operator|(TradeFlags a, TradeFlags b) { return {a.rawValue | b.rawValue}; }
    friend TradeFlags operator&(TradeFlags a, TradeFlags b) { return {a.rawValue & b.rawValue}; }
    friend bool operator==(TradeFlags, TradeFlags) = default;
};

}  // namespace qm::core

template <>
struct std::hash<qm::core::TradeFlags> {
    size_t operator()(qm::core::TradeFlags f) const noexcept { return std::hash<int64_t>()(f.rawValue); }
};
