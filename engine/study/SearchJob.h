#pragma once
// The "search" and "walkforward" jobs: a script's parameters searched over the open store, one
// in-memory simulation per trial on the request's threads, written into a study folder
// ("manifest.json" last, only on success).
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/messages/Luck.h"
#include "core/messages/SearchSummary.h"
#include "core/messages/WalkForwardSummary.h"
#include "core/messages/params/SearchParams.h"
#include "core/messages/params/WalkForwardParams.h"
#include "engine/data/OpenStore.h"
#include "engine/sim/Simulation.h"
#include "engine/study/SearchPlan.h"
#include "engine/study/SearchRunner.h"
#include "engine/study/StudySubject.h"

namespace qm::engine::study {

// Runs the search and writes its study folder; records it in the tries log when the request
// names one. Throws sim::SimError (refusals as BAD_REQUEST) and sim::SimCancelled.
core::SearchSummary searchJob(const core::SearchParams& params, const std::shared_ptr<const data::OpenStore>& open,
                              const sim::SimControl& control = {});

// The earlier tries a search counts into its luck: how many, and the per-period Sharpe ratios of
// those that have one. A study folder keeps them ("prior_trials", "prior_sharpes" of its
// search.json) so that the search can be made again without the tries log.
struct PriorTries {
    int64_t count = 0;
    std::vector<double> sharpes;
};

// The same search counting `prior` as its earlier tries instead of reading a tries log.
core::SearchSummary searchJob(const core::SearchParams& params, const std::shared_ptr<const data::OpenStore>& open,
                              const sim::SimControl& control, const PriorTries& prior);

// Runs the walk-forward and writes its study folder with the joined out-of-sample run in "oos/".
core::WalkForwardSummary walkForwardJob(const core::WalkForwardParams& params,
                                        const std::shared_ptr<const data::OpenStore>& open,
                                        const sim::SimControl& control = {});

// A search carried out: its trials and what each trial's run left.
struct StudySearch {
    SearchOutcome outcome;
    std::vector<TrialRun> runs;  // by trial number
};

// Evaluates a plan's trials on `threads` threads (the outcome never depends on how many), each
// trial simulated over `settings`. `progress` gets (done, total) as trials finish.
StudySearch runStudySearch(const StudySubject& subject, const SearchPlan& plan, const core::RunSettings& settings,
                           const core::SearchFitness& fitness, int64_t threads, const sim::SimControl& control,
                           const std::function<void(int64_t, int64_t)>& progress);

// The luck statistics of a search: the Deflated Sharpe of the best trial over every try (the
// earlier tries' per-period Sharpe ratios given in `priorSharpes`, `priorTrials` of them), the
// overfitting probability and the reality check against the benchmark (named by its ticker when
// the data gives it one). Worked out on up to `threads` threads; the figures never depend on how many.
core::Luck searchLuck(const SearchPlan& plan, const StudySearch& search, const core::SearchFitness& fitness,
                      int64_t priorTrials, const std::vector<double>& priorSharpes,
                      const std::optional<core::RealityCheck::Benchmark>& benchmark, uint64_t seed,
                      const sim::SimControl& control, int64_t threads = 1);

// The average correlation of the returns of every pair of `rows` (each pair over the days both
// have, from the first; 0 where either doesn't vary), the pairs' correlations summed in pair order.
// Worked out on up to `threads` threads; the average never depends on how many.
double averagePairCorrelation(const std::vector<std::span<const double>>& rows, int64_t threads = 1);

// The benchmark of `settings` as the reality check names it: its id, and the ticker it carried on
// the last day the run could see (its latest before then), when the open data knows one.
std::optional<core::RealityCheck::Benchmark> searchBenchmark(const core::RunSettings& settings,
                                                             const data::OpenStore& open);

}  // namespace qm::engine::study
