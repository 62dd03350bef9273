#pragma once
// "run.compare": what differs between two finished runs.
#include <string>
#include <vector>

#include "core/results/RunChanges.h"
#include "core/run/RunFolder.h"

namespace qm::engine::study {

// The most rows listed in one group of trades; the group's counts and tallies cover all of them.
inline constexpr size_t kCompareRowLimit = 500;

core::RunChanges compareRuns(const core::RunFolder& a, const core::RunFolder& b, size_t rowLimit = kCompareRowLimit);

// The line-by-line difference of two texts (longest common subsequence), line numbers 1-based.
std::vector<core::RunChanges::Script::Line> diffLines(const std::string& a, const std::string& b);

}  // namespace qm::engine::study
