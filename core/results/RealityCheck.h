#pragma once
// The reality check of a search: how often luck alone puts the best of that many trials as far
// ahead of the benchmark as the real best trial, over block resamples of the history. It travels
// in a search's luck record under "reality_check".
#include <cstdint>
#include <optional>
#include <string>

#include "core/json/Json.h"
#include "core/values/SecurityID.h"

namespace qm::core {

struct RealityCheck {
    struct Benchmark {
        SecurityID id;
        std::optional<std::string> ticker;

        static Benchmark fromJson(const JsonIn& in);
        // "id", then "ticker" when there is one.
        Json toJson() const;
        friend bool operator==(const Benchmark&, const Benchmark&) = default;
    };

    double p = 0;
    int64_t count = 0;
    int64_t resamples = 0;
    double meanBlock = 0;  // "mean_block", days
    uint64_t seed = 0;
    int64_t trials = 0;
    int64_t bestTrial = 0;         // "best_trial", from 0
    double bestSharpe = 0;         // "best_sharpe", a year
    double benchmarkSharpe = 0;    // "benchmark_sharpe", a year
    Benchmark benchmark;

    // The ticker when there is one (an empty ticker gives an empty name), else "id " and the id.
    std::string benchmarkName() const;

    // Every key but the benchmark's "ticker" is required.
    static RealityCheck fromJson(const JsonIn& in);
    // "p", "count", "resamples", "seed", "trials", "benchmark", "mean_block", "best_trial",
    // "best_sharpe", "benchmark_sharpe".
    Json toJson() const;

    friend bool operator==(const RealityCheck&, const RealityCheck&) = default;
};

}  // namespace qm::core
