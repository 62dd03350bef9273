#pragma once
// Given fills: a run that books a list of fills made elsewhere (an account's own fills) instead
// of the script's orders. The day loop books each day's fills at their own price and commission
// into the same account the script's fills use, so cash or margin, interest, borrow, dividends,
// splits with their cash in lieu and delistings with their haircut all apply to the positions the
// fills make. No orders are placed: stops, targets, time exits and margin liquidations are left to
// whoever made the fills, and a margin shortfall or a cash account below zero is only warned of.
// Cash the rules don't model (fees, withholding) can be given beside the fills.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/values/Day.h"
#include "core/values/Money.h"
#include "core/values/Quantity.h"

namespace qm::engine::sim {

struct GivenFill {
    core::Day day;
    int64_t security = 0;  // the store's security id
    bool buy = true;       // a buy (or a cover); false: a sale (or a short sale)
    core::Quantity qty;    // > 0
    core::Money price;     // per unit, >= 0
    core::Money commission;  // a cost; negative for a rebate
    int64_t number = 0;    // the fill's own number, named in refusals
};

// Cash the account moved that no rule of the run models (a fee, a withholding tax), booked on its
// day without an event.
struct GivenCash {
    core::Day day;
    core::Money amount;  // + in, − out
};

// How a fill meets the position held (signed steps): the part that reduces the position and the
// part that opens one on the fill's side.
struct GivenSplit {
    int64_t closing = 0, opening = 0;
};
GivenSplit splitGivenFill(int64_t held, bool buy, int64_t steps);

// A part of a whole shared by quantity: whole × part ÷ of, rounded half away from zero; of > 0.
int64_t givenShare(int64_t whole, int64_t part, int64_t of);

// `steps` of 10^-from in steps of 10^-to, when exact.
std::optional<int64_t> givenSteps(int64_t steps, int from, int to);

class GivenFills {
public:
    // Checks each fill (a positive quantity and a price that is not negative) and
    // orders them by day, keeping the given order within a day. Throws std::invalid_argument
    // naming the first bad fill.
    explicit GivenFills(std::vector<GivenFill> fills, std::vector<GivenCash> cash = {});

    const std::vector<GivenFill>& fills() const { return fills_; }
    // Whether any fill sells more than is held, opening a short (splits aside).
    bool opensShorts() const { return opensShorts_; }
    // The fills not yet handed out that are dated on or before `day`, moving `cursor` past them.
    // Called with ascending days from a cursor of 0, every fill is handed out once.
    std::span<const GivenFill> through(const core::Day& day, size_t& cursor) const;
    // The same for the cash amounts.
    std::span<const GivenCash> cashThrough(const core::Day& day, size_t& cursor) const;

private:
    std::vector<GivenFill> fills_;
    std::vector<GivenCash> cash_;
    bool opensShorts_ = false;
};

}  // namespace qm::engine::sim
