/*
 * Ties each event kind to the fixed text that stands for it in stored files, through an EnumText
 * specialization that generic enum code can look up. EventRow reads and writes its kind column
 * this way, so changing a text here changes what files can be read back.
 */
#pragma once
// The kind of a cash or position event of a run.
#include <array>
#include <string_view>
#include <utility>

#include "core/json/Json.h"

namespace qm::core {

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
struct EnumText<EventKind> {
    // The size is spelled out: a larger number than pairs would compile and leave trailing entries
    // of dividend with an empty text.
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

}  // namespace qm::core
