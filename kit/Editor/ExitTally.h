#pragma once
// Counting a run's trades by how they ended, and the small histograms of line values.
#include <optional>
#include <utility>
#include <vector>

#include "core/run/FillReason.h"
#include "core/run/TradeRow.h"

namespace qm::kit {

struct ExitTally {
    std::vector<core::FillReason> reasons;
    int64_t count = 0;
    std::optional<double> averageReturn;
    std::vector<double> returns;  // of the counted trades that have a return on entry

    ExitTally() = default;
    ExitTally(std::vector<core::FillReason> reasons, const std::vector<core::TradeRow>& trades);

    // One tally per exit reason met, most exits first, then by the reason's code.
    static std::vector<ExitTally> all(const std::vector<core::TradeRow>& trades);

    friend bool operator==(const ExitTally&, const ExitTally&) = default;
};

namespace Histogram {

// `count` bins over [lower, upper]; values outside count in the end bins, non-finite ones not at all.
std::vector<int64_t> bins(const std::vector<double>& values, std::pair<double, double> over, int count);
// −x … x, x the 95th-percentile magnitude of the finite values, never below `floor`.
std::pair<double, double> symmetric(const std::vector<double>& values, double floor);

}  // namespace Histogram

}  // namespace qm::kit
