#pragma once
// How a walk-forward's joined out-of-sample trading held up; also a walk-forward study's
// "luck.json".
#include <cstdint>
#include <optional>
#include <string>

#include "core/json/Json.h"
#include "core/messages/DeflatedSharpe.h"
#include "core/messages/SearchFitness.h"

namespace qm::core {

struct WalkForwardLuck {
    SearchFitness fitness = SearchFitness::preset(SearchFitness::Preset::sharpe);
    int64_t configurations = 0;   // "n_configs"
    int64_t folds = 0;            // "n_folds"
    int64_t distinctWinners = 0;  // "distinct_winners"
    std::optional<DeflatedSharpe> deflatedSharpe;      // "dsr": the whole walk-forward is one trial
    std::optional<std::string> deflatedSharpeSkipped;  // "dsr_skipped"
    std::optional<double> meanInSampleFitness;         // "mean_is_fitness"
    std::optional<double> meanOutOfSampleFitness;      // "mean_oos_fitness"
    std::optional<double> efficiency;

    std::optional<std::string> deflatedSharpeReason() const { return deflatedSharpe ? std::nullopt : deflatedSharpeSkipped; }

    static WalkForwardLuck fromJson(const JsonIn& in);
    // Keys in field order; absent optionals left out.
    Json toJson() const;

    friend bool operator==(const WalkForwardLuck&, const WalkForwardLuck&) = default;
};

}  // namespace qm::core
