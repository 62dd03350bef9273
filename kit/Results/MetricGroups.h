#pragma once
// The catalogue of the figures a run's Summary tab lists: for each its label, its value as
// written, and the help that says what it means and, when the engine could not compute it, why.
// Reads the run's Metrics and the benchmark relation of the engine's breakdown; computes only the
// win rate of each side.
#include <optional>
#include <vector>

#include "core/results/RunBreakdown.h"
#include "core/run/Metrics.h"
#include "core/values/Currency.h"
#include "kit/Results/MetricItem.h"

namespace qm::kit {

struct MetricGroups {
    static std::vector<MetricItem> returnsAndRisk(const core::Metrics& m);
    static std::vector<MetricItem> activity(const core::Metrics& m);
    static std::vector<MetricItem> tradeQuality(const core::Metrics& m, const core::Currency& currency);
    // Four rows, then the relation's five when one is given.
    static std::vector<MetricItem> benchmark(const core::Metrics& m,
                                             const std::optional<core::RunBreakdown::Relation>& relation);
    // Three rows per side that had a trade, long first: 0, 3 or 6 rows.
    static std::vector<MetricItem> directions(const core::Metrics& m, const core::Currency& currency);

    // A span of days as every view writes it: "1 day", else the grouped count and " days".
    static std::string daysText(int64_t days);
    // The grouped integer in the user's locale.
    static std::string count(int64_t n);
};

}  // namespace qm::kit
