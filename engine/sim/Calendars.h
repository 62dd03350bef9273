#pragma once
// Exchange calendars as the simulation reads them: each security trades on its exchange's days.
#include <string>

#include "engine/data/Store.h"

namespace qm::engine::sim {

// Whether the exchange has a session on `day`. An exchange the data holds no calendar for is
// taken to trade every day.
bool exchangeTrades(const data::Store& store, const std::string& exchange, data::DayNumber day);

}  // namespace qm::engine::sim
