// The results of a large run (20 years, 10,000 trades) written to a folder: read, analysed and its
// Summary tab laid out and painted offscreen (target: under 300 ms, under 100 ms of it on the GUI
// thread); the same run's Summary again from the window's cache (under 60 ms); and over its equity
// panel a hover move repainting only the overlay (under 4 ms) and a measuring drag (under 16 ms).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QThread>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "OffscreenApp.h"
#include "RunFolderFixture.h"
#include "app/Design/Crosshair.h"
#include "app/Results/EquityPanel.h"
#include "app/Results/ResultsPane.h"
#include "app/Results/RunChart.h"
#include "app/Results/SummaryTab.h"

using namespace qm;
using namespace qm::app;
namespace fs = std::filesystem;

namespace {

// Writes the run on the first call and returns the same path afterwards. Callers ask for it before
// their loops, which keeps the writing out of the measure. The name is fixed, so what an earlier
// process left there is cleared first.
const fs::path& largeRunFolder() {
    static const fs::path folder = [] {
        fs::path p = fs::temp_directory_path() / "qlm-bench-results-pane";
        fs::remove_all(p);
        qm::bench::makeLargeRun().write(p);
        return p;
    }();
    return folder;
}

// Runs the event loop until the pane shows a Summary; returns the GUI thread's busy time in ms.
double untilShown(ResultsPane& pane) {
    double busy = 0;
    QElapsedTimer t;
    while (!pane.summary()) {
        // The clock covers only the event processing, so the sleep below and the work other
        // threads do meanwhile are not counted as busy.
        t.start();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        busy += double(t.nsecsElapsed()) / 1e6;
        // Asked again so that no sleep follows the turn in which the Summary arrived. The short
        // sleep keeps the wait from spinning.
        if (!pane.summary()) QThread::usleep(200);
    }
    t.start();
    pane.grab();  // laid out and painted
    busy += double(t.nsecsElapsed()) / 1e6;
    return busy;
}

}  // namespace

// The cache is made inside the loop, so each pane starts with an empty one and has to read and
// analyse the folder. Real time is used because CPU time of the main thread would miss work done
// on others.
static void BM_ResultsPaneLargeRun(benchmark::State& state) {
    qm::bench::offscreenApp();
    const fs::path folder = largeRunFolder();
    double gui = 0;
    int n = 0;
    for (auto _ : state) {
        kit::ResultsCache cache;
        ResultsSource source;
        source.cache = &cache;
        ResultsPane pane(source);
        pane.resize(1280, 800);
        // Qualified because the pane's own show(folder, tab) hides the base class's show() without
        // arguments.
        pane.QWidget::show();
        pane.show(folder, RunTab::overview);
        gui += untilShown(pane);
        ++n;
    }
    // The mean per iteration, counted from untilShown() on; making the pane and its show calls are
    // left out.
    state.counters["gui_thread_ms"] = gui / std::max(1, n);
}
BENCHMARK(BM_ResultsPaneLargeRun)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_ResultsPaneFromCache(benchmark::State& state) {
    qm::bench::offscreenApp();
    const fs::path folder = largeRunFolder();
    kit::ResultsCache cache;
    ResultsSource source;
    source.cache = &cache;
    {
        // This pane fills the cache and is gone before timing starts. The cache outlives it, and
        // the panes in the loop share it through the source.
        ResultsPane warm(source);
        warm.show(folder, RunTab::overview);
        untilShown(warm);
    }
    for (auto _ : state) {
        ResultsPane pane(source);
        pane.resize(1280, 800);
        pane.QWidget::show();
        pane.show(folder, RunTab::overview);
        untilShown(pane);
    }
}
BENCHMARK(BM_ResultsPaneFromCache)->Unit(benchmark::kMillisecond)->UseRealTime();

namespace {

// The order of the members matters: the analysis is made from the run, and the panel takes the
// analysis's curve and the address of hover. Destruction runs in reverse, so the panel goes first.
struct LargePanel {
    core::RunFolder run = core::RunFolder::read(largeRunFolder());
    kit::RunAnalysis analysis{run};
    kit::ChartHover hover;
    EquityPanel panel{analysis.curve, std::nullopt, false, &hover, std::nullopt, [](kit::IndexSpan) {}, run.currency()};
    LargePanel() {
        panel.resize(900, 520);
        panel.show();
        // A few turns let the events that follow show() be handled, and the repaint then draws the
        // overlay once before a benchmark starts.
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
        panel.equityCrosshair()->repaint();
    }
};

}  // namespace

static void BM_EquityPanelHover(benchmark::State& state) {
    qm::bench::offscreenApp();
    LargePanel p;
    auto* overlay = p.panel.equityCrosshair();
    // The count so far is taken off at the end, so chart_paints tells how often the chart itself
    // was drawn during the hover moves.
    const int paints = overlay->chartPaints();
    const QRectF plot = overlay->plot();
    int step = 0;
    for (auto _ : state) {
        // Moves 7.3 pixels a step and wraps at the right edge, so the pointer stays inside the
        // plot. In a plot 800 wide, step 110 gives 803, which wraps to 3.
        const QPointF pos(plot.left() + std::fmod(step++ * 7.3, plot.width()), plot.center().y());
        QMouseEvent move(QEvent::MouseMove, pos, overlay->mapToGlobal(pos), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(overlay, &move);
        // repaint() paints before it returns, while update() would leave the painting to a later
        // event loop turn outside the measure.
        overlay->repaint();
        p.panel.drawdownCrosshair()->repaint();
    }
    state.counters["chart_paints"] = double(overlay->chartPaints() - paints);
    state.counters["samples"] = double(p.analysis.curve.samples.size());
}
BENCHMARK(BM_EquityPanelHover)->Unit(benchmark::kMillisecond);

static void BM_EquityPanelMeasureDrag(benchmark::State& state) {
    qm::bench::offscreenApp();
    LargePanel p;
    auto* overlay = p.panel.equityCrosshair();
    const QRectF plot = overlay->plot();
    const QPointF start(plot.left() + plot.width() * 0.2, plot.center().y());
    QMouseEvent press(QEvent::MouseButtonPress, start, overlay->mapToGlobal(start), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    // One press before the loop starts the drag. No release is sent, so each timed move continues
    // the same drag.
    QApplication::sendEvent(overlay, &press);
    int step = 0;
    for (auto _ : state) {
        // The moving end runs from 0.3 to just under 0.9 of the width, so it never meets the start
        // at 0.2. Step 46 is at 0.898 and step 47 wraps to 0.311.
        const QPointF pos(plot.left() + plot.width() * (0.3 + std::fmod(step++ * 0.013, 0.6)), plot.center().y());
        QMouseEvent move(QEvent::MouseMove, pos, overlay->mapToGlobal(pos), Qt::LeftButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(overlay, &move);
        overlay->repaint();
    }
    // 1 if the shared hover state holds a measurement after the last move, which shows that the
    // events did start a drag.
    state.counters["measured"] = p.hover.measure() ? 1 : 0;
}
BENCHMARK(BM_EquityPanelMeasureDrag)->Unit(benchmark::kMillisecond);
