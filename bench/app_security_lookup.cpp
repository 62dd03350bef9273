// The security look-up's close line: a whole history of 2,516 closes (ten years of days) thinned
// and painted at the chart's size (target: within 5 ms); and on the sample project with its
// engine, a search's results shown after the engine's answer (target: within 50 ms of it; the
// engine answers in under 5 ms), and a security picked again shown from the cache.
#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QImage>
#include <QListWidget>
#include <QLineEdit>
#include <QPainter>
#include <cmath>

#include "OffscreenApp.h"
#include "app/Data/SecurityLookup.h"
#include "SampleProjectBench.h"
#include "kit/Model/ProjectData.h"
#include "kit/Results/CloseLine.h"
#include "kit/Trades/BarHistoryCache.h"

namespace {

std::vector<double> benchCloses(size_t n) {
    std::vector<double> closes;
    closes.reserve(n);
    double price = 100;
    for (size_t i = 0; i < n; ++i) {
        price *= 1 + 0.01 * std::sin(double(i) * 0.37) + 0.0003;
        closes.push_back(price);
    }
    return closes;
}

void BM_CloseLinePaint(benchmark::State& state) {
    qm::bench::offscreenApp();
    qm::app::CloseLineView view;
    view.resize(760, 170);
    const auto closes = benchCloses(2516);
    QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        view.setCloses(closes, state.range(0) != 0);
        view.render(&image);
        benchmark::DoNotOptimize(image.bits());
    }
}
BENCHMARK(BM_CloseLinePaint)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_CloseLinePoints(benchmark::State& state) {
    const auto closes = benchCloses(2516);
    for (auto _ : state) benchmark::DoNotOptimize(qm::kit::CloseLine::points(closes, false, 760, 170));
}
BENCHMARK(BM_CloseLinePoints)->Unit(benchmark::kMicrosecond);


using qm::bench::spinUntil;

// The sample project opened by a model with its own engine.
struct LookupProject {
    qm::bench::SampleProjectBench sample{"lookup"};
    bool ok = sample.problem.empty();
    qm::kit::ProjectModel* model() const { return sample.model.get(); }
};

qm::app::SecurityLookupModels lookupModels(qm::kit::ProjectModel& m) {
    return {m.projectData(), m.contents(), m.figureLinks(), m.engine()};
}

LookupProject& lookupProject() {
    qm::bench::offscreenApp();
    static LookupProject p;
    return p;
}

// From the text typed to the results listed and painted, less the pause the field waits for the
// typing to stop: the engine's answer and the list shown.
void BM_LookupResultsShown(benchmark::State& state) {
    auto& p = lookupProject();
    if (!p.ok) {
        state.SkipWithError("the sample project could not be opened");
        return;
    }
    qm::kit::BarHistoryCache cache(64);
    qm::app::SecurityLookup lookup(lookupModels(*p.model()), std::nullopt, &cache);
    lookup.resize(1000, 640);
    lookup.setAttribute(Qt::WA_DontShowOnScreen);
    lookup.show();
    spinUntil([&] { return lookup.searchesAnswered() > 0; }, 10000);
    const QString queries[] = {"SYN", "SY", "S", "SYNS", "A", "B"};
    size_t i = 0;
    for (auto _ : state) {
        const int answered = lookup.searchesAnswered();
        QElapsedTimer clock;
        clock.start();
        lookup.searchField()->setText(queries[i++ % std::size(queries)]);
        spinUntil([&] { return lookup.searchesAnswered() > answered; }, 10000);
        QPixmap painted = lookup.list()->grab();
        benchmark::DoNotOptimize(painted.cacheKey());
        const double ms = double(clock.nsecsElapsed()) / 1e6 - qm::app::SecurityLookup::searchDelayMs;
        state.SetIterationTime(std::max(0.0, ms) / 1e3);
    }
}
BENCHMARK(BM_LookupResultsShown)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

// A security picked again: its whole history from the cache, thinned and drawn, nothing asked of
// the engine.
void BM_LookupPickAgain(benchmark::State& state) {
    auto& p = lookupProject();
    if (!p.ok) {
        state.SkipWithError("the sample project could not be opened");
        return;
    }
    qm::kit::BarHistoryCache cache(64);
    qm::app::SecurityLookup lookup(lookupModels(*p.model()), std::nullopt, &cache);
    lookup.resize(1000, 640);
    lookup.setAttribute(Qt::WA_DontShowOnScreen);
    lookup.show();
    spinUntil([&] { return lookup.searchesAnswered() > 0 && lookup.found().size() >= 2; }, 10000);
    if (lookup.found().size() < 2) {
        state.SkipWithError("the search found too little");
        return;
    }
    const auto a = lookup.found()[0].id, b = lookup.found()[1].id;
    for (const auto id : {a, b}) {
        lookup.choose(id);
        spinUntil([&] { return lookup.bars().has_value() || lookup.barsProblem().has_value(); }, 30000);
    }
    bool flip = false;
    for (auto _ : state) {
        lookup.choose((flip = !flip) ? a : b);
        QPixmap painted = lookup.closeLine()->grab();
        benchmark::DoNotOptimize(painted.cacheKey());
    }
    const auto key = qm::kit::BarHistoryCache::Key::of(*p.model()->projectData().openData(), a);
    state.counters["engine_fetches"] = cache.fetches(key);
}
BENCHMARK(BM_LookupPickAgain)->Unit(benchmark::kMillisecond);

}  // namespace
