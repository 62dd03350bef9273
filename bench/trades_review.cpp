// The trade review on a run of 100,000 trades: building the trades model, sorting, a query
// keystroke and a filter change, the excursion points, and a trade's chart on 5,000 bars.
#include <benchmark/benchmark.h>

#include <string>

#include "RunFolderFixture.h"
#include "kit/Trades/TradeChartData.h"
#include "kit/Trades/TradesModel.h"

using namespace qm;

namespace {

// Built on the first call and kept for the life of the process, so the benchmarks share one run
// and pay for making it once. A benchmark that needs another url has to copy it, as the build
// benchmark does.
const core::RunFolder& largeRun() {
    static const core::RunFolder run = [] {
        auto r = bench::makeLargeRun(100'000);
        r.url = "/bench/trades";
        return r;
    }();
    return run;
}

}  // namespace

static void BM_TradesModelBuild(benchmark::State& state) {
    const auto& run = largeRun();
    int n = 0;
    // The run folder is in memory already (the results pane holds it); the model shares it.
    for (auto _ : state) {
        // Copying 100,000 trades is preparation, so the clock stands still until the copy has its
        // url.
        state.PauseTiming();
        auto copy = std::make_shared<core::RunFolder>(run);
        // Each copy gets a url of its own ("/bench/build0", "/bench/build1", …), so no iteration
        // presents a run already seen under that url.
        copy->url = "/bench/build" + std::to_string(n++);
        state.ResumeTiming();
        // The pointer is moved in, so handing over the run copies no trades. The summary below is
        // read inside the timed part and counts towards the build.
        auto model = kit::TradesModel::model(std::shared_ptr<const core::RunFolder>(std::move(copy)));
        benchmark::DoNotOptimize(model->summary());
        state.PauseTiming();
        model.reset();  // the models kept as recent go with later ones, untimed
        state.ResumeTiming();
    }
}
BENCHMARK(BM_TradesModelBuild)->Unit(benchmark::kMillisecond);

static void BM_TradesSort(benchmark::State& state) {
    auto model = kit::TradesModel::model(largeRun());
    const kit::TradeSort::Column columns[] = {kit::TradeSort::Column::pnl, kit::TradeSort::Column::ticker,
                                              kit::TradeSort::Column::exit, kit::TradeSort::Column::returnOnEntry,
                                              kit::TradeSort::Column::exitReason};
    size_t i = 0;
    for (auto _ : state) {
        // Braces evaluate from left to right, so the direction sees `i` already raised: the first
        // pass sorts by pnl with false, the second by ticker with true. Because five columns is an
        // odd number, a column's direction flips on its next turn, and ten passes cover each
        // column both ways.
        model->setSortOrder({{columns[i++ % 5], i % 2 == 0}});
        benchmark::DoNotOptimize(model->rows().data());
    }
}
BENCHMARK(BM_TradesSort)->Unit(benchmark::kMillisecond);

static void BM_TradesQueryKeystroke(benchmark::State& state) {
    auto model = kit::TradesModel::model(largeRun());
    // Fixes the sort order before timing, so the queries are measured under the same order
    // whatever ran before.
    model->setSortOrder({{kit::TradeSort::Column::tradeID, true}});
    const char* queries[] = {"pnl<0 2021", "exit:stop", "AB", ""};
    size_t i = 0;
    for (auto _ : state) {
        // The four queries come round in turn and neighbours differ, so each pass is a real change
        // of query.
        model->setQuery(queries[i++ % 4]);
        benchmark::DoNotOptimize(model->rows().size());
    }
}
BENCHMARK(BM_TradesQueryKeystroke)->Unit(benchmark::kMillisecond);

static void BM_TradesFilterChange(benchmark::State& state) {
    auto model = kit::TradesModel::model(largeRun());
    size_t i = 0;
    for (auto _ : state) {
        // Starts with `all` and then alternates, so a pass never sets the filter that the pass
        // before it set.
        model->setFilter(i++ % 2 ? kit::TradeFilter::winners : kit::TradeFilter::all);
        benchmark::DoNotOptimize(model->rows().size());
    }
}
BENCHMARK(BM_TradesFilterChange)->Unit(benchmark::kMillisecond);

static void BM_TradeExcursions(benchmark::State& state) {
    auto model = kit::TradesModel::model(largeRun());
    // Works from the model's `items()`, where the query and filter benchmarks read `rows()`.
    for (auto _ : state) benchmark::DoNotOptimize(kit::TradeExcursion::of(model->items()));
}
BENCHMARK(BM_TradeExcursions)->Unit(benchmark::kMillisecond);

static void BM_TradeChartHeld5000Bars(benchmark::State& state) {
    // 5,200 bars leave room on both sides of the trade: it enters at index 100 and exits at 5150,
    // which is 5,050 bars later, with 100 bars before it and 49 after. Shortening the series below
    // 5,151 bars would put the exit's index out of range.
    const core::Bars bars = bench::walkBars(5200, 7);
    core::TradeRow trade;
    trade.tradeID = 1;
    trade.security = core::SecurityID{1};
    trade.entry = core::Moment{bars.dates[100], std::nullopt};
    trade.exit = core::Moment{bars.dates[5150], std::nullopt};
    trade.entryPrice = core::Money{100'000'000};
    // A fifth above the entry price.
    trade.exitPrice = core::Money{120'000'000};
    for (auto _ : state) benchmark::DoNotOptimize(kit::TradeChartData::make(bars, trade, {}));
}
BENCHMARK(BM_TradeChartHeld5000Bars)->Unit(benchmark::kMicrosecond);
