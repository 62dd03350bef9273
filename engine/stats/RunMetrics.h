#pragma once
// A run's headline figures ("summary.json") and the block-bootstrap replays of its daily returns
// ("bootstrap.json"), from its daily rows, trades, flows and benchmark. Pure functions.
#include <cstdint>
#include <optional>
#include <span>

#include "core/messages/MonteCarlo.h"
#include "core/run/DailyRow.h"
#include "core/run/EquityPoint.h"
#include "core/run/Metrics.h"
#include "core/run/TradeRow.h"
#include "core/values/Money.h"

namespace qm::engine::stats {

struct RunMetricsInput {
    std::span<const core::DailyRow> daily;          // one row per run day, in order
    std::span<const core::TradeRow> trades;         // closed and open trades, pnl in run-currency micros
    std::span<const core::Money> flows;             // empty, or one per daily row: deposits (+) / withdrawals (−) booked that day
    double tradedValue = 0;                          // Σ |qty × price × point value| over all fills, run-currency units
    std::span<const core::EquityPoint> benchmark;   // empty: no benchmark
    int64_t periodsPerYear = 252;
};

// Every figure of the summary. The daily rows must not be empty; `flows` must be empty or match
// them; `periodsPerYear` must be at least 1 (std::invalid_argument otherwise).
core::Metrics runMetrics(const RunMetricsInput& in);

// The replays of the run's daily returns (a stationary block bootstrap with `bootstrapPaths`
// paths and blocks of `bootstrapMeanBlock` days on average), or nothing under 20 returns.
// `threads` is how many threads the replays may use (0: as many as the machine offers, up to 8);
// the figures are the same bits on any number.
std::optional<core::MonteCarlo> runBootstrap(const RunMetricsInput& in, uint64_t seed, int threads = 0);

inline constexpr int64_t bootstrapPaths = 1000;
inline constexpr double bootstrapMeanBlock = 10.0;
inline constexpr int64_t bootstrapMinimumReturns = 20;

}  // namespace qm::engine::stats
