// Reading a scan's output as the scan pane does once the engine has answered: a last day over the
// sample's ~450 members read, typed and sorted by score; a year with Every Member (114,078 rows,
// about 19 MB) read; and the largest output a scan may write, a million rows (read off the GUI
// thread). Targets: 100 ms, 400 ms and 3 s.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>

#include "ScanBenchFixture.h"
#include "kit/Model/ScanState.h"

namespace {

namespace fs = std::filesystem;
using qm::bench::scanColumns;
using qm::bench::scanFile;

void BM_ScanLastDayShown(benchmark::State& s) {
    const fs::path file = scanFile(451, 451, "qm-bench-scan-day.csv");
    for (auto _ : s) {
        qm::kit::ScanState state;
        state.finished(qm::core::ScanResult{}, qm::kit::ScanTable::read(file, scanColumns()));
        state.setSortOrder({{11, true}});
        benchmark::DoNotOptimize(state.rows());
    }
}

void readWhole(benchmark::State& s, int64_t rows, const char* name) {
    const fs::path file = scanFile(rows, 451, name);
    s.counters["MB"] = double(fs::file_size(file)) / 1e6;
    for (auto _ : s) benchmark::DoNotOptimize(qm::kit::ScanTable::read(file, scanColumns()));
}

void BM_ScanYearOfEveryMemberRead(benchmark::State& s) { readWhole(s, 114'078, "qm-bench-scan-year.csv"); }

// The same year's text already in memory, typed into rows; each table is let go outside the timing.
void BM_ScanYearOfEveryMemberParsed(benchmark::State& s) {
    const std::string text = qm::core::readFile(scanFile(114'078, 451, "qm-bench-scan-year.csv"));
    for (auto _ : s) {
        auto table = qm::kit::ScanTable::parse(text, "year.csv", scanColumns());
        s.PauseTiming();
        table = {};
        s.ResumeTiming();
    }
}
void BM_ScanMillionRowsRead(benchmark::State& s) { readWhole(s, qm::kit::ScanTable::maxRows, "qm-bench-scan-million.csv"); }

}  // namespace

BENCHMARK(BM_ScanLastDayShown)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanYearOfEveryMemberRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanYearOfEveryMemberParsed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanMillionRowsRead)->Unit(benchmark::kMillisecond)->Iterations(2);
