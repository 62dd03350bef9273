#pragma once
// A portfolio as a study sees it: the flat names of its searched values ("<i>.<param>" for strategy
// i's param, "<i>.weight" for its weight in percent), a trial's values turned back into the
// portfolio it runs, and the records a portfolio study folder holds.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/io/Files.h"
#include "core/json/Json.h"
#include "core/messages/ParamInfo.h"
#include "core/messages/PortfolioRun.h"
#include "core/values/Day.h"
#include "engine/sim/PortfolioSim.h"
#include "engine/sim/Simulation.h"

namespace qm::engine::study {

// "<i>.<param>" split into strategy i and the param, when the name is one (i a decimal integer).
std::optional<std::pair<int64_t, std::string>> portfolioSplitName(const std::string& name);

// Every param of every strategy under its flat name, its default the strategy's own value when the
// portfolio sets one. `declared` holds one list per strategy, in strategy order.
std::vector<core::ParamInfo> portfolioDeclared(const core::PortfolioRun& portfolio,
                                               const std::vector<std::vector<core::ParamInfo>>& declared);

// The portfolio a trial runs: each strategy's params overlaid with the values named for it, and
// each weight axis's percent as parts per million (rounded half away from zero). Names that name
// no strategy are left out.
core::PortfolioRun portfolioOfTrial(const core::PortfolioRun& portfolio, const std::map<std::string, double>& values);

// The strategy weights (ppm) a trial's values give, in strategy order.
std::vector<int64_t> portfolioWeights(const core::PortfolioRun& portfolio, const std::map<std::string, double>& values);

// "portfolio" of a study's "search.json": {mode, strategies[{name?, weight}], rebalance?}.
core::Json portfolioStudySpec(const core::PortfolioRun& portfolio);

// Writes "scripts/<i>.qlm" for every strategy and the marker "portfolio.json" (the portfolio with
// its scripts named by those files); the names written go to `files`.
void portfolioWriteScripts(const std::filesystem::path& out, const core::PortfolioRun& portfolio,
                           std::vector<std::string>* files = nullptr, core::PendingSyncs* later = nullptr);

// The whole account of a portfolio's sleeves, as a trial measures it: each day's rows summed over
// the sleeves (a sleeve carried over days it has none, at its starting cash before its first) with
// the cash no sleeve holds, the cash moved between sleeves, every sleeve's trades tagged with its
// index, the first sleeve's benchmark scaled to the whole starting cash, and wiped out only when
// every sleeve is.
sim::SimResult portfolioWhole(const sim::PortfolioSimResult& sleeves, int64_t initialCash);

}  // namespace qm::engine::study
