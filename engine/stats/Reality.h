#pragma once
// White's reality check of a search: does the best of its trials beat the benchmark by more than
// the best of that many trials would by luck? The history is resampled in blocks (the stationary
// bootstrap) and the best trial's lead in Sharpe ratio is compared with the leads the resamples give
// once each trial's own lead is taken out.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "core/results/RealityCheck.h"

namespace qm::engine::stats {

inline constexpr int64_t realityCheckResamples = 1000;
inline constexpr double realityCheckMeanBlock = 10.0;
inline constexpr int64_t realityCheckMinimumPeriods = 20;

struct RealityCheckInput {
    // trials × periods, one row of period returns per trial.
    std::span<const double> returns;
    int64_t trials = 0;
    int64_t periods = 0;
    std::span<const double> benchmark;  // the benchmark's returns over the same periods
    core::RealityCheck::Benchmark benchmarkSecurity;
    int64_t periodsPerYear = 252;
    uint64_t seed = 0;
    // Asked between resamples and while a resample measures the trials; true stops the work, and
    // the outcome is then `cancelled` with no record.
    std::function<bool()> cancelled;
};

// The record, or the reason there is none (a phrase to follow "No comparison with the
// benchmark: ").
struct RealityCheckOutcome {
    std::optional<core::RealityCheck> value;
    std::string skipped;
    bool cancelled = false;
};

RealityCheckOutcome realityCheck(const RealityCheckInput& in);

}  // namespace qm::engine::stats
