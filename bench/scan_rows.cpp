// Sorting a year of Every Member scan rows (114,078 rows) by a number column and by a text column,
// whole rows and as the scan table takes them (positions), once per change of its content or sort keys.
#include <benchmark/benchmark.h>

#include <random>

#include "kit/Model/ScanState.h"

namespace {

using Cell = qm::kit::ScanTable::Cell;

qm::kit::ScanTable yearOfEveryMember() {
    qm::kit::ScanTable t;
    using Source = qm::core::ScanColumnSource;
    t.columns = {{"id", Source::security, std::nullopt}, {"name", Source::security, std::nullopt},
                 {"rsi2", Source::binding, std::nullopt}, {"passes", Source::condition, std::string("Bool")}};
    std::mt19937 random(7);
    std::uniform_real_distribution<double> rsi(0, 100);
    const char* words[] = {"Ember", "Delta", "Cedar", "Zenith", "Granite", "Meridian", "Summit", "Foxglove", "Atlas"};
    const char* kinds[] = {"Partners Corp.", "Capital Inc.", "Labs Inc.", "Technologies Inc.", "Brands Inc."};
    for (int64_t i = 0; i < 114'078; ++i) {
        const int member = static_cast<int>(i % 451);
        std::string name = std::string(words[member % 9]) + " " + kinds[(member / 9) % 5] + " " + std::to_string(member);
        const double value = rsi(random);
        t.append({Cell::ofNumber(member), Cell::ofText(std::move(name)), Cell::ofNumber(value), Cell::ofTruth(value < 10)});
    }
    return t;
}

void sortBy(benchmark::State& s, int column) {
    qm::kit::ScanState state;
    state.finished(qm::core::ScanResult{}, yearOfEveryMember());
    state.setSortOrder({{column, true}});
    for (auto _ : s) benchmark::DoNotOptimize(state.rows());
}

// The order alone, as the table takes it: positions sorted again in the other direction, the
// column's keys already worked out by the first sort.
void orderBy(benchmark::State& s, int column) {
    qm::kit::ScanState state;
    state.finished(qm::core::ScanResult{}, yearOfEveryMember());
    state.setSortOrder({{column, true}});
    benchmark::DoNotOptimize(state.order());
    bool forward = false;
    for (auto _ : s) {
        state.setSortOrder({{column, forward}});
        benchmark::DoNotOptimize(state.order());
        forward = !forward;
    }
}

void BM_ScanRowsSortedByNumber(benchmark::State& s) { sortBy(s, 2); }
void BM_ScanOrderByNumber(benchmark::State& s) { orderBy(s, 2); }
void BM_ScanOrderByText(benchmark::State& s) { orderBy(s, 1); }
void BM_ScanRowsSortedByText(benchmark::State& s) { sortBy(s, 1); }

}  // namespace

BENCHMARK(BM_ScanRowsSortedByNumber)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanRowsSortedByText)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_ScanOrderByNumber)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanOrderByText)->Unit(benchmark::kMillisecond);
