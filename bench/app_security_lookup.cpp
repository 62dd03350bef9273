// The security look-up's close line: a whole history of 2,516 closes (ten years of days) thinned
// and painted at the chart's size. Target: within 5 ms.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <cmath>

#include "OffscreenApp.h"
#include "app/Data/SecurityLookup.h"
#include "kit/Results/CloseLine.h"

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

}  // namespace
