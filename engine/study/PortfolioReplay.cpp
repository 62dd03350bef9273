/*
 * Rebuilds a portfolio run from its folder and simulates it again in memory. The folder's files
 * become a run request, the request is compiled into a recipe that keeps the request, the compiled
 * scripts and the simulation input together, and a replay runs that input and merges the
 * strategies' results into one account. A recipe is shared as const, so replays with different
 * options can start from the same one.
 */
#include "engine/study/PortfolioReplay.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <tuple>
#include <system_error>

#include "core/io/Files.h"
#include "core/records/PortfolioSpec.h"
#include "engine/serve/ServeError.h"
#include "engine/data/DataTypes.h"
#include "engine/sim/PortfolioAssembly.h"

namespace qm::engine::study {

namespace fs = std::filesystem;
using core::EngineErrorCode;

core::PortfolioRun portfolioRunOf(const core::RunFolder& folder) {
    const std::string where = "The portfolio run " + folder.url.string();
    core::PortfolioSpec spec;
    try {
        spec = core::PortfolioSpec::decoded(core::readRegularFile(folder.url / "portfolio.json"));
    } catch (const std::exception& e) {
        throw ServeError(EngineErrorCode::badRequest, where + " has no readable portfolio.json: " + e.what());
    }
    core::PortfolioRun run;
    run.mode = spec.mode;
    run.rebalance = spec.rebalance;
    // Resolves links and ".." so that the comparison below is between real locations. Unlike a
    // strict canonical path it accepts a file that doesn't exist, which leaves a missing script to
    // be reported by the read below.
    const fs::path root = fs::weakly_canonical(folder.url);
    for (size_t i = 0; i < spec.strategies.size(); ++i) {
        const auto& s = spec.strategies[i];
        // The scripts the run keeps lie in its own folder; a path leading out of it is not one.
        const fs::path file = fs::weakly_canonical(folder.url / s.script);
        const auto rel = file.lexically_relative(root);
        // For a script "scripts/a" `rel` is "scripts/a"; for "../b" it is "../b", whose first
        // element gives it away. `rel` is empty when no relative path exists, and must be tested
        // before its first element is read.
        if (s.script.empty() || rel.empty() || *rel.begin() == "..")
            throw ServeError(EngineErrorCode::badRequest,
                             where + " names the script “" + s.script + "”, which is not a file of the run folder.");
        core::PortfolioRun::Strategy st;
        try {
            st.source = core::readRegularFile(file);
        } catch (const std::exception& e) {
            throw ServeError(EngineErrorCode::badRequest, where + " lacks its script " + s.script + ": " + e.what());
        }
        st.params = s.params;
        st.weight = s.weight;
        st.name = s.name;
        run.strategies.push_back(std::move(st));
    }
    // Weights that changed from a day on are kept only in the configuration.
    if (folder.config.portfolio) {
        const core::Json& p = folder.config.portfolio->json();
        // An absent or null entry is no error: the run then keeps the weights read from
        // portfolio.json alone.
        if (p.is_object() && p.contains("weight_segments") && !p["weight_segments"].is_null()) {
            try {
                run.weightSegments =
                    core::JsonIn(p["weight_segments"], {"portfolio", "weight_segments"}).arrayOf<core::PortfolioRun::WeightSegment>();
            } catch (const std::exception& e) {
                throw ServeError(EngineErrorCode::badRequest, where + " has weight segments config.json can’t give: " + e.what());
            }
        }
    }
    return run;
}

std::shared_ptr<const PortfolioRecipe> portfolioRecipe(const core::RunFolder& folder) {
    auto recipe = std::make_shared<PortfolioRecipe>();
    recipe->run = portfolioRunOf(folder);
    try {
        auto compiled = std::make_shared<sim::CompiledPortfolio>(sim::compilePortfolio(recipe->run));
        // The input points into the compiled portfolio, so the recipe has to own that same object.
        // Moving the shared pointer below hands over ownership without moving the object itself.
        recipe->input = compiled->input(recipe->run);
        for (const auto& s : compiled->strategies) recipe->names.push_back(s.name);
        recipe->compiled = std::move(compiled);
    } catch (const sim::SimError& e) {
        throw ServeError(EngineErrorCode(e.code()), std::string("This run’s portfolio can’t be made again: ") + e.what());
    }
    if (recipe->size() < 2)
        throw ServeError(EngineErrorCode::badRequest, "This run’s portfolio has fewer than 2 strategies.");
    return recipe;
}

ReplayRun replayPortfolio(const PortfolioRecipe& pf, const data::OpenStore& open, const core::RunSettings& settings,
                          const std::vector<sim::SimOptions>& options, const sim::SimControl& control) {
    sim::PortfolioSimResult sim = sim::simulatePortfolio(open, pf.input, settings, control, options);
    ReplayRun out;
    sim::SimResult& whole = out.whole;

    // The account as the run folder keeps it, and every sleeve's rows tagged with its index and
    // numbered afresh in time order.
    sim::PortfolioAssembly assembled = sim::assemblePortfolio(sim);
    // `whole` is filled field by field; what neither these lines nor the loop below assign keeps
    // its default.
    whole.daily = std::move(assembled.daily);
    whole.flows = std::move(assembled.flows);
    whole.orders = std::move(assembled.orders);
    whole.fills = std::move(assembled.fills);
    whole.events = std::move(assembled.events);
    whole.trades = std::move(assembled.trades);
    whole.symbols = std::move(assembled.symbols);

    // The figures the checks and costs read, summed.
    for (const auto& r : sim.strategies) {
        whole.eligibleLong += r.eligibleLong;
        whole.eligibleShort += r.eligibleShort;
        whole.tradedValue += r.tradedValue;
        // A rate, so the largest is taken instead of a sum: two strategies at 252 give 252, not
        // 504.
        whole.periodsPerYear = std::max(whole.periodsPerYear, r.periodsPerYear);
    }
    // Moved last, because the loop above still reads the strategies' results.
    out.sleeves = std::move(sim.strategies);
    return out;
}

}  // namespace qm::engine::study
