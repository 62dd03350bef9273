// What a finished search's pages compute on every draw, over a full grid of 100 × 100 settings
// (10,000 trials, the limit): the stability grid, the neighbourhood of the best setting, and the
// trials table's lines built and sorted by a column.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>

#include "kit/Search/Neighbourhood.h"
#include "kit/Search/StabilityGrid.h"
#include "kit/Search/TrialLine.h"
#include "kit/Search/TrialsTable.h"

using namespace qm;

namespace {

const core::SearchFolder& benchSearch() {
    static const core::SearchFolder folder = [] {
        core::SearchFolder f;
        std::vector<double> values;
        for (int i = 1; i <= 100; ++i) values.push_back(i);
        for (const char* name : {"fast", "slow"}) {
            core::SearchSpec::Axis a;
            a.name = name;
            a.lo = 1;
            a.hi = 100;
            a.step = 1;
            a.values = values;
            f.spec.space.push_back(a);
        }
        std::mt19937_64 rng(3);
        std::uniform_real_distribution<double> u(-1, 2);
        for (int y = 1; y <= 100; ++y)
            for (int x = 1; x <= 100; ++x) {
                core::TrialRow r;
                r.trial = int64_t(f.trials.size());
                r.params = {{"fast", double(x)}, {"slow", double(y)}};
                r.fitness = u(rng);
                r.cagr = u(rng);
                r.maxDrawdown = -std::abs(u(rng));
                r.sharpe = u(rng);
                f.trials.push_back(r);
            }
        f.luck.bestTrial = 5050;
        return f;
    }();
    return folder;
}

void BM_StabilityGrid(benchmark::State& state) {
    const auto& f = benchSearch();
    for (auto _ : state) benchmark::DoNotOptimize(kit::StabilityGrid::make(f, "fast", std::string("slow")));
}
BENCHMARK(BM_StabilityGrid)->Unit(benchmark::kMillisecond);

void BM_Neighbourhood(benchmark::State& state) {
    const auto& f = benchSearch();
    for (auto _ : state) benchmark::DoNotOptimize(kit::Neighbourhood::of(f));
}
BENCHMARK(BM_Neighbourhood)->Unit(benchmark::kMillisecond);

// 0: fitness, 1: CAGR, 2: max drawdown, 3: Sharpe, 4: the first axis's value.
void BM_TrialLinesSorted(benchmark::State& state) {
    const auto& f = benchSearch();
    const int column = int(state.range(0));
    for (auto _ : state) {
        auto lines = kit::TrialLine::lines(f);
        std::stable_sort(lines.begin(), lines.end(), [column](const kit::TrialLine& a, const kit::TrialLine& b) {
            switch (column) {
                case 0: return a.fitnessKey() > b.fitnessKey();
                case 1: return a.cagrKey() > b.cagrKey();
                case 2: return a.drawdownKey() > b.drawdownKey();
                case 3: return a.sharpeKey() > b.sharpeKey();
                default: return a.values[0] < b.values[0];
            }
        });
        benchmark::DoNotOptimize(lines.data());
    }
}
BENCHMARK(BM_TrialLinesSorted)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

// The trials tab's own table model: made (sorted by fitness, as it opens) and then sorted by one
// column in descending order, as a click on its header does. Columns: trial, fast, slow, fitness,
// CAGR, Max DD, Sharpe, trades.
void BM_TrialsTableMadeAndSorted(benchmark::State& state) {
    const auto& f = benchSearch();
    const int column = int(state.range(0));
    for (auto _ : state) {
        kit::TrialsTable table(f);
        table.sort(column, Qt::DescendingOrder);
        benchmark::DoNotOptimize(table.line(0).id());
    }
}
BENCHMARK(BM_TrialsTableMadeAndSorted)->DenseRange(0, 7)->Unit(benchmark::kMillisecond);

}  // namespace
