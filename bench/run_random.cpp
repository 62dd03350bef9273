// Speed of the random-entries check: 500 runs of the rsi2_pullback example on the sample store,
// each entering at random at the rule's own entry rate, as "run.random" makes them by default.
// The argument is the number of threads.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "core/io/Files.h"
#include "engine/data/DataService.h"
#include "engine/data/OpenStore.h"
#include "engine/sim/RunJob.h"
#include "engine/study/checks/Checks.h"

namespace fs = std::filesystem;
using namespace qm;
using namespace qm::engine;

namespace {

struct RandomBench {
    std::shared_ptr<const data::OpenStore> open;
    std::string runDir;
};

const RandomBench& randomBench() {
    static const RandomBench b = [] {
        const fs::path root = fs::temp_directory_path() / "qlm-bench-random";
        fs::remove_all(root);
        data::synthData((root / "store").string(), core::SynthPreset::sample);
        RandomBench r;
        r.open = data::OpenStore::open((root / "store").string(), std::nullopt);
        core::RunParams p;
        p.strategy.source = core::readFile(fs::path(QM_BENCH_SOURCE_DIR) / "resources/examples/rsi2_pullback.qlm");
        p.config = core::RunParams::Config::ofRun({});
        p.outDir = (root / "run").string();
        sim::runJob(p, r.open);
        r.runDir = p.outDir;
        return r;
    }();
    return b;
}

void BM_RandomEntries500Rsi2PullbackOnSample(benchmark::State& state) {
    const auto& b = randomBench();
    const auto recipe = study::prepareCheck(study::CheckKind::random, b.runDir, b.open);
    const uint64_t seed = study::defaultCheckSeed(recipe.folder, study::CheckKind::random);
    for (auto _ : state) {
        auto r = study::randomEntries(recipe, study::kRandomRuns, seed, {}, static_cast<int>(state.range(0)));
        benchmark::DoNotOptimize(r);
    }
    state.counters["runs"] = static_cast<double>(study::kRandomRuns);
}
BENCHMARK(BM_RandomEntries500Rsi2PullbackOnSample)->Arg(1)->Arg(2)->Arg(8)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
