#pragma once
// The simulation of a portfolio of strategy scripts over the open store, without a run folder.
//
// In sleeves, each strategy runs on its own account that starts with its weight's share of the
// cash, and the sleeves step through the run's days together: on a rebalance day (the schedule's
// days but the first, and the first day of each later weight segment) sleeves above their share
// of the whole pass spare cash (at most the cash above their margin requirement) to those below,
// before the open. With `sell`, a sleeve above its share whose spare cash falls short sells part
// of each long at the close it was judged on, filled at its fill timing, and the cash moves at the
// next rebalance check, the day after.
//
// In shared cash, the strategies trade one account (SharedSimulation in Simulation.h): each sizes
// from its weight's share of the account's equity, the first strategy's orders fill first, and a
// security belongs to one strategy at a time. Weight segments re-size from their day's close
// without selling; a rebalance setting plays no part.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/messages/PortfolioRun.h"
#include "core/run/RunWarning.h"
#include "core/settings/RunSettings.h"
#include "engine/data/OpenStore.h"
#include "engine/lang/Checker.h"
#include "engine/lang/Plan.h"
#include "engine/sim/Simulation.h"

namespace qm::engine::sim {

// One strategy of a portfolio as the simulation needs it; the analysis and plan are not owned.
struct PortfolioStrategy {
    std::string name;  // names the strategy in messages
    const lang::Analysis* analysis = nullptr;
    const lang::Plan* plan = nullptr;
    int64_t weight = 0;  // parts per million of the starting cash
};

struct PortfolioSimInput {
    core::PortfolioMode mode = core::PortfolioMode::sleeves;
    std::vector<PortfolioStrategy> strategies;  // in file order
    std::optional<core::PortfolioRebalance> rebalance;
    std::vector<core::PortfolioRun::WeightSegment> weightSegments;  // by day
};

// A portfolio's scripts compiled with their parameters.
struct CompiledPortfolio {
    struct Strategy {
        std::string name;  // the given name, else "Strategy N"
        std::string source;
        std::unique_ptr<lang::Analysis> analysis;
        std::optional<lang::Plan> plan;
        std::map<std::string, double> values;  // every parameter's value as run
        int64_t weight = 0;
    };
    std::vector<Strategy> strategies;
    std::vector<core::RunWarning> warnings;  // about given parameters, each naming its strategy
    // What simulatePortfolio() takes; points into this object.
    PortfolioSimInput input(const core::PortfolioRun& pf) const;
};

// Analyses and compiles each strategy in file order. Refuses a weight at or below 0 or weights
// above 100 % in all (SimError "BAD_REQUEST"), a scan, and a script with errors ("SCRIPT_ERROR",
// with the diagnostics and the strategy's index).
CompiledPortfolio compilePortfolio(const core::PortfolioRun& pf);

// Refuses what can't be run (SimError "BAD_REQUEST", naming what is wrong): fewer than 2 or more
// than 8 strategies, transfers, weights out of range, weight segments out of order or of the wrong
// size, a rebalance every 0 days or with a band outside 0–100 %, and in shared cash strategies that
// fill at different times.
void checkPortfolio(const PortfolioSimInput& portfolio, const core::RunSettings& settings);

struct PortfolioSimResult {
    // Per strategy: its sleeve's run (its own account's rows, fills, trades, orders, events). In
    // shared cash, its fills, trades, orders and events without rows (see SharedSimulation).
    std::vector<SimResult> strategies;
    std::vector<int64_t> startCash;  // per strategy, micros (shared cash: its share to size from)
    std::vector<int64_t> movedIn;    // per strategy: cash rebalancing moved in (+) or out (−), micros
    int64_t idle = 0;                // the starting cash no strategy was given, micros
    // Shared cash only: the one account's rows, and per row what each strategy has made.
    bool shared = false;
    std::vector<core::DailyRow> daily;
    std::vector<core::Money> flows;
    std::vector<std::vector<core::Money>> made;
    core::RunStatus status;
};

// v × num ÷ den, rounded toward minus infinity; den > 0.
int64_t portfolioScale(int64_t v, int64_t num, int64_t den);

// Simulates the portfolio: `options` holds one SimOptions per strategy (the defaults when empty).
// The control's cancel flag and threads apply to every strategy; progress is reported for the
// run's days. Throws SimError, SimCancelled.
PortfolioSimResult simulatePortfolio(const data::OpenStore& store, const PortfolioSimInput& portfolio,
                                     const core::RunSettings& settings, const SimControl& control = {},
                                     const std::vector<SimOptions>& options = {});

}  // namespace qm::engine::sim
