// The Timeline tab of a 20-year run (5,040 days): its table built from the run with 10,000 and with
// 100,000 trades (targets: under 20 ms and under 150 ms), and one frame of the laid-out tab at
// 1280 × 800 — overview, ruler, five tracks and 12 lanes — with the whole run, zoomed, and while a
// drag moves the days in view on every frame (target: under 8 ms).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <cstdlib>

#include "OffscreenApp.h"
#include "RunFolderFixture.h"
#include "app/Results/TimelineTab.h"
#include "kit/Results/TimelineData.h"

using namespace qm;

namespace {

struct TimelineBenchRun {
    std::shared_ptr<core::RunFolder> run;
    std::shared_ptr<kit::RunAnalysis> analysis;
};

const TimelineBenchRun& timelineRun(int64_t trades) {
    static std::map<int64_t, TimelineBenchRun> runs;
    auto it = runs.find(trades);
    if (it == runs.end()) {
        TimelineBenchRun r;
        r.run = std::make_shared<core::RunFolder>(bench::makeLargeRun(trades));
        r.analysis = std::make_shared<kit::RunAnalysis>(*r.run);
        it = runs.emplace(trades, std::move(r)).first;
    }
    return it->second;
}

// The tab on the run, 1280 by 800, shown once its data is in.
void showRun(app::TimelineTab& tab, kit::TimelineSpanStore& store, const TimelineBenchRun& r) {
    tab.setInputs(store.inputs("/bench/run", r.run, r.analysis));
    tab.resize(1280, 800);
    tab.show();
    tab.waitForData();
    QApplication::processEvents();
}

}  // namespace

static void BM_TimelineData(benchmark::State& state) {
    const TimelineBenchRun& r = timelineRun(state.range(0));
    for (auto _ : state) {
        kit::TimelineData data(*r.run, *r.analysis, &r.analysis->curve);
        benchmark::DoNotOptimize(data.spans.size());
    }
}
BENCHMARK(BM_TimelineData)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

static void BM_TimelineFrame(benchmark::State& state) {
    qm::bench::offscreenApp();
    const TimelineBenchRun& r = timelineRun(10'000);
    kit::TimelineSpanStore store;
    app::TimelineTab tab;
    showRun(tab, store, r);
    if (state.range(0)) store.setSpan("run", {kit::DayWindow{2000, 2400}, kit::DayWindow{2100, 2200}, 2150});
    tab.refresh();
    QApplication::processEvents();
    QImage frame(1280, 800, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter p(&frame);
        tab.render(&p);
    }
}
BENCHMARK(BM_TimelineFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Frames of a drag across the run: each one shows another 400 days, so nothing drawn for one window
// serves the next.
static void BM_TimelineDragFrame(benchmark::State& state) {
    qm::bench::offscreenApp();
    const TimelineBenchRun& r = timelineRun(10'000);
    kit::TimelineSpanStore store;
    app::TimelineTab tab;
    showRun(tab, store, r);
    QImage frame(1280, 800, QImage::Format_ARGB32_Premultiplied);
    int64_t lower = 0;
    for (auto _ : state) {
        lower = (lower + 7) % 4600;
        store.setSpan("run", {kit::DayWindow{lower, lower + 399}, std::nullopt, std::nullopt});
        tab.refresh();
        QPainter p(&frame);
        tab.render(&p);
    }
}
BENCHMARK(BM_TimelineDragFrame)->Unit(benchmark::kMillisecond);
