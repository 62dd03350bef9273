// Speed of the open store: opening a 500-security, 20-year store, one security's bars over 20
// years, and "data.find" over 10,000 securities.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "engine/data/OpenStore.h"
#include "engine/data/Queries.h"
#include "engine/data/StoreWriter.h"

namespace fs = std::filesystem;
using namespace qm::engine::data;

namespace {

// `days` is the number of bars per security, not a span of the calendar. Any folder of the same
// name in the temporary folder is deleted first, so each store needs a name of its own.
fs::path makeStore(const std::string& name, int securities, int days) {
    fs::path d = fs::temp_directory_path() / name;
    fs::remove_all(d);
    MarketData data;
    const DayNumber first = dayNumber(qm::core::Day{2004, 1, 2});
    for (int id = 1; id <= securities; ++id) {
        SecurityData s;
        s.id = id;
        s.name = "Company " + std::to_string(id) + " Holdings";
        s.exchange = "NYSE";
        s.tickers.push_back({'T' + std::to_string(id), first, std::nullopt});
        s.reserve(static_cast<size_t>(days));
        int64_t p = 50'000'000 + id * 10'000;
        // `k` counts bars and `day` calendar days; a weekend moves only `day`. From Friday 2
        // January 2004, bar 0 is day 0, days 1 and 2 are skipped, and bar 1 is day 3, the Monday.
        for (int k = 0, day = 0; k < days; ++day) {
            if (qm::core::Day::fromDaysSinceEpoch(first + day).weekday() >= 6) continue;
            // A repeatable step between -100,000 and 100,000: for k = 0 and id = 1 the remainder
            // is 677, so the step is -32,300. 7919 shares no factor with 2001, so 2,001 bars in a
            // row meet each remainder once and their steps cancel out, which keeps the price from
            // drifting off. The products are plain ints: id 10,000 gives 1,047,290,000, and ids
            // above about 20,000 would overflow.
            p += ((k * 7919 + id * 104729) % 2001 - 1000) * 100;
            s.addBar(first + day, p, p + 500'000, p - 500'000, p + 100'000, 100000 + k);
            ++k;
        }
        if (id % 7 == 0) {
            Action a;
            // Takes the date of an existing bar, so this has to come after the bars are added.
            a.date = s.date[static_cast<size_t>(days / 2)];
            a.kind = ActionKind::dividend;
            a.amount = 250'000;
            s.actions.push_back(a);
        }
        data.securities.push_back(std::move(s));
    }
    writeStore(data, d);
    return d;
}

// Shared by two benchmarks and built by whichever runs first, outside its timed loop.
const fs::path& store500() {
    static const fs::path d = makeStore("qlm-bench-store-500", 500, 5040);
    return d;
}
const fs::path& store10k() {
    static const fs::path d = makeStore("qlm-bench-store-10k", 10000, 60);
    return d;
}

void BM_OpenStore500x20y(benchmark::State& state) {
    const std::string path = store500().string();
    for (auto _ : state) {
        auto open = OpenStore::open(path, std::nullopt);
        benchmark::DoNotOptimize(open->info().dates);
    }
}

void BM_Bars20Years(benchmark::State& state) {
    auto open = OpenStore::open(store500().string(), std::nullopt);
    for (auto _ : state) {
        // No date bounds, so all 5,040 bars are asked for. Security 250 is not a multiple of 7 and
        // so has no dividend.
        auto bars = barsOf(*open, qm::core::SecurityID{250}, std::nullopt, std::nullopt);
        benchmark::DoNotOptimize(bars.close.data());
    }
}

void BM_Find10k(benchmark::State& state) {
    auto open = OpenStore::open(store10k().string(), std::nullopt);
    for (auto _ : state) {
        // Of the 10,000 tickers, 111 begin with "T99": T99 itself, T990 to T999 and T9900 to
        // T9999.
        auto found = findSecurities(*open, "T99", 40);
        benchmark::DoNotOptimize(found.results.data());
    }
}

}  // namespace

BENCHMARK(BM_OpenStore500x20y)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Bars20Years)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Find10k)->Unit(benchmark::kMicrosecond);
