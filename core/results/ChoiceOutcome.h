#pragma once
// What became of a candidate on a close: dropped before the ranking, left unordered, ordered, or
// kept, topped up or reduced by a rebalance.
#include <array>
#include <string_view>
#include <utility>

#include "core/json/Json.h"

namespace qm::core {

enum class ChoiceOutcome {
    noEquity,
    sleeveTrims,
    notRebalanceDay,
    notInMarkets,
    bothSides,
    coinShort,
    held,
    exiting,
    claimed,
    untradable,
    noRate,
    ordered,
    sizedZero,
    badATR,
    noPrice,
    noSlot,
    otherSide,
    kept,
    toppedUp,
    reduced,
};

template <>
struct EnumText<ChoiceOutcome> {
    static constexpr std::array<std::pair<ChoiceOutcome, std::string_view>, 20> values{{
        {ChoiceOutcome::noEquity, "NO_EQUITY"},
        {ChoiceOutcome::sleeveTrims, "SLEEVE_TRIMS"},
        {ChoiceOutcome::notRebalanceDay, "NOT_REBALANCE_DAY"},
        {ChoiceOutcome::notInMarkets, "NOT_IN_MARKETS"},
        {ChoiceOutcome::bothSides, "BOTH_SIDES"},
        {ChoiceOutcome::coinShort, "COIN_SHORT"},
        {ChoiceOutcome::held, "HELD"},
        {ChoiceOutcome::exiting, "EXITING"},
        {ChoiceOutcome::claimed, "CLAIMED"},
        {ChoiceOutcome::untradable, "UNTRADABLE"},
        {ChoiceOutcome::noRate, "NO_RATE"},
        {ChoiceOutcome::ordered, "ORDERED"},
        {ChoiceOutcome::sizedZero, "SIZED_ZERO"},
        {ChoiceOutcome::badATR, "BAD_ATR"},
        {ChoiceOutcome::noPrice, "NO_PRICE"},
        {ChoiceOutcome::noSlot, "NO_SLOT"},
        {ChoiceOutcome::otherSide, "OTHER_SIDE"},
        {ChoiceOutcome::kept, "KEPT"},
        {ChoiceOutcome::toppedUp, "TOPPED_UP"},
        {ChoiceOutcome::reduced, "REDUCED"},
    }};
};

}  // namespace qm::core
