#pragma once
// The stretches of a run that the per-period figures of "lines.json" follow.
#include <span>
#include <vector>

#include "core/run/LineResults.h"
#include "engine/data/DataTypes.h"

namespace qm::engine::sim {

// Calendar years when the days cover three or more of them, else up to ten spans of (nearly)
// equal numbers of days. Periods are consecutive and cover every day.
std::vector<core::LineResults::Period> linePeriods(std::span<const data::DayNumber> days);
// Per day, the index of its period.
std::vector<size_t> periodOfDays(std::span<const data::DayNumber> days, const std::vector<core::LineResults::Period>& periods);

}  // namespace qm::engine::sim
