#pragma once
// The margins of instruments settled at every close (futures chains and forex pairs): a share of
// the value at the day's mark, long or short, with rates of their own for named instruments.
#include <cstdint>
#include <string>
#include <vector>

#include "core/settings/MarginConfig.h"

namespace qm::engine::sim {

struct SettledPpm {
    int64_t initial = 0;
    int64_t maint = 0;
};

// The rates of one instrument: the first of `names` (its ticker, its id as text) that has an
// override, else the kind's settings, else the defaults (futures 10 % and 9 %, forex 5 % and 4 %),
// each number on its own.
SettledPpm settledRates(const core::MarginConfig& margins, bool futures, const std::vector<std::string>& names);

}  // namespace qm::engine::sim
