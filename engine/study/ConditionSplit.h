#pragma once
// The split of a finished run's days by a market condition ("run.analyze" with "when"): each day
// goes with the condition's state at the close before it, each trade with the state at the close
// before its entry day.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/results/RunBreakdown.h"
#include "core/run/RunFolder.h"
#include "engine/data/OpenStore.h"

namespace qm::engine::study {

// The condition's value at the close of each day (days since 1970-01-01, ascending): true, false,
// or none where it is unknown (a missing value, or inside its lookback). The condition reads named
// tickers of the open data; the run's params may appear in it. Throws ServeError "BAD_REQUEST" for
// a condition that can't be evaluated.
std::vector<std::optional<bool>> conditionAtCloses(const data::OpenStore& open, const std::string& condition,
                                                   const std::map<std::string, double>& params,
                                                   const std::vector<int32_t>& days);

// The split, given the state at the close before each of the run's daily rows, and optionally one
// more: the state at the last row's close.
core::RunBreakdown::ConditionSplit splitByStates(const core::RunFolder& run, const std::string& condition,
                                                 const std::vector<std::optional<bool>>& stateBefore);

// Both: the condition evaluated on the open data over the run's days, then the split.
core::RunBreakdown::ConditionSplit splitByCondition(const core::RunFolder& run, const data::OpenStore& open,
                                                    const std::string& condition);

}  // namespace qm::engine::study
