/*
 * Lists the reasons shared by fills and orders and gives each its stored text through EnumText,
 * which the CSV readers and writers of both row types rely on. A new reason needs an enumerator, a
 * pair here with the array size raised, and a case in fillReasonWords.
 */
#pragma once
// Why a fill or an order happened, and why a trade was closed.
#include <array>
#include <string_view>
#include <utility>

#include "core/json/Json.h"

namespace qm::core {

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

template <>
struct EnumText<FillReason> {
    // One pair more than the size fails to compile; one fewer compiles and adds an entrySignal
    // entry with an empty text.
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

}  // namespace qm::core
