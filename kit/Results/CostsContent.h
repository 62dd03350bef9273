#pragma once
// The Summary's "Costs" card: what a run paid and earned besides trading, and the line that puts
// the costs against the starting equity and says how slippage was charged.
#include <string>

#include "core/results/RunBreakdown.h"
#include "core/values/Currency.h"
#include "kit/Results/MetricItem.h"

namespace qm::kit {

struct CostsContent {
    MetricListContent paid;
    MetricListContent earned;
    std::string subtitle;

    static CostsContent make(const core::RunBreakdown::Costs& costs, double startEquity, const core::Currency& currency,
                             const std::string& carryHelp);
};

}  // namespace qm::kit
