// Speed of the script evaluations that need no day loop, on the sample store (about 500
// securities over 10 years): a strategy's signals folder worked out, and a one-day scan.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "engine/data/DataService.h"
#include "engine/data/OpenStore.h"
#include "engine/sim/Signals.h"
#include "engine/study/Scan.h"

namespace fs = std::filesystem;

namespace {

// The first call builds the store and a function-local static keeps it, so the data is generated
// once per process and both benchmarks read the same open store. Each caller holds its own
// shared_ptr to it while it runs.
std::shared_ptr<const qm::engine::data::OpenStore> sampleStore() {
    static std::shared_ptr<const qm::engine::data::OpenStore> open = [] {
        fs::path d = fs::temp_directory_path() / "qlm-bench-signals-sample";
        // A folder left by an earlier process is cleared first, so that the store opened below
        // comes from the synthData call that follows.
        fs::remove_all(d);
        qm::engine::data::synthData(d.string(), qm::core::SynthPreset::sample);
        return qm::engine::data::OpenStore::open(d.string(), std::nullopt);
    }();
    return open;
}

// The rsi2_pullback example.
const char* kRsi2 =
    "strategy \"RSI(2) pullback\" {\n"
    "  universe   stocks\n"
    "  filter     close > $5 and adv(20) > $2000000\n"
    "  trend      sma(close, 200)\n"
    "  rsi2       rsi(close, 2)\n"
    "  enter long when close > trend and rsi2 < entry_level\n"
    "  rank by    -rsi2\n"
    "  size       equal weight, max 10 positions\n"
    "  exit when  rsi2 > 70 or close > sma(close, 5)\n"
    "  max bars   10\n"
    "  stop       stop_pct%\n"
    "  fill       next_open\n"
    "  param      entry_level = 10 in 5..30 step 5\n"
    "  param      stop_pct = 8 in 4..16 step 2\n"
    "}\n";

// The store is opened and the script text copied before the loop, so the time covers
// computeSignals alone, even when this is the first benchmark to need the store.
void BM_SignalsRsi2Sample(benchmark::State& state) {
    auto open = sampleStore();
    const std::string text = kRsi2;
    for (auto _ : state) {
        auto out = qm::engine::sim::computeSignals(*open, text, {});
        benchmark::DoNotOptimize(out.counts.entriesLong);
    }
}
BENCHMARK(BM_SignalsRsi2Sample)->Unit(benchmark::kMillisecond);

void BM_ScanLastDaySample(benchmark::State& state) {
    auto open = sampleStore();
    // One set of parameters serves every iteration, so each scan gets the same script and the same
    // output path.
    qm::core::ScanParams p;
    p.source = kRsi2;
    p.every = true;
    p.out = (fs::temp_directory_path() / "qlm-bench-scan.csv").string();
    for (auto _ : state) {
        auto r = qm::engine::study::runScan(*open, p);
        benchmark::DoNotOptimize(r.rows);
    }
}
BENCHMARK(BM_ScanLastDaySample)->Unit(benchmark::kMillisecond);

}  // namespace
