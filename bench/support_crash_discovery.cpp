// Crash discovery at start: the home's "Logs" with 20 engine logs of 2 MB each (one per project
// window's engine over a few weeks) and the application's own log, all modified after the last
// offer, so each is searched whole; the newest holds a panic at its end. Target: within 100 ms.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "kit/App/CrashOffer.h"

namespace fs = std::filesystem;

namespace {

fs::path crashLogs() {
    const fs::path logs = fs::temp_directory_path() / "qlm-bench-crash-discovery" / "Logs";
    if (fs::exists(logs / "app.log")) return logs;
    fs::create_directories(logs);
    const std::string line = "2026-12-14T21:04:11Z run 1234: evaluating bars of 503 securities, phase simulate 12 of 2516\n";
    std::string block;
    while (block.size() < 2u * 1024 * 1024) block += line;
    for (int i = 0; i < 20; ++i) {
        std::ofstream out(logs / ("engine-Project" + std::to_string(i) + "-0a1b2c3d.log"), std::ios::binary);
        out << block;
        if (i == 19) out << "thread 'worker-3' panicked at engine/sim/Fill.cpp:40:9: index out of bounds\n";
    }
    std::ofstream(logs / "app.log", std::ios::binary) << block;
    return logs;
}

void BM_CrashDiscovery(benchmark::State& state) {
    const fs::path logs = crashLogs();
    // An offer long ago: every log counts as new.
    const auto since = std::chrono::system_clock::time_point(std::chrono::hours(24));
    for (auto _ : state) {
        auto found = qm::kit::CrashOffer::latest(logs, since);
        if (!found || found->files.size() != 1) state.SkipWithError("the panic was not found");
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_CrashDiscovery)->Unit(benchmark::kMillisecond);

}  // namespace
