// Speed of bringing per-symbol price files into a store: "data.convert" of 2,000 files of 20
// years of daily bars into an import folder, then "data.import" of that folder into a store, end
// to end (files read, folder written, folder read, store written). Reported in bars per second of
// the two steps together, and each step's seconds; with the CPU time of all the process's threads,
// the page faults the steps took and the fresh memory each took, which a machine busy with other
// work changes less than the clock.
//
// The source files are generated once into the temporary folder and kept there between runs
// (about 500 MB); the converted folder and the store are made afresh on every iteration.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/values/Day.h"
#include "LargePageHeaps.h"
#include "engine/data/Convert.h"
#include "engine/data/DataService.h"

namespace fs = std::filesystem;
using namespace qm::engine::data;

namespace {

constexpr int kSecurities = 2000;
constexpr int kYears = 20;
// Bumped whenever the generated files change, so that an old copy is made again.
constexpr const char* kFixtureVersion = "per-symbol-2000x20y-v1";

// One file per ticker: Date,Open,High,Low,Close,Volume with cents, weekdays from 2004-01-05.
void writeTickerFile(const fs::path& path, int index) {
    std::mt19937_64 rng(static_cast<uint64_t>(index) + 1);
    std::normal_distribution<double> step(0.0003, 0.018);
    std::uniform_real_distribution<double> spread(0.0, 0.012);
    std::string text = "Date,Open,High,Low,Close,Volume\n";
    const qm::core::Day first{2004, 1, 5};
    const int32_t start = dayNumber(first);
    const int32_t end = dayNumber(qm::core::Day{2004 + kYears, 1, 5});
    double price = 10.0 + index % 190;
    text.reserve(static_cast<size_t>(end - start) * 48);
    char line[128];
    for (int32_t d = start; d < end; ++d) {
        const qm::core::Day day = dayOf(d);
        if (day.weekday() >= 6) continue;
        const double open = price;
        const double close = std::max(0.05, price * std::exp(step(rng)));
        const double high = std::max(open, close) * (1.0 + spread(rng));
        const double low = std::max(0.01, std::min(open, close) * (1.0 - spread(rng)));
        const long volume = 10000 + static_cast<long>(rng() % 5'000'000);
        const int n = std::snprintf(line, sizeof line, "%s,%.2f,%.2f,%.2f,%.2f,%ld\n", day.iso().c_str(), open,
                                    std::ceil(high * 100) / 100, std::floor(low * 100) / 100, close, volume);
        text.append(line, static_cast<size_t>(n));
        price = close;
    }
    std::ofstream(path, std::ios::binary) << text;
}

const fs::path& sourceFolder() {
    static const fs::path dir = [] {
        const fs::path root = fs::temp_directory_path() / "qlm-bench-convert-import";
        const fs::path src = root / "src";
        const fs::path marker = root / "complete";
        {
            std::ifstream in(marker);
            std::string version;
            if (in && std::getline(in, version) && version == kFixtureVersion) return src;
        }
        fs::remove_all(root);
        fs::create_directories(src);
        std::atomic<int> next{0};
        std::vector<std::thread> workers;
        const unsigned cores = std::max(1u, std::min(8u, std::thread::hardware_concurrency()));
        for (unsigned w = 0; w < cores; ++w)
            workers.emplace_back([&] {
                for (int i = next++; i < kSecurities; i = next++) {
                    char name[32];
                    std::snprintf(name, sizeof name, "T%04d.csv", i);
                    writeTickerFile(src / name, i);
                }
            });
        for (auto& w : workers) w.join();
        std::ofstream(marker) << kFixtureVersion << "\n";
        return src;
    }();
    return dir;
}

// The process's CPU time so far, all its threads, its page faults that needed no read from a disk
// (a fresh page, or one of a cached file), and its memory that is its own (not a file's), in MB.
// The allocator keeps freed memory, so the last only grows: by the fresh memory a step took,
// which the system clears first (on a virtual machine that took the memory back, slowly).
struct Usage {
    double cpuSeconds = 0;
    long faults = 0;
    double ownMegabytes = 0;
    static Usage now() {
        rusage u{};
        getrusage(RUSAGE_SELF, &u);
        auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6; };
        double own = 0;
        std::ifstream status("/proc/self/status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind("RssAnon:", 0) == 0) own = std::atof(line.c_str() + 8) / 1024.0;
        return {seconds(u.ru_utime) + seconds(u.ru_stime), u.ru_minflt, own};
    }
};

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_ConvertAndImport2000x20y(benchmark::State& state) {
    const fs::path& src = sourceFolder();
    const fs::path work = fs::temp_directory_path() / "qlm-bench-convert-import" / "work";
    int64_t bars = 0;
    double convertSeconds = 0, importSeconds = 0, cpuSeconds = 0, freshConvert = 0, freshImport = 0;
    long faults = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(work);
        fs::create_directories(work);
        state.ResumeTiming();
        qm::core::ConvertParams p;
        p.src = src.string();
        p.out = (work / "converted").string();
        p.kind = "ohlcv";
        const Usage before = Usage::now();
        const auto t0 = std::chrono::steady_clock::now();
        const auto report = convertData(p);
        const auto t1 = std::chrono::steady_clock::now();
        const Usage between = Usage::now();
        const auto result = importData(p.out, (work / "store").string(), false);
        convertSeconds += std::chrono::duration<double>(t1 - t0).count();
        importSeconds += secondsSince(t1);
        const Usage after = Usage::now();
        cpuSeconds += after.cpuSeconds - before.cpuSeconds;
        faults += after.faults - before.faults;
        freshConvert += between.ownMegabytes - before.ownMegabytes;
        freshImport += after.ownMegabytes - between.ownMegabytes;
        bars = result.report.bars;
        benchmark::DoNotOptimize(report.bars);
    }
    fs::remove_all(work);
    const double n = static_cast<double>(state.iterations());
    state.counters["bars"] = static_cast<double>(bars);
    state.counters["convert_s"] = convertSeconds / n;
    state.counters["import_s"] = importSeconds / n;
    state.counters["cpu_s"] = cpuSeconds / n;
    state.counters["page_faults"] = static_cast<double>(faults) / n;
    // Fresh memory each step took, in MB: the conversion holds only a few files at a time, and the
    // import takes its columns afresh unless an earlier step left as much freed.
    state.counters["fresh_mb_convert"] = freshConvert / n;
    state.counters["fresh_mb_import"] = freshImport / n;
    state.counters["bars_per_second"] = static_cast<double>(bars) * n / (convertSeconds + importSeconds);
}

}  // namespace

BENCHMARK(BM_ConvertAndImport2000x20y)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
