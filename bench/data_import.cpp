// Speed of reading an import-format folder: bars per second of "bars.csv" (on every core).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "engine/data/ImportFolder.h"

namespace fs = std::filesystem;
using namespace qm::engine::data;

namespace {

// 500 securities × 5,000 days: 2.5 million bars.
const fs::path& folder() {
    // Built once per process, on the first call, which the benchmark makes before its timed loop.
    static const fs::path dir = [] {
        fs::path d = fs::temp_directory_path() / "qlm-bench-data-import";
        fs::remove_all(d);
        fs::create_directories(d);
        // The four streams are locals of this lambda, so they are flushed and closed when it
        // returns, before anyone reads the folder.
        std::ofstream sec(d / "securities.csv"), tick(d / "tickers.csv"), act(d / "actions.csv"), bars(d / "bars.csv");
        sec << "id,name,kind,exchange\n";
        tick << "id,ticker,from\n";
        act << "id,date,kind,num,den,amount\n";
        bars << "id,date,open,high,low,close,volume\n";
        std::mt19937_64 rng(1);
        std::normal_distribution<double> n(0, 0.015);
        for (int id = 1; id <= 500; ++id) {
            sec << id << ",Company " << id << ",STOCK,NYSE\n";
            tick << id << ",T" << id << ",2000-01-03\n";
            double p = 50;
            for (int k = 0; k < 5000; ++k) {
                // Counts calendar days, weekends included, so 5,000 bars end 4,999 days after the
                // first.
                qm::core::Day day = dayOf(dayNumber(qm::core::Day{2000, 1, 3}) + k);
                // The exponential keeps the price above zero whatever the random step; each close
                // becomes the next bar's open.
                double c = p * std::exp(n(rng));
                char line[160];
                std::snprintf(line, sizeof line, "%d,%s,%.2f,%.2f,%.2f,%.2f,%d\n", id, day.iso().c_str(), p,
                              std::max(p, c) * 1.01, std::min(p, c) * 0.99, c, 100000 + k);
                bars << line;
                p = c;
            }
        }
        return d;
    }();
    return dir;
}

void BM_ImportFolderRead(benchmark::State& state) {
    const fs::path& d = folder();
    int64_t bars = 0;
    for (auto _ : state) {
        ImportRead r = readImportFolder(d, false);
        bars = r.report.bars;
        benchmark::DoNotOptimize(r.data.securities.data());
    }
    state.counters["bars"] = static_cast<double>(bars);
    // kIsRate divides the total by the elapsed time, which UseRealTime makes the wall clock: work
    // on other threads would be missing from the main thread's CPU time. Reads of 2.5 million bars
    // that took 0.5 s each would show 5 million.
    state.counters["bars_per_second"] =
        benchmark::Counter(static_cast<double>(bars) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(BM_ImportFolderRead)->Unit(benchmark::kMillisecond)->UseRealTime();
