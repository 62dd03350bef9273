#pragma once
// The words for how often a portfolio rebalances: a title ("Weekly"), the end of a sentence saying
// when ("on the first trading day of each week") and an adverb ("weekly").
#include <string>

#include "core/messages/RebalancePeriod.h"

namespace qm::kit {

struct RebalanceWords {
    static std::string title(const core::RebalancePeriod& period);
    static std::string when(const core::RebalancePeriod& period);
    static std::string often(const core::RebalancePeriod& period);
};

}  // namespace qm::kit
