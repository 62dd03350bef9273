#include "engine/study/PortfolioReplay.h"

#include <filesystem>
#include <system_error>

#include "core/io/Files.h"
#include "core/records/PortfolioSpec.h"
#include "engine/serve/ServeError.h"

namespace qm::engine::study {

namespace fs = std::filesystem;
using core::EngineErrorCode;

core::PortfolioRun portfolioRecipe(const core::RunFolder& folder) {
    const std::string where = "The portfolio run " + folder.url.string();
    core::PortfolioSpec spec;
    try {
        spec = core::PortfolioSpec::decoded(core::readFile(folder.url / "portfolio.json"));
    } catch (const std::exception& e) {
        throw ServeError(EngineErrorCode::badRequest, where + " has no readable portfolio.json: " + e.what());
    }
    core::PortfolioRun run;
    run.mode = spec.mode;
    run.rebalance = spec.rebalance;
    const fs::path root = fs::weakly_canonical(folder.url);
    for (size_t i = 0; i < spec.strategies.size(); ++i) {
        const auto& s = spec.strategies[i];
        // The scripts the run keeps lie in its own folder; a path leading out of it is not one.
        const fs::path file = fs::weakly_canonical(folder.url / s.script);
        const auto rel = file.lexically_relative(root);
        if (s.script.empty() || rel.empty() || *rel.begin() == "..")
            throw ServeError(EngineErrorCode::badRequest,
                             where + " names the script \"" + s.script + "\", which is not a file of the run folder.");
        core::PortfolioRun::Strategy st;
        try {
            st.source = core::readFile(file);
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

std::vector<std::string> portfolioNames(const core::PortfolioRun& portfolio) {
    std::vector<std::string> names;
    for (size_t i = 0; i < portfolio.strategies.size(); ++i) {
        const auto& n = portfolio.strategies[i].name;
        names.push_back(n && !n->empty() ? *n : "Strategy " + std::to_string(i + 1));
    }
    return names;
}

}  // namespace qm::engine::study

namespace qm::engine::study {

ReplayRun replayPortfolio(const core::PortfolioRun&, const data::OpenStore&, const core::RunSettings&,
                          const std::vector<sim::SimOptions>&, const sim::SimControl&) {
    throw sim::SimError("ENGINE_ERROR", "This engine can’t simulate a portfolio run again yet.");
}

}  // namespace qm::engine::study
