// Speed of runs: the rsi2_pullback example and a 30-day moving-average rule on the sample store end
// to end (folder written), and the simulation core (evaluation and day loop) on a simple rule over
// 1,000 securities x 25 years, in security-bars per second. Each reports the peak memory against
// the bytes of the bars it reads.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/resource.h>

#include "core/io/Files.h"
#include "engine/data/DataService.h"
#include "engine/data/OpenStore.h"
#include "engine/data/StoreWriter.h"
#include "engine/lang/Checker.h"
#include "engine/lang/Plan.h"
#include "engine/sim/RunJob.h"

namespace fs = std::filesystem;
using namespace qm;
using namespace qm::engine;

namespace {

// Bytes per bar in the store: a day, five price and volume columns.
constexpr double kBarBytes = 4 + 5 * 8;

// Resets the process's peak resident size (Linux), so that what the store generators used
// before doesn't count.
void resetPeak() {
    if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", f);
        std::fclose(f);
    }
}

// The peak resident size since the last reset, in bytes.
double peakBytes() {
    double kb = 0;
    if (FILE* f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, f))
            if (std::strncmp(line, "VmHWM:", 6) == 0) kb = std::atof(line + 6);
        std::fclose(f);
    }
    if (kb == 0) {
        rusage u{};
        getrusage(RUSAGE_SELF, &u);
        kb = static_cast<double>(u.ru_maxrss);
    }
    return kb * 1024.0;
}

const fs::path& sampleStore() {
    static const fs::path d = [] {
        fs::path p = fs::temp_directory_path() / "qlm-bench-sim-sample";
        fs::remove_all(p);
        data::synthData(p.string(), core::SynthPreset::sample);
        return p;
    }();
    return d;
}

const fs::path& wideStore() {
    static const fs::path d = [] {
        fs::path p = fs::temp_directory_path() / "qlm-bench-sim-1000x25";
        // A store left by an earlier run of the benchmark is the same data.
        try {
            if (data::Store::open(p)->size() == 1000) return p;
        } catch (const std::exception&) {
        }
        fs::remove_all(p);
        data::MarketData md;
        const data::DayNumber first = data::dayNumber(core::Day{2000, 1, 3});
        const int days = 25 * 252;
        uint64_t x = 88172645463325252ull;
        for (int id = 1; id <= 1000; ++id) {
            data::SecurityData s;
            s.id = id;
            s.name = "Company " + std::to_string(id);
            s.exchange = "NYSE";
            s.tickers.push_back({'W' + std::to_string(id), first, std::nullopt});
            s.reserve(static_cast<size_t>(days));
            int64_t p = 40'000'000;
            for (int k = 0, day = 0; k < days; ++day) {
                if (core::Day::fromDaysSinceEpoch(first + day).weekday() >= 6) continue;
                x ^= x << 13, x ^= x >> 7, x ^= x << 17;
                p = std::max<int64_t>(1'000'000, p + static_cast<int64_t>(x % 1'000'001) - 500'000);
                s.addBar(first + day, p, p + 300'000, p - 300'000, p + 50'000, 200'000);
                ++k;
            }
            md.securities.push_back(std::move(s));
        }
        data::writeStore(md, p);
        return p;
    }();
    return d;
}

void BM_Rsi2PullbackOnSample(benchmark::State& state) {
    auto open = data::OpenStore::open(sampleStore().string(), std::nullopt);
    const std::string script = core::readFile(fs::path(QM_BENCH_SOURCE_DIR) / "resources/examples/rsi2_pullback.qlm");
    const fs::path out = fs::temp_directory_path() / "qlm-bench-sim-run";
    resetPeak();
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(out);
        state.ResumeTiming();
        core::RunParams p;
        p.strategy.source = script;
        p.config = core::RunParams::Config::ofRun({});
        p.outDir = out.string();
        p.threads = 1;
        auto summary = sim::runJob(p, open);
        benchmark::DoNotOptimize(summary);
    }
    state.counters["peak_over_bar_bytes"] = peakBytes() / (static_cast<double>(open->store()->barCount()) * kBarBytes);
}
BENCHMARK(BM_Rsi2PullbackOnSample)->Unit(benchmark::kMillisecond);

// A moving-average rule (above its 30-day average, out below it) on every stock of the sample,
// about 500 over ten years, end to end (folder written): the run set side by side with other tools.
void BM_Sma30OnSample(benchmark::State& state) {
    auto open = data::OpenStore::open(sampleStore().string(), std::nullopt);
    const std::string script =
        "language 1\nstrategy \"SMA 30\" {\n  universe stocks\n  trend sma(close, 30)\n  enter long when close > trend\n"
        "  exit when close < trend\n  size equal weight, max 500 positions\n}\n";
    const fs::path out = fs::temp_directory_path() / "qlm-bench-sim-sma30";
    resetPeak();
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(out);
        state.ResumeTiming();
        core::RunParams p;
        p.strategy.source = script;
        p.config = core::RunParams::Config::ofRun({});
        p.outDir = out.string();
        auto summary = sim::runJob(p, open);
        benchmark::DoNotOptimize(summary);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(open->store()->barCount()));
    state.counters["peak_over_bar_bytes"] = peakBytes() / (static_cast<double>(open->store()->barCount()) * kBarBytes);
}
BENCHMARK(BM_Sma30OnSample)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SimulationCore1000x25y(benchmark::State& state) {
    auto open = data::OpenStore::open(wideStore().string(), std::nullopt);
    const std::string script =
        "language 1\nstrategy \"Trend\" {\n  universe all\n  trend sma(close, 50)\n  enter when close > trend\n"
        "  exit when close < trend\n  rank by roc(close, 20)\n  size equal weight, max 20 positions\n}\n";
    auto analysis = lang::analyse(script);
    auto plan = lang::Plan::compile(analysis, {});
    // The store's bar files are checked on their first read, once per open: part of opening the
    // store, not of the simulation.
    if (open->store()->size() > 0) benchmark::DoNotOptimize(open->store()->bars(0));
    resetPeak();
    sim::SimControl control;
    control.threads = static_cast<int>(state.range(0));
    for (auto _ : state) {
        auto r = sim::simulate(*open, analysis, plan, core::RunSettings{}, control);
        benchmark::DoNotOptimize(r);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(open->store()->barCount()));
    state.counters["peak_over_bar_bytes"] = peakBytes() / (static_cast<double>(open->store()->barCount()) * kBarBytes);
}
// The argument is the number of threads the evaluation may use.
BENCHMARK(BM_SimulationCore1000x25y)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
