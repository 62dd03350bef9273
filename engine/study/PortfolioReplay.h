#pragma once
// A portfolio run made again without writing a folder, from what its folder keeps.
//
// What a portfolio run was made from, read back from its folder: "portfolio.json" (the strategies'
// script files, params, weights and names, the mode and the rebalance), the scripts under
// "scripts/", and the weight segments "config.json" kept. With the folder's run settings this is
// the request that made the run, so the run can be made again.
#include <string>
#include <vector>

#include "core/messages/PortfolioRun.h"
#include "core/run/RunFolder.h"
#include "engine/data/OpenStore.h"
#include "engine/sim/Simulation.h"

namespace qm::engine::study {

// Throws ServeError "BAD_REQUEST" naming the folder and the file that is missing or can't be read.
core::PortfolioRun portfolioRecipe(const core::RunFolder& folder);

// The names of the run's strategies in the portfolio's order ("Strategy <n>" for one without).
std::vector<std::string> portfolioNames(const core::PortfolioRun& portfolio);

// A replay's outcome: the whole account, and each strategy's own result. For a run of one
// strategy `sleeves` is empty and `whole` is that strategy's result; for a portfolio, the rows of
// `whole` (fills, trades, orders, events) carry their strategy's index.
struct ReplayRun {
    sim::SimResult whole;
    std::vector<sim::SimResult> sleeves;
    const sim::SimResult& strategy(size_t i) const { return sleeves.empty() ? whole : sleeves[i]; }
};

// Simulates the portfolio over the open data with `settings`, each strategy with its own options
// (one per strategy; recorders, random or missed entries, late signals, size scale). Throws
// SimError and SimCancelled as the simulation does.
ReplayRun replayPortfolio(const core::PortfolioRun& portfolio, const data::OpenStore& open, const core::RunSettings& settings,
                          const std::vector<sim::SimOptions>& options, const sim::SimControl& control);

}  // namespace qm::engine::study
