// The live page's and the Orders tab's own views at their sizes: 1,000 next-session orders laid out
// in the order grid (target 50 ms); the Fills tab of an account with 20,000 match rows filtered by
// a status (target 30 ms; its columns don't sort); and the Tracking tab's chart of
// 2,500 days answering a pointer move (within a frame), then a reload of the same account, which
// must not build the chart again.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QMouseEvent>
#include <QAbstractItemModel>
#include <QTableView>
#include <QTemporaryDir>

#include "OffscreenApp.h"
#include "app/Design/Crosshair.h"
#include "app/Live/LiveFillsTab.h"
#include "app/Live/LiveTrackingTab.h"
#include "app/Orders/OrderGrid.h"
#include "app/Results/EquityPanel.h"
#include "kit/Engine/EngineClient.h"
#include "kit/Model/DataLibrary.h"
#include "kit/Model/Project.h"
#include "kit/Model/ProjectModel.h"

using namespace qm;

namespace {

// Counts calendar days, weekends included: day 0 is 2 January 2015 and day 50 is 21 February.
core::Day benchDay(int i) { return core::Day::fromDaysSinceEpoch(core::Day{2015, 1, 2}.daysSinceEpoch() + i); }

std::vector<core::NextOrders::Order> thousandOrders() {
    std::vector<core::NextOrders::Order> orders;
    for (int i = 0; i < 1000; ++i) {
        core::NextOrders::Order o;
        o.ticker = 'T' + std::to_string(i);
        o.name = "Security number " + std::to_string(i);
        // Every third order sells, starting with the first: 334 sells and 666 buys.
        o.action = i % 3 ? core::Side::buy : core::Side::sell;
        o.steps = 100 + i;
        o.kind = i % 5 ? core::OrderKind::marketOpen : core::OrderKind::limit;
        // Amounts are whole millionths, so this is 12.34 and up. It is set on the market orders as
        // well.
        o.limit = core::Money{12'340'000 + i};
        // The product needs 64 bits from the first order on: 100 * 25,000,000 is 2.5 billion,
        // beyond a 32-bit int.
        o.value = core::Money{int64_t(100 + i) * 25'000'000};
        o.strategy = i % 2 ? "rsi2_pullback" : "momentum_rotation";
        o.reason = "rsi2 < entry_level";
        // One order in fifty, 20 in all, carries a due date.
        if (i % 50 == 0) o.dueSince = benchDay(i).iso();
        orders.push_back(o);
    }
    return orders;
}

void BM_OrderGridOfAThousand(benchmark::State& state) {
    bench::offscreenApp();
    const auto orders = thousandOrders();
    for (auto _ : state) {
        // Built anew in each pass, so construction, sizing and destruction are all in the time.
        app::OrderGrid grid(orders, true);  // measures every cell
        grid.resize(1100, grid.sizeHint().height());
        benchmark::DoNotOptimize(grid.rowAt(QPoint(10, 40)));
    }
}
BENCHMARK(BM_OrderGridOfAThousand)->Unit(benchmark::kMillisecond);

// A project model with an engine that never starts: the tabs only read it.
struct QuietProject {
    // The order of the members matters: they are destroyed from the last to the first, so the
    // model goes before the client it was given by reference, and the folder both work in goes
    // last.
    QTemporaryDir dir;
    std::unique_ptr<kit::EngineClient> client;
    std::unique_ptr<kit::ProjectModel> model;
    QuietProject() {
        const std::filesystem::path folder = dir.path().toStdString() + "/Project";
        std::filesystem::create_directories(folder);
        // Written first, because the model below is made from the project loaded back from this
        // folder.
        kit::Project::create(folder, kit::ProjectFile{});
        client = std::make_unique<kit::EngineClient>(QString(QM_QLM_PATH), dir.path() + "/engine.log");
        model = std::make_unique<kit::ProjectModel>(kit::Project::load(folder), kit::DataLibrary::inHome(folder), *client);
    }
};

kit::LiveLoaded twentyThousandMatches() {
    kit::LiveLoaded loaded;
    for (int i = 0; i < 20'000; ++i) {
        core::MatchRow r;
        r.line = i + 2;
        // 80 rows a day, so the matches spread over 250 days.
        r.day = benchDay(i / 80);
        r.security = core::SecurityID{i % 450};
        r.buySide = i % 2;
        // The statuses take turns, so each holds about 2,857 rows and filtering by one keeps a
        // seventh of the table.
        r.status = core::MatchRow::allStatuses[size_t(i) % 7];
        r.modelQty = r.qty = r.matched = core::Quantity{100 + i % 300, 0};
        // Widened before multiplying: from row 1,148 on the product no longer fits 32 bits.
        r.modelValue = r.value = core::Money{int64_t(1000 + i) * 1'000'000};
        r.priceGap = core::Money{(i % 11 - 5) * 10'000};
        loaded.matches.push_back(r);
    }
    return loaded;
}

void BM_FillsTabFilterAt20000(benchmark::State& state) {
    bench::offscreenApp();
    // Declared before the tab, which is given its live and tabs objects, so that it is destroyed
    // after it.
    QuietProject project;
    const kit::LiveLoaded loaded = twentyThousandMatches();
    app::LiveFillsTab tab(loaded, kit::LiveAccountEntry{project.dir.path().toStdString() + "/live/main", "Main"},
                          project.model->live(), project.model->tabs());
    tab.resize(1000, 700);
    tab.show();
    // Showing the tab and its first layout happen here, outside the timed loop.
    QApplication::processEvents();
    int step = 0;
    for (auto _ : state) {
        // As a user's choice: the picker's index, then its activation.
        const int index = step++ % 2 ? 1 : 0;
        tab.filterPicker()->setCurrentIndex(index);
        // Qt emits activated() only for a user's own choice, not for setCurrentIndex(), so it is
        // sent by hand.
        emit tab.filterPicker()->activated(index);
        QApplication::processEvents();
    }
    // Counts the rows under the last filter set: index 1 after an even number of passes, index 0
    // after an odd one.
    state.counters["rows"] = double(tab.table()->model()->rowCount());
}
BENCHMARK(BM_FillsTabFilterAt20000)->Unit(benchmark::kMillisecond);

std::shared_ptr<const core::RunFolder> daysOfEquity(int days, double drift) {
    auto run = std::make_shared<core::RunFolder>();
    double equity = 25'000;
    for (int i = 0; i < days; ++i) {
        // A fixed wave of up to 1% a day on top of the drift, with nothing random, so equal
        // arguments give equal curves. With a drift of 0.0004 the first day ends at 25,010.
        equity *= 1 + drift + 0.01 * std::sin(i * 0.37);
        core::DailyRow row;
        row.day = benchDay(i);
        row.equity = row.cash = core::Money{int64_t(equity * 1e6)};
        run->daily.push_back(row);
    }
    return run;
}

kit::LiveLoaded trackedAccount() {
    kit::LiveLoaded loaded;
    loaded.tracking = core::LiveTracking{};
    loaded.replay = daysOfEquity(2500, 0.0004);
    // The same wave with a slightly higher drift: the two curves part slowly, and the backtest
    // ends about 28% above the replay.
    loaded.backtest = daysOfEquity(2500, 0.0005);
    return loaded;
}

void BM_TrackingChartHoverAt2500Days(benchmark::State& state) {
    bench::offscreenApp();
    app::LiveTrackingTab tab(trackedAccount());
    tab.resize(1000, 900);
    tab.show();
    // Several rounds, since handling one layout event can post another; the plot rectangle below
    // is read once and must be final.
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    auto* overlay = tab.chart()->equityCrosshair();
    const QRectF plot = overlay->plot();
    int step = 0;
    for (auto _ : state) {
        // Moves 7.3 pixels to the right each pass and wraps at the plot's width, so the pointer
        // always stays inside the plot.
        const QPointF pos(plot.left() + std::fmod(step++ * 7.3, plot.width()), plot.center().y());
        QMouseEvent move(QEvent::MouseMove, pos, overlay->mapToGlobal(pos), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(overlay, &move);
        // Paints at once, where update() would leave it to a later event; each pass thus times the
        // move and its drawing together.
        overlay->repaint();
    }
}
BENCHMARK(BM_TrackingChartHoverAt2500Days)->Unit(benchmark::kMillisecond);

void BM_TrackingTabReloadOfTheSameAccount(benchmark::State& state) {
    bench::offscreenApp();
    const kit::LiveLoaded first = trackedAccount();
    app::LiveTrackingTab tab(first);
    tab.resize(1000, 900);
    tab.show();
    QApplication::processEvents();
    for (auto _ : state) {
        // Building the two curves is inside the timed pass too.
        const kit::LiveLoaded again = trackedAccount();  // new folder objects, the same curves
        tab.setLoaded(again);
        QApplication::processEvents();
    }
    // A number that grows with the iterations means that reloads are building the chart again.
    state.counters["chart_builds"] = double(tab.chartBuilds());
}
BENCHMARK(BM_TrackingTabReloadOfTheSameAccount)->Unit(benchmark::kMillisecond);

}  // namespace
