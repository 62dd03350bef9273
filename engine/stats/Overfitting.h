#pragma once
// The probability of backtest overfitting by combinatorially symmetric cross-validation (Bailey,
// Borwein, López de Prado and Zhu): the history is cut into blocks; for every way of choosing half
// of them, the configuration that looks best on that half is ranked on the other half.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "core/messages/BacktestOverfitting.h"
#include "core/messages/SearchFitness.h"

namespace qm::engine::stats {

inline constexpr int64_t overfittingBlocks = 10;

struct OverfittingInput {
    // configurations × periods, one row of period returns per configuration.
    std::span<const double> returns;
    int64_t configurations = 0;
    int64_t periods = 0;
    core::SearchFitness fitness = core::SearchFitness::preset(core::SearchFitness::Preset::sharpe);
    int64_t periodsPerYear = 252;
    // Cut into this many blocks, or fewer (an even number, at most one per period) when the
    // history is short.
    int64_t blocks = overfittingBlocks;
    // Asked between splits and while a split ranks its configurations; true stops the work, and
    // the outcome is then `cancelled` with no record.
    std::function<bool()> cancelled;
    // Threads to measure the splits on, side by side (the outcome is the same on any number);
    // with more than one, `cancelled` is asked from all of them.
    int64_t threads = 1;
};

// The record, or the reason there is none (a phrase to follow "No PBO: ").
struct OverfittingOutcome {
    std::optional<core::BacktestOverfitting> value;
    std::string skipped;
    bool cancelled = false;
};

OverfittingOutcome backtestOverfitting(const OverfittingInput& in);

}  // namespace qm::engine::stats
