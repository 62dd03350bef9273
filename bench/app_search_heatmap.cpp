// Painting the full stability heat map of 100 × 100 settings, as the stability tab draws it.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <random>

#include "OffscreenApp.h"
#include "app/Search/StabilityHeatmap.h"

using namespace qm;

namespace {

// Makes a search in memory with one trial for each pair of the two axes, 10,000 in all. The fixed
// seed gives the same fitness values in each run, so timings compare.
core::SearchFolder heatmapBenchFolder() {
    core::SearchFolder f;
    std::vector<double> values;
    for (int i = 1; i <= 100; ++i) values.push_back(i);
    for (const char* n : {"fast", "slow"}) {
        core::SearchSpec::Axis a;
        a.name = n;
        a.values = values;
        f.spec.space.push_back(a);
    }
    std::mt19937_64 rng(5);
    std::uniform_real_distribution<double> u(-1, 2);
    for (int y = 1; y <= 100; ++y)
        for (int x = 1; x <= 100; ++x) {
            core::TrialRow r;
            // The number is the count of trials before this one, from 0, with fast changing
            // quickest. Trial 4242, named best below, is therefore fast 43 and slow 43.
            r.trial = int64_t(f.trials.size());
            r.params = {{"fast", double(x)}, {"slow", double(y)}};
            r.fitness = u(rng);
            f.trials.push_back(r);
        }
    f.luck.bestTrial = 4242;
    return f;
}

// One map is painted again and again, so anything it keeps after its first paint is reused here.
void BM_HeatmapPaint(benchmark::State& state) {
    qm::bench::offscreenApp();
    const auto f = heatmapBenchFolder();
    app::StabilityHeatmap map(*kit::StabilityGrid::make(f, "fast", std::string("slow")), f, false);
    // The height comes from the map's own hint, and the image takes the map's size so that the
    // whole map is painted.
    map.resize(1100, map.sizeHint().height());
    QImage image(map.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        map.render(&image);
        benchmark::DoNotOptimize(image.bits());
    }
}
BENCHMARK(BM_HeatmapPaint)->Unit(benchmark::kMillisecond);

// A new map's first paint, as after a change of the axes drawn.
void BM_HeatmapFirstPaint(benchmark::State& state) {
    qm::bench::offscreenApp();
    const auto f = heatmapBenchFolder();
    // Made outside the loop: the grid's cost is not part of a first paint.
    const auto grid = *kit::StabilityGrid::make(f, "fast", std::string("slow"));
    // The image exists before any map does, so its height is fixed; rows of a map beyond 3400
    // pixels would be clipped.
    QImage image(QSize(1100, 3400), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        app::StabilityHeatmap map(grid, f, false);
        map.resize(1100, map.sizeHint().height());
        map.render(&image);
        benchmark::DoNotOptimize(image.bits());
    }
}
BENCHMARK(BM_HeatmapFirstPaint)->Unit(benchmark::kMillisecond);

}  // namespace
