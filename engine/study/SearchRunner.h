#pragma once
// Runs a search plan: picks the trials by the plan's method (every combination in grid order, a
// seeded sample without repeats, or a seeded genetic or CMA-ES search that adapts to the results
// so far), has them evaluated in parallel batches and consumes the results in trial order, so the
// outcome depends on the plan and the seed alone, never on the number of threads.
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "engine/study/SearchPlan.h"
#include "engine/study/TrialEvaluator.h"

namespace qm::engine::study {

enum class SearchStop { budget, stalled, exhausted };

struct GenerationSummary {
    int64_t generation = 0;
    int64_t trials = 0;  // new settings tried in the generation
    std::optional<int64_t> bestTrial;    // the generation's own best trial
    std::optional<double> bestFitness;   // and its fitness

    friend bool operator==(const GenerationSummary&, const GenerationSummary&) = default;
};

struct TrialRecord {
    TrialSetting setting;
    TrialResult result;

    friend bool operator==(const TrialRecord&, const TrialRecord&) = default;
};

struct SearchOutcome {
    std::vector<TrialRecord> trials;  // in trial order, numbered from 0
    std::vector<GenerationSummary> generations;  // adaptive searches only
    std::optional<SearchStop> stopped;           // adaptive searches only
    int64_t firstGeneration = 0;

    // The trial with the highest fitness (the earliest of equals); nothing when no trial has one.
    std::optional<int64_t> bestTrial() const;
};

struct SearchRunOptions {
    int64_t threads = 0;                 // 0 or less: the machine's cores
    std::function<void()> checkCancel;   // throws to stop the search
    // Called as trials finish, from any thread but never two at once, with `done` rising; at
    // most about every 1 % of the total, and after the last trial of each batch.
    std::function<void(int64_t done, int64_t total)> progress;
    // Called once, on the calling thread before the first trial starts, with the first setting
    // the search tries: what every trial reads alike may be made then, on all the search's
    // threads, rather than by the first trials while the others wait for it. The results don't
    // depend on it.
    std::function<void(const TrialSetting& first)> prepare;
};

SearchOutcome runSearch(const SearchPlan& plan, const TrialEvaluator& evaluate, const SearchRunOptions& options = {});

// Evaluates settings on up to `threads` threads; result i belongs to setting i. The first failure
// (lowest index) is rethrown after every thread has stopped. With several threads the settings
// are taken in an order that ends the batch on short trials: every other one in order first,
// then the rest the longest first, as the times of the settings beside each tell. `finished`, when given, is called
// under a lock with the number of settings evaluated so far.
std::vector<TrialResult> evaluateBatch(const std::vector<TrialSetting>& settings, const TrialEvaluator& evaluate,
                                       int64_t threads, const std::function<void()>& checkCancel,
                                       const std::function<void(int64_t finished)>& finished = {});

}  // namespace qm::engine::study
