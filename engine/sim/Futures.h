#pragma once
// Futures chains: one contract at a time, with the rolls from one contract to the next as ROLL
// actions (the new contract, its price and the old contract's price at the roll day's close; the
// chain's bar that day is still the old contract's). Fills use the prices as traded; indicators
// read the chain adjusted by ratio across each roll.
#include <span>
#include <vector>

#include "engine/data/Store.h"

namespace qm::engine::sim {

// The multiplier of each bar's prices that joins the chain by ratio: the product of
// price ÷ from over every roll at or after the bar's day. Empty when the chain has no roll.
std::vector<double> rollRatios(const data::SecurityInfo& chain, std::span<const data::DayNumber> dates);

}  // namespace qm::engine::sim
