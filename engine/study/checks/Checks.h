#pragma once
// The robustness checks of a finished run: random entries, stress tests and capacity. Each runs
// the run's own recipe (its script, params and run settings) again on the open store with one
// change, seeded and deterministic, and answers with the record the job also writes into the run
// folder as its one result file.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "core/results/CapacityTest.h"
#include "core/results/RandomEntries.h"
#include "core/results/StressTests.h"
#include "core/run/RunFolder.h"
#include "engine/data/OpenStore.h"
#include "engine/lang/Plan.h"
#include "engine/sim/Simulation.h"
#include "engine/study/PortfolioReplay.h"

namespace qm::engine::study {

enum class CheckKind { random, stress, capacity };

// The fixed numbers of the checks.
inline constexpr int64_t kRandomRuns = 500;
inline constexpr int64_t kMissedRuns = 200;
inline constexpr int64_t kMissOneIn = 5;
inline constexpr int64_t kLaterStarts = 20;
inline constexpr double kCostFactor = 2;
inline constexpr int64_t kCapacityScales[] = {1, 3, 10, 30, 100};
inline constexpr int64_t kCapacityCapPpm = 10'000;  // 1 % of a bar's volume
// The most runs one check may make.
inline constexpr int64_t kCheckMaxRuns = 100'000;
// Random runs with a Sharpe ratio needed before a p-value is given.
inline constexpr int64_t kRandomMinimumRuns = 20;

// A run folder made ready to run again: its recipe compiled against the open store, or, for a
// portfolio run, its strategies as the folder keeps them (`analysis` and `plan` then empty).
struct CheckRecipe {
    core::RunFolder folder;
    std::shared_ptr<const data::OpenStore> open;
    std::shared_ptr<const lang::Analysis> analysis;
    std::shared_ptr<const lang::Plan> plan;
    core::RunSettings settings;
    std::shared_ptr<const PortfolioRecipe> portfolio;

    size_t strategyCount() const { return portfolio ? portfolio->size() : 1; }
};

// Thrown for a check that can't be made; code() is the protocol's error code, what() the sentence.
using CheckError = sim::SimError;

// Reads the run folder at `dir` and refuses what the check can't stand on: a walk-forward's
// joined run, a live account, a run made from a signals folder, a run with no trades, no open
// data, or a run made on other data than the open store. A portfolio runs again as a whole, each
// strategy with its own entry rate, misses and scale.
CheckRecipe prepareCheck(CheckKind kind, const std::string& dir, const std::shared_ptr<const data::OpenStore>& open);

// The seed of a check whose request gives none: drawn from the run's configuration, so the same
// run gets the same answer.
uint64_t defaultCheckSeed(const core::RunFolder& folder, CheckKind kind);

// The figures the checks compare, of one run's rows.
core::RandomEntries::Figures checkFigures(std::span<const core::DailyRow> daily, std::span<const core::TradeRow> trades,
                                          std::span<const core::Money> flows);

// `threads` runs at a time (at least 1); the outputs never depend on it.
core::RandomEntries randomEntries(const CheckRecipe& recipe, int64_t runs, uint64_t seed, const sim::SimControl& control,
                                  int threads = 1);
core::StressTests stressTests(const CheckRecipe& recipe, int64_t runs, uint64_t seed, const sim::SimControl& control,
                              int threads = 1);
core::CapacityTest capacityTest(const CheckRecipe& recipe, const sim::SimControl& control, int threads = 1);

// Writes the check's record into the run folder under its file name, atomically; nothing else in
// the folder changes.
void writeCheckFile(const std::filesystem::path& dir, CheckKind kind, const core::Json& record);
std::string_view checkFileName(CheckKind kind);

}  // namespace qm::engine::study
