// Speed of portfolio runs: two sleeves (rsi2_pullback and ma_trend) on the sample store, 50/50,
// rebalanced every month, end to end with the run folder written; once moving cash only and once
// also selling.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "core/io/Files.h"
#include "engine/data/DataService.h"
#include "engine/data/OpenStore.h"
#include "engine/sim/RunJob.h"

namespace fs = std::filesystem;
using namespace qm;
using namespace qm::engine;

namespace {

const fs::path& sampleStore() {
    static const fs::path d = [] {
        fs::path p = fs::temp_directory_path() / "qlm-bench-portfolio-sample";
        fs::remove_all(p);
        data::synthData(p.string(), core::SynthPreset::sample);
        return p;
    }();
    return d;
}

std::string example(const char* name) {
    return core::readFile(fs::path(QM_BENCH_SOURCE_DIR) / "resources/examples" / name);
}

void BM_MonthlyRebalancedTwoSleeves(benchmark::State& state) {
    auto open = data::OpenStore::open(sampleStore().string(), std::nullopt);
    core::PortfolioRun pf;
    pf.mode = core::PortfolioMode::sleeves;
    for (const char* name : {"rsi2_pullback.qlm", "ma_trend.qlm"}) {
        core::PortfolioRun::Strategy s;
        s.source = example(name);
        s.weight = 500'000;
        pf.strategies.push_back(std::move(s));
    }
    pf.rebalance = core::PortfolioRebalance{core::RebalancePeriod::month(), 0, state.range(0) != 0};
    const fs::path out = fs::temp_directory_path() / "qlm-bench-portfolio-run";
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(out);
        state.ResumeTiming();
        core::RunParams p;
        p.strategy.portfolio = pf;
        p.config = core::RunParams::Config::ofRun({});
        p.outDir = out.string();
        p.threads = 1;
        auto summary = sim::runJob(p, open);
        benchmark::DoNotOptimize(summary);
    }
}
// The argument: 1 when the rebalance also sells.
BENCHMARK(BM_MonthlyRebalancedTwoSleeves)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
