// The Runs pane's work with digests in memory: 5,000 runs filtered by the search, made into rows
// and sorted (target: a keystroke, a header click or a change of grouping within 30 ms), grouped
// into sections, and the comparison's figures of eight runs.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <filesystem>

#include "kit/History/HistoryModel.h"
#include "kit/History/RunComparison.h"
#include "kit/History/RunListing.h"
#include "kit/History/RunTableText.h"

using namespace qm;
using namespace qm::kit;

namespace {

// A run and its digest are joined by the folder name alone: "/p/runs/run7" has its digest under
// "run7". The benchmarks look digests up with at(), which throws for a missing key, so both must
// be built from the same name.
struct ManyRuns {
    std::vector<RunEntry> runs;
    std::map<std::string, RunDigest> digests;
    explicit ManyRuns(int n) {
        const auto start = std::chrono::system_clock::from_time_t(1600000000);
        for (int i = 0; i < n; ++i) {
            const std::string name = "run" + std::to_string(i);
            const std::string script = i % 3 == 0 ? "ma_trend" : "rsi2_pullback";
            // Starts lie 7 minutes apart, so 5,000 runs span 34,993 minutes, a little over 24
            // days, and a full day holds about 205 of them. This spacing decides how many sections
            // grouping by day has to make.
            runs.push_back(RunEntry{"/p/runs/" + name, start + std::chrono::minutes(i * 7), script});
            RunDigest d;
            d.manifest.dataFingerprint = "fp";
            core::Metrics m;
            // Runs from -0.05 to 0.149 and repeats every 200 runs, so the sort by this figure
            // meets many ties.
            m.cagr = 0.001 * (i % 200) - 0.05;
            // Goes from 0 to 1.49 in a cycle of 150. In each cycle 66 runs have a figure above 0.5
            // and the script rsi2_pullback, which makes 2,178 of the 5,000.
            m.sharpe = 0.01 * (i % 150);
            m.maxDrawdown = -0.001 * (i % 400);
            m.closedTrades = i % 900;
            d.metrics = m;
            d.params = std::map<std::string, double>{{"entry_level", double(5 + i % 25)}, {"stop_pct", double(4 + i % 12)}};
            digests.emplace(name, std::move(d));
        }
    }
};

ManyRuns& fiveThousand() {
    static ManyRuns runs(5000);
    return runs;
}

void BM_SearchAndSortRows(benchmark::State& state) {
    auto& many = fiveThousand();
    RunsViewState view(std::filesystem::temp_directory_path());
    view.setSearchTokens({*RunFilter::token("script:rsi2_pullback")});
    view.setSearchText("sharpe > 0.5");
    std::vector<RunSortKey> order{RunSortKey{RunSortKey::Column::cagr, true}};
    for (auto _ : state) {
        const auto listed = RunListing::libraryRuns(many.runs, view, many.digests);
        std::vector<HistoryRow> rows;
        rows.reserve(listed.size());
        for (const auto& r : listed) rows.push_back(HistoryRow{r, many.digests.at(r.id()), std::nullopt, {}});
        // The sort is stable, so rows equal under every key keep the order of the listing. The
        // first key that tells two rows apart decides.
        std::stable_sort(rows.begin(), rows.end(), [&](const HistoryRow& a, const HistoryRow& b) {
            for (const auto& key : order)
                if (int c = key.compare(a, b)) return c < 0;
            return false;
        });
        benchmark::DoNotOptimize(rows);
    }
}
BENCHMARK(BM_SearchAndSortRows)->Unit(benchmark::kMillisecond);

void BM_GroupByDay(benchmark::State& state) {
    auto& many = fiveThousand();
    std::vector<HistoryRow> rows;
    // Rows are made before the timed loop, so only the grouping is measured.
    for (const auto& r : many.runs) rows.push_back(HistoryRow{r, many.digests.at(r.id()), std::nullopt, {}});
    for (auto _ : state) benchmark::DoNotOptimize(RunTableText::groups(rows, RunGrouping::day));
}
BENCHMARK(BM_GroupByDay)->Unit(benchmark::kMillisecond);

void BM_CompareEightRuns(benchmark::State& state) {
    auto& many = fiveThousand();
    RunComparison c;
    for (int i = 0; i < 8; ++i) c.runs.push_back(many.digests.at("run" + std::to_string(i)));
    const std::vector<std::string> scripts(8, "rsi2_pullback"), times(8, "t");
    for (auto _ : state) {
        benchmark::DoNotOptimize(c.metricRows());
        benchmark::DoNotOptimize(c.labels(scripts, times, false));
        benchmark::DoNotOptimize(c.issues());
    }
}
BENCHMARK(BM_CompareEightRuns)->Unit(benchmark::kMicrosecond);

}  // namespace
