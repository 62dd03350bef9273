#pragma once
// A portfolio run made again without writing a folder, from what its folder keeps:
// "portfolio.json" (the strategies' script files, params, weights and names, the mode and the
// rebalance), the scripts under "scripts/", and the weight segments "config.json" kept. With the
// folder's run settings this is the request that made the run, so the run can be made again, each
// strategy with options of its own (a recorder, random or missed entries, late signals, a scale).
#include <memory>
#include <string>
#include <vector>

#include "core/messages/PortfolioRun.h"
#include "core/run/RunFolder.h"
#include "engine/data/OpenStore.h"
#include "engine/sim/PortfolioSim.h"
#include "engine/sim/Simulation.h"

namespace qm::engine::study {

// A portfolio run's strategies, compiled as the run compiled them.
struct PortfolioRecipe {
    core::PortfolioRun run;
    std::shared_ptr<const sim::CompiledPortfolio> compiled;
    sim::PortfolioSimInput input;  // points into `compiled`
    std::vector<std::string> names;  // in the portfolio's order

    size_t size() const { return input.strategies.size(); }
};

// The portfolio of a run folder as it was asked for: the strategies of "portfolio.json" with
// their scripts (each a file of the folder itself), params, weights and names, its mode and
// rebalance, and the weight segments of the folder's configuration (`folder.url` and
// `folder.config` are all it reads). Throws ServeError "BAD_REQUEST" naming the folder and the
// file that is missing, can't be read, or lies outside the folder.
core::PortfolioRun portfolioRunOf(const core::RunFolder& folder);

// Reads and compiles the portfolio of a run folder. Throws ServeError: "BAD_REQUEST" naming the
// folder and the file that is missing or can't be read, "SCRIPT_ERROR" for a script that no longer
// compiles.
std::shared_ptr<const PortfolioRecipe> portfolioRecipe(const core::RunFolder& folder);

// A replay's outcome: the whole account, and each strategy's own result. For a run of one
// strategy `sleeves` is empty and `whole` is that strategy's result; for a portfolio, `whole`
// holds the account's daily rows and flows as the run folder has them, and the rows of every
// strategy (fills, trades, orders, events) tagged with its index and numbered as the folder
// numbers them; `eligibleLong` and `eligibleShort` are the sums over the strategies.
struct ReplayRun {
    sim::SimResult whole;
    std::vector<sim::SimResult> sleeves;
    const sim::SimResult& strategy(size_t i) const { return sleeves.empty() ? whole : sleeves[i]; }
};

// Simulates the portfolio over the open data with `settings`, each strategy with its own options
// (one per strategy). Throws SimError and SimCancelled as the simulation does.
ReplayRun replayPortfolio(const PortfolioRecipe& portfolio, const data::OpenStore& open, const core::RunSettings& settings,
                          const std::vector<sim::SimOptions>& options, const sim::SimControl& control);

}  // namespace qm::engine::study
