#pragma once
// The probability of backtest overfitting of a search, by combinatorially symmetric
// cross-validation over blocks of the history.
#include <cstdint>
#include <optional>

#include "core/json/Json.h"
#include "core/messages/SearchFitness.h"
#include "core/results/Distribution.h"

namespace qm::core {

struct BacktestOverfitting {
    int64_t configurations = 0;  // "n_configs"
    int64_t periods = 0;         // "n_periods"
    int64_t blocks = 0;          // "n_blocks"
    int64_t splits = 0;          // "n_splits"
    SearchFitness fitness = SearchFitness::preset(SearchFitness::Preset::sharpe);
    double pbo = 0;
    Distribution lambda;
    double outOfSampleLoss = 0;  // "prob_oos_loss"
    std::optional<double> isOosSlope;              // "is_oos_slope"
    std::optional<double> meanInSampleFitness;     // "mean_is_fitness"
    std::optional<double> meanOutOfSampleFitness;  // "mean_oos_fitness"

    static BacktestOverfitting fromJson(const JsonIn& in);
    // Keys in field order; absent optionals left out.
    Json toJson() const;

    friend bool operator==(const BacktestOverfitting&, const BacktestOverfitting&) = default;
};

}  // namespace qm::core
