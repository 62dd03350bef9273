// A year of an active live account: the 20,000 lines of its "input_fills.csv" read into fill
// numbers by day, security and side (part of the page's load, off the GUI thread), and gathering
// the fills behind 20,000 selected match rows; the portfolio editor's atomic save at 8 strategies.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "kit/Model/PortfolioEdits.h"
#include "kit/Model/PortfolioFile.h"
#include "kit/Results/LiveLoaded.h"

using namespace qm;

namespace {

constexpr int kFills = 20'000;

core::Day benchDay(int i) { return core::Day::fromDaysSinceEpoch(core::Day{2024, 1, 2}.daysSinceEpoch() + i / 80); }

const std::string& inputFillsText() {
    static const std::string text = [] {
        std::string t = "seq,date,id,side,qty,price,commission\n";
        for (int i = 0; i < kFills; ++i)
            t += std::to_string(i + 1) + "," + benchDay(i).iso() + "," + std::to_string(i % 300) + "," +
                 (i % 2 ? "BUY" : "SELL") + ",100,12.5,1\n";
        return t;
    }();
    return text;
}

void BM_InputFills(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(kit::LiveLoaded::inputFills(inputFillsText()));
}
BENCHMARK(BM_InputFills)->Unit(benchmark::kMillisecond);

void BM_FillNumbersOfEveryRow(benchmark::State& state) {
    kit::LiveLoaded loaded;
    loaded.fillSeqs = kit::LiveLoaded::inputFills(inputFillsText());
    std::vector<core::MatchRow> rows(kFills);
    for (int i = 0; i < kFills; ++i) {
        rows[size_t(i)].day = benchDay(i);
        rows[size_t(i)].security = core::SecurityID{i % 300};
        rows[size_t(i)].buySide = i % 2;
    }
    std::vector<const core::MatchRow*> selected;
    for (const auto& r : rows) selected.push_back(&r);
    for (auto _ : state) benchmark::DoNotOptimize(loaded.fillNumbers(selected));
}
BENCHMARK(BM_FillNumbersOfEveryRow)->Unit(benchmark::kMillisecond);

void BM_PortfolioSaveAtEightStrategies(benchmark::State& state) {
    const auto folder = std::filesystem::temp_directory_path() / "qm-bench-portfolio";
    std::filesystem::create_directories(folder);
    kit::PortfolioFile file{"bench.qlmp", folder / "bench.qlmp"};
    core::PortfolioSpec spec;
    for (int i = 0; i < 8; ++i)
        spec.strategies.push_back({"s" + std::to_string(i) + ".qlm", {{"fast", 10}, {"slow", 30}}, 125'000, std::nullopt});
    int64_t w = 0;
    for (auto _ : state) {
        spec.strategies[0].weight = *kit::PortfolioEdits::weight(std::to_string(10 + (w++ % 5)));
        file.write(spec);
    }
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_PortfolioSaveAtEightStrategies)->Unit(benchmark::kMillisecond);

}  // namespace
