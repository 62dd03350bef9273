// A year of an active live account: the page's whole load off the GUI thread (replay and backtest
// run folders, 20,000 match rows, 20,000 lines of "input_fills.csv"; target 300 ms), those input
// fills alone, gathering the fills behind 20,000 selected match rows, and the check for replays made
// on other data over 50 accounts' manifests (target 50 ms); the portfolio editor's atomic save at
// 8 strategies (target 30 ms).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "RunFolderFixture.h"
#include "core/io/Files.h"
#include "kit/Model/PortfolioEdits.h"
#include "kit/Model/PortfolioFile.h"
#include "kit/Model/ProjectLive.h"
#include "kit/Model/ProjectModel.h"
#include "kit/Results/LiveLoaded.h"

using namespace qm;

namespace {

// Shared by the fills text, the match rows and the run's fills and orders, which are paired by
// index. At 80 a day the last falls on day index 249. More than 20,160 would reach past the 252
// daily rows kept by yearOfRun().
constexpr int kFills = 20'000;

// Puts 80 consecutive indexes on one day: 0 to 79 on 2 January 2024, 80 on 3 January. It counts
// calendar days, weekends included.
core::Day benchDay(int i) { return core::Day::fromDaysSinceEpoch(core::Day{2024, 1, 2}.daysSinceEpoch() + i / 80); }

const std::string& inputFillsText() {
    // Built on the first call and kept. The benchmarks of input fills alone and of fill numbers
    // reuse it without making the text again.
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
    // Day, security and side follow the same formulas as inputFillsText(), so row i agrees with
    // the fill numbered i + 1. The 80 rows of one day have 80 different securities, so those three
    // values point to a single fill.
    for (int i = 0; i < kFills; ++i) {
        rows[size_t(i)].day = benchDay(i);
        rows[size_t(i)].security = core::SecurityID{i % 300};
        rows[size_t(i)].buySide = i % 2;
    }
    std::vector<const core::MatchRow*> selected;
    // These pointers lead into rows, which must not grow or be moved while selected is in use.
    for (const auto& r : rows) selected.push_back(&r);
    for (auto _ : state) benchmark::DoNotOptimize(loaded.fillNumbers(selected));
}
BENCHMARK(BM_FillNumbersOfEveryRow)->Unit(benchmark::kMillisecond);

// A year of the large run's days with 80 fills a day: what an active account's replay holds.
qm::core::RunFolder yearOfRun() {
    core::RunFolder r = bench::makeLargeRun(5'000);
    // The cut comes before the loop and the erasures below: the loop takes its dates from these
    // rows, and the last one left marks the end of the year.
    r.daily.resize(252);
    r.benchmark->resize(252);
    r.fills.resize(kFills);
    r.orders.resize(kFills);
    for (int i = 0; i < kFills; ++i) {
        // Fill i and order i move together to daily row i / 80: index 0 to row 0, index 19,999 to
        // row 249. The last two of the 252 days therefore stay without fills.
        const core::Moment at{r.daily[size_t(i / 80)].day, std::nullopt};
        r.fills[size_t(i)].moment = r.orders[size_t(i)].createdAt = at;
        r.orders[size_t(i)].dueAt = at;
    }
    // Trades that exit after the last kept day go, as do later events, so neither list runs on
    // past the daily rows. Each trade must have an exit here, since it is read without a check.
    std::erase_if(r.trades, [&](const core::TradeRow& t) { return r.daily.back().day < t.exit->day; });
    std::erase_if(r.events, [&](const core::EventRow& e) { return r.daily.back().day < e.moment.day; });
    return r;
}

const kit::LiveAccountEntry& yearOfAccount() {
    // The folder is written once per process and left in place. The removal at the start clears
    // what an earlier process left under the same fixed name.
    static const kit::LiveAccountEntry account = [] {
        const auto folder = std::filesystem::temp_directory_path() / "qm-bench-live-account";
        std::filesystem::remove_all(folder);
        const core::RunFolder run = yearOfRun();
        kit::LiveAccountEntry a{folder, "Main"};
        // One run serves as both replay and backtest, so the load has two full run folders to
        // read.
        run.write(a.replay());
        run.write(a.backtest());
        std::vector<core::MatchRow> rows(kFills);
        for (int i = 0; i < kFills; ++i) {
            auto& m = rows[size_t(i)];
            m.line = i + 2;
            m.day = run.fills[size_t(i)].moment.day;
            m.security = run.fills[size_t(i)].security;
            m.buySide = run.fills[size_t(i)].side == core::Side::buy;
            m.status = core::MatchRow::allStatuses[size_t(i) % 7];
            // Quantities agree on both sides, and so do the values below, whatever status the row
            // was given. The statuses simply take turns by index.
            m.modelQty = m.qty = m.matched = run.fills[size_t(i)].qty;
            m.modelValue = m.value = core::Money{123'450'000};
        }
        core::writeFileAtomically(a.replay() / core::MatchRow::fileName, core::MatchRow::toBytes(rows));
        core::writeFileAtomically(a.replay() / "input_fills.csv", inputFillsText());
        return a;
    }();
    return account;
}

void BM_LiveAccountLoadOfAYear(benchmark::State& state) {
    const auto& account = yearOfAccount();
    for (auto _ : state) {
        auto loaded = kit::LiveLoaded::load(account, core::LiveShow{}).result();
        // Stops a partial load from passing as a fast one: every match row and the backtest must
        // be there.
        if (loaded.matches.size() != size_t(kFills) || !loaded.backtest) state.SkipWithError("the account didn't load whole");
        benchmark::DoNotOptimize(loaded);
    }
}
// Wall time is what a waiting page feels. The calling thread's CPU time would leave out waits for
// the disk and work done on other threads.
BENCHMARK(BM_LiveAccountLoadOfAYear)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_StaleReplaysOfFiftyAccounts(benchmark::State& state) {
    const auto folder = std::filesystem::temp_directory_path() / "qm-bench-live-accounts";
    std::filesystem::remove_all(folder);
    std::vector<kit::LiveAccountEntry> accounts;
    for (int i = 0; i < 50; ++i) {
        kit::LiveAccountEntry a{folder / ("account-" + std::to_string(i)), "Account " + std::to_string(i)};
        std::filesystem::create_directories(a.replay());
        // Every fifth account, from index 0, gets the fingerprint "bbbb" and the rest "aaaa".
        // Compared with "aaaa", 10 of the 50 are stale, which is the number checked in the loop.
        core::writeFileAtomically(a.replay() / "manifest.json",
                                  R"({"engine_version":"0.1.0","protocol_version":1,"language_version":1,"config_hash":"c",)"
                                  R"("data_fingerprint":")" + std::string(i % 5 ? "aaaa" : "bbbb") + R"(","script_hash":"s"})");
        accounts.push_back(a);
    }
    for (auto _ : state) {
        auto stale = kit::ProjectLive::staleLiveAccounts(accounts, "aaaa", {});
        if (stale.size() != 10) state.SkipWithError("wrong stale accounts");
        benchmark::DoNotOptimize(stale);
    }
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_StaleReplaysOfFiftyAccounts)->Unit(benchmark::kMillisecond);

void BM_PortfolioSaveAtEightStrategies(benchmark::State& state) {
    const auto folder = std::filesystem::temp_directory_path() / "qm-bench-portfolio";
    std::filesystem::create_directories(folder);
    kit::PortfolioFile file{"bench.qlmp", folder / "bench.qlmp"};
    core::PortfolioSpec spec;
    // Eight weights of 125,000 add up to 1,000,000. The timed loop then replaces the first one.
    for (int i = 0; i < 8; ++i)
        spec.strategies.push_back({"s" + std::to_string(i) + ".qlm", {{"fast", 10}, {"slow", 30}}, 125'000, std::nullopt});
    int64_t w = 0;
    for (auto _ : state) {
        // The weight goes through 10, 11, 12, 13 and 14 and starts again, so two saves in a row
        // never hold the same portfolio. The result is dereferenced unchecked, so the text must be
        // one that PortfolioEdits::weight accepts.
        spec.strategies[0].weight = *kit::PortfolioEdits::weight(std::to_string(10 + (w++ % 5)));
        file.write(spec);
    }
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_PortfolioSaveAtEightStrategies)->Unit(benchmark::kMillisecond);

}  // namespace
