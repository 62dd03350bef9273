// Reading a large run folder: 20 years of daily rows, 10,000 trades, 50,000 fills and 50,000
// orders, written with the run folder writer into a temporary folder and read back whole.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <unistd.h>

#include "RunFolderFixture.h"
#include "core/run/RunFolder.h"

using namespace qm::core;
namespace fs = std::filesystem;

namespace {

const fs::path& folder() {
    static const fs::path dir = [] {
        fs::path d = fs::temp_directory_path() / ("qm-bench-run-" + std::to_string(::getpid()));
        fs::remove_all(d);
        qm::bench::makeLargeRun().write(d);
        return d;
    }();
    return dir;
}

void BM_RunFolderRead(benchmark::State& state) {
    const fs::path& dir = folder();
    for (auto _ : state) {
        RunFolder r = RunFolder::read(dir);
        benchmark::DoNotOptimize(r.fills.data());
    }
    state.counters["daily"] = 5040;
    state.counters["trades"] = 10000;
    state.counters["fills"] = 50000;
}
BENCHMARK(BM_RunFolderRead)->Unit(benchmark::kMillisecond);

void BM_RunFolderWrite(benchmark::State& state) {
    const RunFolder run = qm::bench::makeLargeRun();
    const fs::path dir = fs::temp_directory_path() / ("qm-bench-write-" + std::to_string(::getpid()));
    for (auto _ : state) run.write(dir);
    fs::remove_all(dir);
}
BENCHMARK(BM_RunFolderWrite)->Unit(benchmark::kMillisecond);

}  // namespace
