/*
 * Gives each outcome two texts: an upper-case key for JSON and a short phrase for people. The
 * EnumText table holds the keys, and choiceOutcomeWords picks the phrase through a switch.
 * DayChoices stores one outcome per candidate, while ChoicesFunnel uses outcomes as map keys for
 * its counts. A new outcome therefore needs an enumerator, a table row and a case.
 */
#pragma once
// What became of a candidate on a close: dropped before the ranking, left unordered, ordered, or
// kept, topped up or reduced by a rebalance.
#include <array>
#include <string_view>
#include <utility>

#include "core/json/Json.h"

namespace qm::core {

// The declaration order is also the sort order of the std::map counts in ChoicesFunnel, so moving
// an enumerator changes the order in which they are walked.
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
    // The size must equal the number of rows. Too small fails to compile, but too large compiles
    // and pads the array with value-initialised pairs, each tying noEquity, the enumerator with
    // value 0, to an empty text.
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

// What an outcome means, in the words shown beside a candidate.
inline std::string_view choiceOutcomeWords(ChoiceOutcome o) {
    // Each phrase is a string literal, so the returned view stays valid for the life of the
    // program and needs no copy.
    switch (o) {
        case ChoiceOutcome::noEquity: return "no equity left to enter with";
        case ChoiceOutcome::sleeveTrims: return "its sleeve was selling to rebalance";
        case ChoiceOutcome::notRebalanceDay: return "not a rebalance day";
        case ChoiceOutcome::notInMarkets: return "outside the strategy\u2019s markets";
        case ChoiceOutcome::bothSides: return "signalled long and short at once";
        case ChoiceOutcome::coinShort: return "a coin isn\u2019t shorted";
        case ChoiceOutcome::held: return "held already";
        case ChoiceOutcome::exiting: return "being sold";
        case ChoiceOutcome::claimed: return "entered by another strategy";
        case ChoiceOutcome::untradable: return "no bar to trade";
        case ChoiceOutcome::noRate: return "no exchange rate yet";
        case ChoiceOutcome::ordered: return "ordered";
        case ChoiceOutcome::sizedZero: return "sized to zero";
        case ChoiceOutcome::badATR: return "no ATR to size by";
        case ChoiceOutcome::noPrice: return "no limit or stop price";
        case ChoiceOutcome::noSlot: return "no free slot";
        case ChoiceOutcome::otherSide: return "held on the other side";
        case ChoiceOutcome::kept: return "kept as it was";
        case ChoiceOutcome::toppedUp: return "bought up to its target";
        case ChoiceOutcome::reduced: return "sold down to its target";
    }
    // An empty view for a value outside the enumeration, such as one made by a cast.
    return {};
}

}  // namespace qm::core
