#pragma once
// A trade's return on entry: its P&L over what was put in, point value × |quantity × entry price|.
#include <optional>

#include "core/run/TradeRow.h"

namespace qm::kit {

// Absent when the entry value is not above zero or the trade is in a foreign currency.
std::optional<double> returnOnEntry(const core::TradeRow& trade);

}  // namespace qm::kit
