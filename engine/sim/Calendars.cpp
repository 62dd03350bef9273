#include "engine/sim/Calendars.h"

#include <algorithm>

namespace qm::engine::sim {

bool exchangeTrades(const data::Store& store, const std::string& exchange, data::DayNumber day) {
    auto cal = store.calendar(exchange);
    if (cal.empty()) return true;
    return std::binary_search(cal.begin(), cal.end(), day);
}

}  // namespace qm::engine::sim
