#pragma once
// The parts of a scheduled rebalance that depend on nothing but their inputs: which run days are
// rebalance days, the order of the target list, and whether a held position is resized.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/json/Json.h"
#include "engine/data/DataTypes.h"

namespace qm::engine::sim {

// Per run day, 1 on a rebalance day: the run's first day and the first day of each week (Monday to
// Sunday), month or quarter among `days`, or every `n` days counted from the first ("days").
std::vector<uint8_t> rebalanceDays(std::span<const data::DayNumber> days, const std::string& every, int64_t n);

// The order in which ranked candidates (best first) claim the slots: with `keep` K, each held
// candidate ranked within the top K comes first (in rank order), then every other candidate in rank
// order. Without K, the rank order itself.
std::vector<size_t> rebalanceOrder(const std::vector<bool>& held, std::optional<int64_t> keep);

enum class Resize { kept, up, down };

// A held quantity against its target: kept when the change is smaller than `band` (a fraction) of
// the target, else bought up or sold down.
Resize resizeOf(int64_t held, int64_t target, std::optional<double> band);

// The schedule as "config.json" describes it: {"every": "week"|"month"|"quarter"|{"days": n},
// "band"?: ppm, "keep"?: K}.
core::Json rebalanceJson(const std::string& every, int64_t days, std::optional<double> band, std::optional<int64_t> keep);

}  // namespace qm::engine::sim
