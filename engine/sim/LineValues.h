#pragma once
// Small summaries behind "lines.json": a distribution's percentiles and histogram, and a median.
#include <optional>
#include <vector>

#include "core/run/LineResults.h"

namespace qm::engine::sim {

// p10, p50 and p90 (linearly interpolated), and a histogram of kLineBins equal bins between the 2nd
// and 98th percentiles (values outside count in the end bins; one bin when they are equal).
// `values` is reordered.
inline constexpr size_t kLineBins = 20;
core::LineResults::Values summariseValues(std::vector<double>& values);

// The median, absent for no values. `values` is reordered.
std::optional<double> medianOf(std::vector<double>& values);

}  // namespace qm::engine::sim
