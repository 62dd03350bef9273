// Support files: the last 400 lines of a 200 MB log (target: within 50 ms, read from its end) and
// a 20 MB support bundle zipped (target: within 1 s).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "kit/Support/SupportZip.h"

namespace fs = std::filesystem;

namespace {

// The folder's name is fixed and nothing here removes it, so the large files made in it serve
// later runs too.
fs::path benchScratch(const std::string& name) {
    const fs::path p = fs::temp_directory_path() / ("qlm-bench-support-" + name);
    fs::create_directories(p);
    return p;
}

void BM_LogTail(benchmark::State& state) {
    const fs::path dir = benchScratch("tail");
    const fs::path log = dir / "engine-app.log";
    // A log left short by an interrupted run fails the size check and is written again from the
    // start.
    if (!fs::exists(log) || fs::file_size(log) < 200u * 1024 * 1024) {
        std::ofstream out(log, std::ios::binary | std::ios::trunc);
        std::string line = "2026-12-14T21:04:11Z run 1234: evaluating bars of 503 securities, phase simulate 12 of 2516\n";
        // Counts bytes and stops with the first line that reaches 200 MiB, so the finished file
        // passes the size check next time.
        for (size_t written = 0; written < 200u * 1024 * 1024; written += line.size()) out << line;
    }
    for (auto _ : state) benchmark::DoNotOptimize(qm::kit::SupportZip::tail(log, 400));
}
BENCHMARK(BM_LogTail)->Unit(benchmark::kMillisecond);

void BM_ZipBundle(benchmark::State& state) {
    const fs::path dir = benchScratch("zip");
    const fs::path bundle = dir / "Quillmar report rsi2_pullback";
    if (!fs::exists(bundle / "trades.csv")) {
        fs::create_directories(bundle);
        // A fixed seed gives the same sequence of numbers each time, so a bundle made again is a
        // like load.
        std::mt19937 random(7);
        std::ofstream trades(bundle / "trades.csv", std::ios::binary);
        trades << "trade_id,id,dir,entry_date,entry_px,qty,exit_date,exit_px,pnl\n";
        for (size_t n = 1, written = 0; written < 20u * 1024 * 1024; ++n) {
            const std::string row = std::to_string(n) + "," + std::to_string(random() % 500) + ",LONG,2024-03-05," +
                                    std::to_string(random()) + "," + std::to_string(random() % 1000) + ",2024-03-09," +
                                    std::to_string(random()) + "," + std::to_string(int(random()) - (1 << 30)) + "\n";
            // The row is built before it is written so that its length can be counted: the numbers
            // vary in digits, and the loop ends on bytes, not on rows.
            trades << row;
            written += row.size();
        }
        std::ofstream(bundle / "config.json") << "{\"run\":{}}";
    }
    // The archive goes beside the bundle folder, not into it, so it can't become part of its own
    // input. Every iteration writes to the same path.
    for (auto _ : state) qm::kit::SupportZip::zip(bundle, dir / "report.zip");
}
BENCHMARK(BM_ZipBundle)->Unit(benchmark::kMillisecond);

}  // namespace
