#pragma once
// Exchange calendars as the simulation reads them: each security trades on its exchange's days.
#include <map>
#include <memory>
#include <string>

#include "engine/data/OpenStore.h"
#include "engine/data/Store.h"
#include "engine/lang/Plan.h"

namespace qm::engine::sim {

// Whether the exchange has a session on `day`. An exchange the data holds no calendar for is
// taken to trade every day.
bool exchangeTrades(const data::Store& store, const std::string& exchange, data::DayNumber day);

// The sessions of each exchange of the open data (up to its last visible day), by which a plan
// completes daily, weekly and monthly bars: the exchange's trading days and, on intraday data,
// each session's scheduled last bar: by the exchange's hours where the data gives them, else the
// latest bar any of its securities has that day.
using PlanCalendars = std::map<std::string, std::shared_ptr<const lang::ExchangeCalendar>>;
std::shared_ptr<const PlanCalendars> planCalendars(const data::OpenStore& open);

}  // namespace qm::engine::sim
