// A 1,000-trial grid search of the rsi2_pullback example on the sample store, against the same
// settings run one after another as ordinary runs would be: each compiled and simulated alone on
// one thread, sharing nothing. The search runs its trials on every core and computes the columns
// that depend on no param once. Compare `search` with `sequential_1000_s`.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <span>
#include <thread>

#include "LargePageHeaps.h"
#include "core/io/Files.h"
#include "engine/data/DataService.h"
#include "engine/data/OpenStore.h"
#include "engine/study/SearchJob.h"
#include "engine/study/StudySubject.h"

namespace fs = std::filesystem;
using namespace qm;
using namespace qm::engine;

namespace {

const fs::path& gridSampleStore() {
    static const fs::path d = [] {
        fs::path p = fs::temp_directory_path() / "qlm-bench-grid-sample";
        fs::remove_all(p);
        data::synthData(p.string(), core::SynthPreset::sample);
        return p;
    }();
    return d;
}

// The example with its params declared over ranges wide enough for 1,000 whole settings.
std::string gridScript() {
    std::string s = core::readFile(fs::path(QM_BENCH_SOURCE_DIR) / "resources/examples/rsi2_pullback.qlm");
    for (auto [from, to] : {std::pair<std::string, std::string>{"entry_level = 10 in 5..30 step 5", "entry_level = 10 in 1..40 step 1"},
                            {"stop_pct = 8 in 4..16 step 2", "stop_pct = 8 in 1..25 step 1"}}) {
        const auto at = s.find(from);
        if (at == std::string::npos) std::abort();
        s.replace(at, from.size(), to);
    }
    return s;
}

// 40 entry levels × 25 stops = 1,000 trials.
core::SearchParams gridParams(const fs::path& out, int64_t threads) {
    core::SearchParams p;
    p.source = gridScript();
    p.space["entry_level"] = core::SearchRange{1, 40, 1};
    p.space["stop_pct"] = core::SearchRange{1, 25, 1};
    p.outDir = out.string();
    p.threads = threads;
    return p;
}

int64_t gridCores() { return std::max<int64_t>(1, static_cast<int64_t>(std::thread::hardware_concurrency())); }

// The example's own ranges with entry levels in steps of 1: 26 entry levels × 7 stops, 182 trials.
core::SearchParams grid182Params(const fs::path& out, int64_t threads) {
    core::SearchParams p;
    p.source = core::readFile(fs::path(QM_BENCH_SOURCE_DIR) / "resources/examples/rsi2_pullback.qlm");
    p.space["entry_level"] = core::SearchRange{5, 30, 1};
    p.space["stop_pct"] = core::SearchRange{4, 16, 2};
    p.outDir = out.string();
    p.threads = threads;
    return p;
}

// The process's own processor time (user and system, seconds), page faults and context switches.
struct Usage {
    double cpu = 0, faults = 0, switches = 0;
};
Usage usage() {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return Usage{static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6,
                 static_cast<double>(u.ru_minflt + u.ru_majflt), static_cast<double>(u.ru_nvcsw + u.ru_nivcsw)};
}

// The whole job: 1,000 trials, the luck statistics and the study folder.
void BM_Rsi2Grid1000Search(benchmark::State& state) {
    auto open = data::OpenStore::open(gridSampleStore().string(), std::nullopt);
    const fs::path out = fs::temp_directory_path() / "qlm-bench-grid-search";
    int64_t trials = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(out);
        state.ResumeTiming();
        auto summary = study::searchJob(gridParams(out, state.range(0)), open);
        trials = summary.trials;
        benchmark::DoNotOptimize(summary);
    }
    state.counters["trials"] = static_cast<double>(trials);
    state.counters["threads"] = static_cast<double>(state.range(0));
    state.counters["cores"] = static_cast<double>(gridCores());
}
BENCHMARK(BM_Rsi2Grid1000Search)->Arg(8)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

// The example's own ranges, entry levels in steps of 1: 26 entry levels × 7 stops = 182 trials,
// on 1, 2, 4 and 8 threads. Compare the two times for the speed-up; `cpu_s` is the process's CPU time, so
// `cpu_s` on 8 threads over `cpu_s` on 1 shows what running side by side costs in extra work. On a
// machine shared with other work the times vary; `page_faults` and `context_switches` (per search,
// the process's own) don't, and show the fresh memory and the waits the threads cost;
// `first_cpu_s` and `first_page_faults` are the first search's own.
void BM_Rsi2Grid182Search(benchmark::State& state) {
    auto open = data::OpenStore::open(gridSampleStore().string(), std::nullopt);
    const fs::path out = fs::temp_directory_path() / "qlm-bench-grid-182";
    int64_t trials = 0;
    Usage used, first;
    int searched = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(out);
        const core::SearchParams p = grid182Params(out, state.range(0));
        const Usage before = usage();
        state.ResumeTiming();
        auto summary = study::searchJob(p, open);
        state.PauseTiming();
        const Usage after = usage();
        if (searched++ == 0) first = Usage{after.cpu - before.cpu, after.faults - before.faults, 0};
        used.cpu += after.cpu - before.cpu;
        used.faults += after.faults - before.faults;
        used.switches += after.switches - before.switches;
        trials = summary.trials;
        benchmark::DoNotOptimize(summary);
        state.ResumeTiming();
    }
    fs::remove_all(out);
    state.counters["trials"] = static_cast<double>(trials);
    state.counters["threads"] = static_cast<double>(state.range(0));
    const double searches = static_cast<double>(state.iterations());
    state.counters["cpu_s"] = used.cpu / searches;
    state.counters["page_faults"] = used.faults / searches;
    state.counters["context_switches"] = used.switches / searches;
    // The first search alone: each of its threads fills its heap with fresh pages, which the
    // later searches find made.
    state.counters["first_cpu_s"] = first.cpu;
    state.counters["first_page_faults"] = first.faults;
}
BENCHMARK(BM_Rsi2Grid182Search)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(3);

double medianOf(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n == 0 ? 0.0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The same search on 1 and on 8 threads in turn, in one process, pair after pair: the machine's
// state (what else the host runs, its caches, its clock) drifts over seconds and moves a search's
// time by a fifth or more, so each pair's two searches, seconds apart, see nearly the same machine,
// where separate benchmarks minutes apart don't. `ratio_*` are the pairs' speed-ups (the one-thread
// search's time over the eight-thread search's), `pairs_at_7_2x` how many reach 7.2×, and
// `extra_cpu_pct` the median of how much more processor time the 8 threads spent on the same trials.
void BM_Rsi2Grid182SearchPairs(benchmark::State& state) {
    auto open = data::OpenStore::open(gridSampleStore().string(), std::nullopt);
    const fs::path out = fs::temp_directory_path() / "qlm-bench-grid-182-pairs";
    const auto pairs = static_cast<int>(state.range(0));
    // One search of each first: each thread's heap fills once with fresh pages, which the later
    // searches find made.
    for (int64_t threads : {1, 8}) {
        fs::remove_all(out);
        benchmark::DoNotOptimize(study::searchJob(grid182Params(out, threads), open));
    }
    std::vector<double> ratios, extra, one, eight;
    for (auto _ : state) {
        for (int k = 0; k < pairs; ++k) {
            double seconds[2], cpu[2];
            for (int i = 0; i < 2; ++i) {
                state.PauseTiming();
                fs::remove_all(out);
                const core::SearchParams p = grid182Params(out, i == 0 ? 1 : 8);
                const Usage before = usage();
                const auto start = std::chrono::steady_clock::now();
                state.ResumeTiming();
                benchmark::DoNotOptimize(study::searchJob(p, open));
                state.PauseTiming();
                seconds[i] = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                cpu[i] = usage().cpu - before.cpu;
                state.ResumeTiming();
            }
            one.push_back(seconds[0]);
            eight.push_back(seconds[1]);
            ratios.push_back(seconds[0] / seconds[1]);
            extra.push_back((cpu[1] / cpu[0] - 1) * 100);
        }
    }
    fs::remove_all(out);
    state.counters["pairs"] = static_cast<double>(ratios.size());
    state.counters["one_thread_s"] = medianOf(one);
    state.counters["eight_threads_s"] = medianOf(eight);
    state.counters["ratio_median"] = medianOf(ratios);
    state.counters["ratio_min"] = ratios.empty() ? 0.0 : *std::min_element(ratios.begin(), ratios.end());
    state.counters["ratio_max"] = ratios.empty() ? 0.0 : *std::max_element(ratios.begin(), ratios.end());
    state.counters["pairs_at_7_2x"] = static_cast<double>(std::count_if(ratios.begin(), ratios.end(), [](double r) { return r >= 7.2; }));
    state.counters["extra_cpu_pct"] = medianOf(extra);
}
BENCHMARK(BM_Rsi2Grid182SearchPairs)->Arg(8)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

// The same search reduced to a few trials on one thread, one search: the argument's entry levels
// from 5 on × 2 stops (4 and 6). Small enough to run under valgrind's cache simulation, which
// measures a trial's working set where the clock can't: the figures of /12 less those of /4 are
// 16 trials' own (`valgrind --tool=cachegrind --cache-sim=yes --LL=4194304,16,64`, the benchmark
// filtered to one of them).
void BM_Rsi2GridFewSearch(benchmark::State& state) {
    auto open = data::OpenStore::open(gridSampleStore().string(), std::nullopt);
    const fs::path out = fs::temp_directory_path() / "qlm-bench-grid-few";
    int64_t trials = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(out);
        core::SearchParams p = grid182Params(out, 1);
        p.space["entry_level"] = core::SearchRange{5, static_cast<double>(4 + state.range(0)), 1};
        p.space["stop_pct"] = core::SearchRange{4, 6, 2};
        state.ResumeTiming();
        auto summary = study::searchJob(p, open);
        trials = summary.trials;
        benchmark::DoNotOptimize(summary);
    }
    fs::remove_all(out);
    state.counters["trials"] = static_cast<double>(trials);
}
BENCHMARK(BM_Rsi2GridFewSearch)->Arg(4)->Arg(12)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

// Ordinary runs one after another: 40 of the grid's settings spread over it, each simulated and
// measured alone on one thread; `sequential_1000_s` is the time 1,000 of them take.
void BM_Rsi2SequentialRuns(benchmark::State& state) {
    auto open = data::OpenStore::open(gridSampleStore().string(), std::nullopt);
    const core::SearchFitness fitness = core::SearchFitness::preset(core::SearchFitness::Preset::sharpe);
    constexpr int kRuns = 40;
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kRuns; ++i) {
            // A fresh subject per run: nothing is shared between runs.
            study::StudySubject subject(gridScript(), open);
            subject.shareColumns(false);
            const std::map<std::string, double> params{{"entry_level", 1.0 + (i * 7) % 40}, {"stop_pct", 1.0 + (i * 3) % 25}};
            auto run = subject.run(params, core::RunSettings{}, fitness, {});
            benchmark::DoNotOptimize(run);
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["sequential_1000_s"] = seconds / static_cast<double>(state.iterations()) / kRuns * 1000.0;
}
BENCHMARK(BM_Rsi2SequentialRuns)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

// The average correlation a search's luck record gives: 64 sampled trials' daily returns over ten
// years (2,016 pairs), on 1 and 4 threads as the search's statistics run it.
void BM_SampledTrialCorrelation(benchmark::State& state) {
    constexpr size_t kTrials = 64, kDays = 2515;
    std::vector<std::vector<double>> returns(kTrials, std::vector<double>(kDays));
    uint64_t x = 0x9e3779b97f4a7c15ull;
    for (size_t t = 0; t < kTrials; ++t)
        for (double& r : returns[t]) {
            x ^= x << 13, x ^= x >> 7, x ^= x << 17;
            r = static_cast<double>(x % 40001) / 2e6 - 0.01;
        }
    const std::vector<std::span<const double>> rows(returns.begin(), returns.end());
    for (auto _ : state) benchmark::DoNotOptimize(study::averagePairCorrelation(rows, state.range(0)));
}
BENCHMARK(BM_SampledTrialCorrelation)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
