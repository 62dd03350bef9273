// The search machinery around the trials: picking settings, batching them over threads and
// consuming the results, measured with evaluators that cost nothing (overhead per trial) or a
// fixed amount of work (how the batches spread over threads); and the tries log with a large search.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>

#include "engine/study/SearchRunner.h"
#include "engine/study/TriesLog.h"

using namespace qm::engine::study;

namespace {

// Names the params by single letters from "a" on and gives each the whole numbers 0 to `hi`, so a
// grid over the plan has (hi + 1)^dims settings: two dims with `hi` 99 make 100 × 100 = 10,000.
// More than 26 dims would run past the letters.
SearchPlan benchPlan(size_t dims, double hi, qm::core::SearchMethod method) {
    SearchPlan::Input in;
    in.method = method;
    for (size_t d = 0; d < dims; ++d) {
        qm::core::ParamInfo p;
        p.name = std::string(1, static_cast<char>('a' + d));
        p.lo = 0;
        p.hi = hi;
        p.step = 1;
        in.declared.push_back(p);
        // The searched range equals the declared one and is keyed by the same name, which ties the
        // two together.
        in.space[p.name] = {0, hi, 1};
    }
    return SearchPlan::make(in);
}

// Fitness is minus the squared distance from 17 in every dimension, so the best value is 0, where
// all values are 17. The setting (20, 13) gives -(9 + 16) = -25. It costs next to nothing, which
// leaves the search's own work as the time measured.
TrialResult benchBowl(const TrialSetting& s) {
    double d2 = 0;
    for (double v : s.values) d2 += (v - 17) * (v - 17);
    TrialResult r;
    r.fitness = -d2;
    return r;
}

void BM_GridOverheadPerTrial(benchmark::State& state) {
    SearchPlan plan = benchPlan(2, 99, qm::core::SearchMethod::grid());  // 10,000 trials
    SearchRunOptions o;
    o.threads = 1;
    for (auto _ : state) benchmark::DoNotOptimize(runSearch(plan, benchBowl, o));
    // The 10000 is written out by hand and has to follow the plan's size: change the dims or `hi`
    // above and this must change too.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 10000);
}
BENCHMARK(BM_GridOverheadPerTrial)->Unit(benchmark::kMillisecond);

void BM_AdaptiveOverhead(benchmark::State& state) {
    const bool cmaes = state.range(0) == 1;
    // Argument 1 picks cmaes and 0 genetic, both made with the same two numbers. Four dims of 100
    // values are 100 million settings, far beyond what a grid could walk here.
    SearchPlan plan = benchPlan(4, 99, cmaes ? qm::core::SearchMethod::cmaes(2000, 1) : qm::core::SearchMethod::genetic(2000, 1));
    SearchRunOptions o;
    o.threads = 1;
    int64_t trials = 0;
    for (auto _ : state) trials = static_cast<int64_t>(runSearch(plan, benchBowl, o).trials.size());
    state.SetLabel(cmaes ? "cmaes" : "genetic");
    state.counters["trials"] = static_cast<double>(trials);
}
BENCHMARK(BM_AdaptiveOverhead)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// 400 trials of about 0.5 ms of work each, on 1, 2 and 4 threads: the speed-up the batches allow.
void BM_GridOnThreads(benchmark::State& state) {
    // Values 0 to 19 in two dims: 20 × 20 = 400 trials.
    SearchPlan plan = benchPlan(2, 19, qm::core::SearchMethod::grid());
    SearchRunOptions o;
    o.threads = state.range(0);
    auto work = [](const TrialSetting& s) {
        // The work lasts until a moment on the clock, so a thread that waits for a core still uses
        // up its 0.5 ms. The trials' work alone takes 200 ms on one thread and 50 ms at best on
        // four.
        auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(500);
        double x = s.values[0];
        while (std::chrono::steady_clock::now() < until) x = std::sin(x) + 1;
        TrialResult r;
        // Returning `x` keeps the sine loop's result in use, so it can't be dropped as dead work.
        r.fitness = x;
        return r;
    };
    for (auto _ : state) benchmark::DoNotOptimize(runSearch(plan, work, o));
}
// Real time is what counts here: the processor time of the benchmark's own thread would miss work
// done on others.
BENCHMARK(BM_GridOnThreads)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Recording a 10,000-trial search in a log that already holds 10,000 tries, and showing it.
void BM_TriesOfALargeSearch(benchmark::State& state) {
    std::random_device rd;
    auto dir = std::filesystem::temp_directory_path() / ("qlm-bench-tries-" + std::to_string(rd()));
    // Writes one study folder of 10,000 trials and returns its path. The offset moves only `a`, so
    // "s1" has 0 to 99 and "s2" 1000 to 1099, and the two share no setting: row 1234 of "s2" has a
    // = 12 + 1000 = 1012 and b = 34. The streams close by the time it returns, so the files are
    // complete before the log reads them.
    auto study = [&](const std::string& name, int offset) {
        auto f = dir / name;
        std::filesystem::create_directories(f);
        std::ofstream(f / "manifest.json") << R"({"data_fingerprint":"f","script_hash":"s"})";
        std::ofstream(f / "search.json") << R"({"space":[{"name":"a"},{"name":"b"}],"fixed":{}})";
        std::ofstream csv(f / "trials.csv");
        csv << "trial,a,b,fitness,cagr,max_drawdown,sharpe,sortino,mar,upi,trades,exposure,wiped_out\n";
        for (int i = 0; i < 10000; ++i) csv << i << "," << i / 100 + offset << "," << i % 100 << ",1,0.1,-0.2,0.7,1,1,1,12,0.5,0\n";
        return f.string();
    };
    const std::string first = study("s1", 0), second = study("s2", 1000);
    for (auto _ : state) {
        // Each iteration starts without a log; otherwise the first add would find the tries of the
        // iteration before.
        std::filesystem::remove(dir / "tries.jsonl");
        TriesLog log(dir / "tries.jsonl");
        auto head = log.add("a.qlm", "D", {first}, false, std::nullopt).head;
        // The head the first add returned goes into the second, and the second's goes into the
        // show, so the order of the three calls matters.
        head = log.add("a.qlm", "D", {second}, false, head).head;
        benchmark::DoNotOptimize(log.show("a.qlm", "D", head));
    }
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_TriesOfALargeSearch)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
