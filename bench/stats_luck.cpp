// The luck statistics of a search of 1,000 trials over 2,500 days: the probability of backtest
// overfitting, the reality check, and a run's metrics and replays.
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/stats/Overfitting.h"
#include "engine/stats/Reality.h"
#include "engine/stats/RunMetrics.h"
#include "engine/stats/Sampling.h"

using namespace qm::engine::stats;

namespace {

// Centres the draws on a small positive mean: when rng.unit() gives 0.75, the value is 0.0002 +
// 0.01 × 0.5 = 0.0052. The same seed gives the same series, so repeated runs of a benchmark
// measure the same input.
std::vector<double> benchNoise(size_t n, uint64_t seed) {
    SplitMix64 rng(seed);
    std::vector<double> v(n);
    for (auto& x : v) x = 0.0002 + 0.01 * (2 * rng.unit() - 1);
    return v;
}

void BM_Overfitting(benchmark::State& state) {
    const int64_t trials = 1000, periods = 2500;
    // One flat array holds the days of all trials: 1,000 × 2,500 = 2,500,000 values, filled before
    // the timed loop.
    const auto m = benchNoise(static_cast<size_t>(trials * periods), 1);
    OverfittingInput in;
    in.returns = m;
    in.configurations = trials;
    in.periods = periods;
    in.fitness = qm::core::SearchFitness::fromText(state.range(0) ? "mar" : "sharpe");
    in.threads = state.range(1);
    for (auto _ : state) benchmark::DoNotOptimize(backtestOverfitting(in));
}
// Sharpe or MAR, on 1 thread or with the splits measured on 4 side by side.
BENCHMARK(BM_Overfitting)->ArgsProduct({{0, 1}, {1, 4}})->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RealityCheck(benchmark::State& state) {
    const int64_t trials = 1000, periods = 2500;
    const auto m = benchNoise(static_cast<size_t>(trials * periods), 2);
    // A seed other than the trials' keeps this series from being a copy of their first 2,500
    // values.
    const auto b = benchNoise(static_cast<size_t>(periods), 3);
    RealityCheckInput in;
    in.returns = m;
    in.trials = trials;
    in.periods = periods;
    in.benchmark = b;
    for (auto _ : state) benchmark::DoNotOptimize(realityCheck(in));
}
BENCHMARK(BM_RealityCheck)->Unit(benchmark::kMillisecond);

void BM_RunMetricsAndBootstrap(benchmark::State& state) {
    const auto r = benchNoise(2500, 4);
    // Row 0 holds the starting equity and row i + 1 the equity after r[i], so 2,500 returns need
    // 2,501 rows.
    std::vector<qm::core::DailyRow> rows(r.size() + 1);
    const int64_t start = qm::core::Day{2015, 1, 2}.daysSinceEpoch();
    double equity = 1e11;
    for (size_t i = 0; i < rows.size(); ++i) {
        // Integer division spreads five rows over seven calendar days: i = 0 to 5 gives offsets 0,
        // 1, 2, 4, 5, 7, so no day repeats.
        rows[i].day = qm::core::Day::fromDaysSinceEpoch(start + static_cast<int64_t>(i * 7 / 5));
        rows[i].equity = qm::core::Money{static_cast<int64_t>(equity)};
        // The last row has no return after it; without this test r[2500] would be read past the
        // end.
        if (i < r.size()) equity *= 1 + r[i];
    }
    RunMetricsInput in;
    in.daily = rows;
    for (auto _ : state) {
        benchmark::DoNotOptimize(runMetrics(in));
        benchmark::DoNotOptimize(runBootstrap(in, 1));
    }
}
BENCHMARK(BM_RunMetricsAndBootstrap)->Unit(benchmark::kMillisecond);

}  // namespace
