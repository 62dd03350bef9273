// The Trades tab's views on a run of 100,000 trades: the trade table made with its columns fitted
// (target: under 50 ms), a scrolled frame of it (under 16 ms), the MAE/MFE panels drawn (under
// 100 ms) and a click that picks the nearest trade (under 20 ms); and the trade chart of a trade held
// 5,000 bars whose bars are cached: shown after its selection from another such trade (under 16 ms)
// and repainted for a hover (under 8 ms). Seeded data, the same every run.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include "OffscreenApp.h"
#include "RunFolderFixture.h"
#include "app/Trades/TradeChartPane.h"
#include "app/Trades/TradeExcursions.h"
#include "app/Trades/TradeTable.h"
#include "kit/Trades/BarHistoryCache.h"
#include "kit/Trades/TradesModel.h"

using namespace qm;

namespace {

const core::RunFolder& largeRun() {
    static const core::RunFolder run = [] {
        auto r = bench::makeLargeRun(100'000);
        r.url = "/bench/trades-views";
        return r;
    }();
    return run;
}

void render(QWidget& w, QImage& image) {
    QPainter p(&image);
    w.render(&p);
}

// A run of one trade held 5,000 bars, its bars in a cache, and a pane that charts it.
struct HeldChart {
    core::Bars bars = bench::walkBars(5200, 11);
    core::RunFolder run;
    std::shared_ptr<kit::TradesModel> model;
    kit::BarHistoryCache cache{8};
    kit::TradesModel::BarSource source;
    int64_t key = 0;
    int64_t other = 0;  // a second trade held 5,000 bars of the same security

    HeldChart() {
        core::SecurityInfo s;
        s.id = core::SecurityID{1};
        s.name = "Synthetic One";
        s.exchange = core::Exchange::nyse();
        s.tickers = {{"SYN1", core::Day{2000, 1, 1}, std::nullopt}};
        run.symbols.push_back(s);
        run.manifest.dataFingerprint = "held";
        core::TradeRow t;
        t.tradeID = 1;
        t.security = s.id;
        t.entry = core::Moment{bars.dates[100], std::nullopt};
        t.exit = core::Moment{bars.dates[5150], std::nullopt};
        t.entryPrice = core::Money{100'000'000};
        t.exitPrice = core::Money{120'000'000};
        t.qty = core::Quantity{100, 0};
        t.pnl = core::Money{2'000'000'000};
        t.barsHeld = 5050;
        t.exitReason = core::FillReason::exitSignal;
        run.trades.push_back(t);
        t.tradeID = 2;
        t.entry = core::Moment{bars.dates[120], std::nullopt};
        t.exit = core::Moment{bars.dates[5160], std::nullopt};
        run.trades.push_back(t);
        run.url = "/bench/held";
        model = kit::TradesModel::model(run);
        key = model->items().front().id();
        other = model->items().back().id();
        source.bars = [this](core::SecurityID, std::optional<core::Day>, std::optional<core::Day>) {
            return QtFuture::makeReadyFuture(bars);
        };
        cache.history(kit::BarHistoryCache::Key("held", s.id, std::nullopt), [this] { return QtFuture::makeReadyFuture(bars); });
    }
};

}  // namespace

static void BM_TradeTableScrollFrame(benchmark::State& state) {
    bench::offscreenApp();
    auto model = kit::TradesModel::model(largeRun());
    app::TradeTable table(model);
    table.resize(900, 640);
    table.show();
    QApplication::processEvents();
    QImage image(table.size(), QImage::Format_ARGB32_Premultiplied);
    QScrollBar* bar = table.verticalScrollBar();
    int step = 0;
    for (auto _ : state) {
        bar->setValue((++step * 37) % std::max(1, bar->maximum()));
        render(table, image);
    }
}
BENCHMARK(BM_TradeTableScrollFrame)->Unit(benchmark::kMillisecond);

// The trade table made for the run: its columns fitted to their widest texts (target: under 50 ms).
static void BM_TradeTableMade(benchmark::State& state) {
    bench::offscreenApp();
    auto model = kit::TradesModel::model(largeRun());
    for (auto _ : state) {
        app::TradeTable table(model);
        benchmark::DoNotOptimize(table.columnWidth(0));
    }
}
BENCHMARK(BM_TradeTableMade)->Unit(benchmark::kMillisecond);

static void BM_ExcursionPanelsPaint(benchmark::State& state) {
    bench::offscreenApp();
    auto model = kit::TradesModel::model(largeRun());
    app::TradeExcursions panels(model);
    panels.resize(1200, 520);
    panels.show();
    QApplication::processEvents();
    if (panels.points().size() < 100'000) {
        state.SkipWithError("fewer points than trades");
        return;
    }
    QImage image(panels.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) render(panels, image);
}
BENCHMARK(BM_ExcursionPanelsPaint)->Unit(benchmark::kMillisecond);

static void BM_ExcursionClickPicksNearest(benchmark::State& state) {
    bench::offscreenApp();
    auto model = kit::TradesModel::model(largeRun());
    app::TradeExcursions panels(model);
    panels.resize(1200, 520);
    panels.show();
    QApplication::processEvents();
    QWidget* panel = panels.panel(0);
    int n = 0;
    for (auto _ : state) {
        const QPointF at(40 + (n % 200), 60 + (n % 150));
        ++n;
        QMouseEvent press(QEvent::MouseButtonPress, at, panel->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(panel, &press);
    }
    if (!model->selection()) state.SkipWithError("no trade picked");
}
BENCHMARK(BM_ExcursionClickPicksNearest)->Unit(benchmark::kMillisecond);

static void BM_TradeChartShownAfterSelection(benchmark::State& state) {
    bench::offscreenApp();
    HeldChart held;
    app::TradeChartPane pane(held.model);
    pane.resize(560, 520);
    pane.show();
    QApplication::processEvents();
    QImage image(pane.size(), QImage::Format_ARGB32_Premultiplied);
    bool first = false;
    for (auto _ : state) {
        held.model->setSelection((first = !first) ? held.key : held.other);
        held.model->loadChart(held.source, std::string("held"), held.cache, 0);
        render(pane, image);
    }
    if (!pane.stateText().isEmpty()) state.SkipWithError("not charted");
}
BENCHMARK(BM_TradeChartShownAfterSelection)->Unit(benchmark::kMillisecond);

static void BM_TradeChartHover(benchmark::State& state) {
    bench::offscreenApp();
    HeldChart held;
    app::TradeChartPane pane(held.model);
    pane.resize(560, 520);
    pane.show();
    held.model->setSelection(held.key);
    held.model->loadChart(held.source, std::string("held"), held.cache, 0);
    QApplication::processEvents();
    if (!pane.stateText().isEmpty()) {
        state.SkipWithError("not charted");
        return;
    }
    QImage image(pane.size(), QImage::Format_ARGB32_Premultiplied);
    render(pane, image);
    int64_t day = 2000;
    for (auto _ : state) {
        pane.hover()->setIndex(day = day == 2000 ? 2001 : 2000);
        render(pane, image);
    }
}
BENCHMARK(BM_TradeChartHover)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    bench::offscreenApp();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
