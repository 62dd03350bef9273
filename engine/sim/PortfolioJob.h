#pragma once
// The "run" job for a portfolio: several strategy scripts run together into one run folder.
//
// In sleeves, each strategy runs on its own account that starts with its weight's share of the
// cash. Without a rebalance setting the sleeves never touch; with one, on each rebalance day but
// the first, sleeves above their share of the whole pass spare cash (at most the cash above their
// margin requirement) to those below, before the open. With `sell`, a sleeve above its share whose
// spare cash falls short sells part of each long at the next session, and the cash moves the day
// after. Weights may change on listed days; the sleeves then rebalance towards the new weights.
#include <map>
#include <memory>
#include <string>
#include <optional>
#include <vector>

#include "core/messages/PortfolioRun.h"
#include "core/messages/RunSummary.h"
#include "core/messages/params/RunParams.h"
#include "core/run/RunPortfolio.h"
#include "engine/data/OpenStore.h"
#include "engine/sim/PortfolioSim.h"
#include "engine/sim/Simulation.h"

namespace qm::engine::sim {

core::RunSummary portfolioRunJob(const core::RunParams& params, const std::shared_ptr<const data::OpenStore>& open,
                                 const SimControl& control);

// What a portfolio run folder keeps besides the simulation's rows: the portfolio as given (mode,
// rebalance, names, scripts), as compiled (names, weights, values, the scripts' warnings) and the
// weight segments it ran with. A run whose params changed by day keeps, per strategy, only what
// held throughout: `descriptions` and `params` then replace the compiled description and values
// in "config.json" and the given params in "portfolio.json", and `configSalt` (the study's own
// configuration) goes into the manifest's config hash.
struct PortfolioFolderRecipe {
    const core::PortfolioRun* portfolio = nullptr;
    const CompiledPortfolio* compiled = nullptr;
    std::vector<core::RunWarning> warnings;  // about the given params, each naming its strategy
    std::vector<core::PortfolioRun::WeightSegment> segments;
    std::optional<std::vector<core::Json>> descriptions;
    std::optional<std::vector<std::map<std::string, double>>> params;
    std::string configSalt;
};

// Writes the run folder of a simulated portfolio into `outDir`: the whole account, every
// strategy's rows, the portfolio's records and scripts, "manifest.json" last. `staged`: written
// privately and put in place whole (writeRunFolder); otherwise straight into `outDir`, a folder
// that is itself still private to the job. The control's progress hears the write phase. Returns
// the reply of a run job.
core::RunSummary writePortfolioRunFolder(const PortfolioFolderRecipe& recipe, const PortfolioSimResult& sim,
                                         const core::RunSettings& settings, const data::OpenStore& open,
                                         const std::string& outDir, const SimControl& control, bool staged = true);

// One sleeve's state at a close, as the rebalance sees it.
struct SleeveState {
    int64_t equity = 0;
    int64_t cash = 0;
    int64_t maintenance = 0;
    int64_t longValue = 0;
    bool active = true;  // still running (not wiped out)
};

// What one rebalance day does: cash moved into (+) or out of (−) each sleeve, summing to zero, and
// the share (ppm) of its longs each sleeve sells when its spare cash falls short.
struct SleeveMoves {
    std::vector<int64_t> cash;
    std::vector<int64_t> trimPpm;
};

// The moves towards `weights` (ppm, one per sleeve). `band` (ppm of a sleeve's target) keeps a sleeve
// near its target out of it; `sell` asks trims of sleeves above their share whose cash falls short.
SleeveMoves sleeveMoves(const std::vector<SleeveState>& sleeves, const std::vector<int64_t>& weights, int64_t band,
                        bool sell);

// A sleeve's compound annual growth on 365.25-day years, leaving out the cash moved in or out
// (`flows`, one per daily row): none without two rows, a positive start or growth above 0.
std::optional<double> sleeveCagr(const std::vector<core::DailyRow>& daily, const std::vector<core::Money>& flows);

// The correlation of the columns of `returns` (one row per day, one column per strategy): Pearson
// coefficients, null where a column doesn't vary or there are fewer than 2 days.
core::RunPortfolio::Correlation correlationOf(const std::vector<std::vector<double>>& returns, std::string basis);

}  // namespace qm::engine::sim
