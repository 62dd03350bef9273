// The texts of money and percents as a results table builds them, and the diverging fill of a heat
// map's cells.
#include <benchmark/benchmark.h>

#include <QLocale>

#include "kit/Design/Format.h"
#include "kit/Design/PaletteValues.h"

using namespace qm::kit;

// 100,000 amounts and 100,000 percents, as one batch (target: under 150 ms).
static void BM_FormatMoneyAndPercent(benchmark::State& state) {
    const QLocale locale(QLocale::English, QLocale::UnitedStates);
    const auto usd = qm::core::Currency::usd();
    size_t bytes = 0;
    for (auto _ : state) {
        for (int i = 0; i < 100'000; ++i) {
            bytes += Format::money(qm::core::Money{int64_t(i) * 1'234'567 - 50'000'000'000}, usd, true, locale).size();
            bytes += Format::percent(double(i) / 100'000.0 - 0.3, 1, locale).size();
        }
    }
    benchmark::DoNotOptimize(bytes);
}
BENCHMARK(BM_FormatMoneyAndPercent)->Unit(benchmark::kMillisecond);

// 10,000 heat-map cells (target: under 5 ms).
static void BM_PaletteDiverging(benchmark::State& state) {
    double sum = 0;
    for (auto _ : state) {
        for (int i = 0; i < 10'000; ++i) {
            const auto d = PaletteValues::diverging(double(i % 401) / 200.0 - 1.0, i % 2 == 0);
            sum += d.fill.r + (d.whiteInk ? 1 : 0);
        }
    }
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_PaletteDiverging)->Unit(benchmark::kMillisecond);
