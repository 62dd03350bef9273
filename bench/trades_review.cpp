// The trade review on a run of 100,000 trades: building the trades model, sorting, a query
// keystroke and a filter change, the excursion points, and a trade's chart on 5,000 bars.
#include <benchmark/benchmark.h>

#include <string>

#include "RunFolderFixture.h"
#include "kit/Trades/TradeChartData.h"
#include "kit/Trades/TradesModel.h"

using namespace qm;

namespace {

const core::RunFolder& largeRun() {
    static const core::RunFolder run = [] {
        auto r = bench::makeLargeRun(100'000);
        r.url = "/bench/trades";
        return r;
    }();
    return run;
}

// A seeded random walk of `count` weekday bars for security 1.
core::Bars walkBars(int count) {
    core::Bars b;
    b.id = core::SecurityID{1};
    uint64_t state = 7;
    int64_t px = 100'000'000;
    for (int64_t d = core::Day{2004, 1, 2}.daysSinceEpoch(); int(b.dates.size()) < count; ++d) {
        core::Day day = core::Day::fromDaysSinceEpoch(d);
        if (day.weekday() > 5) continue;
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        px = std::max<int64_t>(1'000'000, px + int64_t(state >> 44) % 2'000'000 - 990'000);
        b.dates.push_back(day);
        b.open.push_back(core::Money{px});
        b.high.push_back(core::Money{px + 500'000});
        b.low.push_back(core::Money{px - 500'000});
        b.close.push_back(core::Money{px + 100'000});
        b.volume.push_back(1000);
    }
    return b;
}

}  // namespace

static void BM_TradesModelBuild(benchmark::State& state) {
    const auto& run = largeRun();
    int n = 0;
    // The run folder is in memory already (the results pane holds it); the model shares it.
    for (auto _ : state) {
        state.PauseTiming();
        auto copy = std::make_shared<core::RunFolder>(run);
        copy->url = "/bench/build" + std::to_string(n++);
        state.ResumeTiming();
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
        model->setSortOrder({{columns[i++ % 5], i % 2 == 0}});
        benchmark::DoNotOptimize(model->rows().data());
    }
}
BENCHMARK(BM_TradesSort)->Unit(benchmark::kMillisecond);

static void BM_TradesQueryKeystroke(benchmark::State& state) {
    auto model = kit::TradesModel::model(largeRun());
    model->setSortOrder({{kit::TradeSort::Column::tradeID, true}});
    const char* queries[] = {"pnl<0 2021", "exit:stop", "AB", ""};
    size_t i = 0;
    for (auto _ : state) {
        model->setQuery(queries[i++ % 4]);
        benchmark::DoNotOptimize(model->rows().size());
    }
}
BENCHMARK(BM_TradesQueryKeystroke)->Unit(benchmark::kMillisecond);

static void BM_TradesFilterChange(benchmark::State& state) {
    auto model = kit::TradesModel::model(largeRun());
    size_t i = 0;
    for (auto _ : state) {
        model->setFilter(i++ % 2 ? kit::TradeFilter::winners : kit::TradeFilter::all);
        benchmark::DoNotOptimize(model->rows().size());
    }
}
BENCHMARK(BM_TradesFilterChange)->Unit(benchmark::kMillisecond);

static void BM_TradeExcursions(benchmark::State& state) {
    auto model = kit::TradesModel::model(largeRun());
    for (auto _ : state) benchmark::DoNotOptimize(kit::TradeExcursion::of(model->items()));
}
BENCHMARK(BM_TradeExcursions)->Unit(benchmark::kMillisecond);

static void BM_TradeChartHeld5000Bars(benchmark::State& state) {
    const core::Bars bars = walkBars(5200);
    core::TradeRow trade;
    trade.tradeID = 1;
    trade.security = core::SecurityID{1};
    trade.entry = core::Moment{bars.dates[100], std::nullopt};
    trade.exit = core::Moment{bars.dates[5150], std::nullopt};
    trade.entryPrice = core::Money{100'000'000};
    trade.exitPrice = core::Money{120'000'000};
    for (auto _ : state) benchmark::DoNotOptimize(kit::TradeChartData::make(bars, trade, {}));
}
BENCHMARK(BM_TradeChartHeld5000Bars)->Unit(benchmark::kMicrosecond);
