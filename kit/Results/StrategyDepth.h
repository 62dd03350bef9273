#pragma once
// What a strategy of a run does beyond entering and exiting: scheduled rebalancing, adding to
// positions, scaling out. Read leniently from the engine's strategy description in "config.json".
#include <cstdint>
#include <optional>
#include <vector>

#include "core/messages/RebalancePeriod.h"
#include "core/run/EngineConfig.h"
#include "core/values/Ppm.h"

namespace qm::kit {

struct StrategyDepth {
    struct Rebalance {
        core::RebalancePeriod every;
        std::optional<core::Ppm> band;  // at least 1 ppm when present
        std::optional<int64_t> keep;
        friend bool operator==(const Rebalance&, const Rebalance&) = default;
    };
    struct ScaleOut {
        core::Ppm pct;
        std::optional<core::Ppm> at;  // absent: on the strategy's own scale-out condition
        friend bool operator==(const ScaleOut&, const ScaleOut&) = default;
    };

    std::optional<Rebalance> rebalance;
    std::optional<int64_t> maxAdds;
    std::vector<ScaleOut> scaleOut;

    bool isEmpty() const { return !rebalance && !maxAdds && scaleOut.empty(); }

    // The depth of one strategy description; numbers are truncated toward zero, and a number
    // outside the 64-bit range counts as absent.
    static StrategyDepth of(const core::Json& strategy);
    // One per strategy of the run, in order.
    static std::vector<StrategyDepth> of(const core::EngineConfig& config);

    friend bool operator==(const StrategyDepth&, const StrategyDepth&) = default;
};

}  // namespace qm::kit
