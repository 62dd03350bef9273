#pragma once
// Texts of a run's recipe as its inspector lists them: the account a run used, and the rebalancing
// and scaling rules of its strategies, one titled line each.
#include <string>
#include <vector>

#include "kit/Results/StrategyDepth.h"
#include "kit/Run/RunRecipe.h"

namespace qm::kit {

struct RecipeRows {
    struct DepthRow {
        std::string title;
        std::string value;
        friend bool operator==(const DepthRow&, const DepthRow&) = default;
    };

    // "Cash", or "Reg T · 50% / 25%" when both margins are known (each an exact percent).
    static std::string account(const RunRecipe::Account& account);
    // One pass over the strategies in order; titles carry "1. ", "2. "… when there are several.
    static std::vector<DepthRow> depthRows(const std::vector<StrategyDepth>& strategies);
};

}  // namespace qm::kit
