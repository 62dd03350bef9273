// Analysing a large finished run: 20 years of daily rows with a benchmark, 10,000 trades and
// 50,000 fills, in memory ("run.analyze" without a store), and comparing it with itself.
#include <benchmark/benchmark.h>

#include "RunFolderFixture.h"
#include "core/run/RunFolder.h"
#include "engine/study/Breakdown.h"
#include "engine/study/Compare.h"

using namespace qm::core;

namespace {

const RunFolder& bigRun() {
    static const RunFolder run = qm::bench::makeLargeRun();
    return run;
}

void BM_RunAnalyze(benchmark::State& state) {
    const RunFolder& run = bigRun();
    for (auto _ : state) {
        auto b = qm::engine::study::analyzeRun(run);
        benchmark::DoNotOptimize(b.trades.closedTrades);
    }
    state.counters["trades"] = 10000;
    state.counters["days"] = 5040;
}
BENCHMARK(BM_RunAnalyze)->Unit(benchmark::kMillisecond);

void BM_RunCompare(benchmark::State& state) {
    const RunFolder& run = bigRun();
    for (auto _ : state) {
        auto c = qm::engine::study::compareRuns(run, run);
        benchmark::DoNotOptimize(c.trades.both.trades);
    }
}
BENCHMARK(BM_RunCompare)->Unit(benchmark::kMillisecond);

}  // namespace
