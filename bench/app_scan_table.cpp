// The scan table once the engine has answered: the sample's last day (about 450 members) read,
// sorted by score and laid out (target 100 ms); a year with Every Member (114,078 rows, about
// 19 MB) read and laid out (400 ms); that year re-sorted by a number column (60 ms) and by a text
// column (150 ms); and a row picked in it, which redraws the pane without sorting again.
#include <benchmark/benchmark.h>

#include <QApplication>

#include "OffscreenApp.h"
#include "ScanBenchFixture.h"
#include "app/Scan/ScanTableView.h"

using namespace qm;

namespace {

constexpr int scoreColumn = 11, nameColumn = 3;

// The view shown at a window's size, and everything it has to draw drawn.
void drawn(app::ScanTableView& view) {
    if (!view.isVisible()) {
        view.resize(1100, 700);
        view.show();
    }
    view.viewport()->repaint();
    QApplication::processEvents();
}

void readAndShow(benchmark::State& s, int64_t rows, bool oneDay, const char* name) {
    bench::offscreenApp();
    const auto file = bench::scanFile(rows, 451, name);
    for (auto _ : s) {
        auto state = std::make_shared<kit::ScanState>();
        state->setSortOrder({{scoreColumn, true}});
        app::ScanTableView view(state);
        state->finished(core::ScanResult{}, kit::ScanTable::read(file, bench::scanColumns()));
        view.refresh(oneDay);
        drawn(view);
    }
}

void BM_ScanLastDayReadAndShown(benchmark::State& s) { readAndShow(s, 451, true, "qm-bench-scan-day.csv"); }
void BM_ScanYearReadAndShown(benchmark::State& s) { readAndShow(s, 114'078, false, "qm-bench-scan-year.csv"); }

// A year's table on screen, sorted by `column` one way and then the other, in turn.
void resorted(benchmark::State& s, int column) {
    bench::offscreenApp();
    auto state = std::make_shared<kit::ScanState>();
    app::ScanTableView view(state);
    state->finished(core::ScanResult{},
                    kit::ScanTable::read(bench::scanFile(114'078, 451, "qm-bench-scan-year.csv"), bench::scanColumns()));
    view.refresh(false);
    drawn(view);
    bool forward = true;
    for (auto _ : s) {
        state->setSortOrder({{column, forward}});
        view.refresh(false);
        drawn(view);
        forward = !forward;
    }
}

void BM_ScanYearResortedByNumber(benchmark::State& s) { resorted(s, scoreColumn); }
void BM_ScanYearResortedByText(benchmark::State& s) { resorted(s, nameColumn); }

void BM_ScanYearRowPicked(benchmark::State& s) {
    bench::offscreenApp();
    auto state = std::make_shared<kit::ScanState>();
    app::ScanTableView view(state);
    state->finished(core::ScanResult{},
                    kit::ScanTable::read(bench::scanFile(114'078, 451, "qm-bench-scan-year.csv"), bench::scanColumns()));
    state->setSortOrder({{scoreColumn, true}});
    view.refresh(false);
    drawn(view);
    int64_t id = 0;
    for (auto _ : s) {
        state->setSelectedRow(++id % 40);
        view.refresh(false);
        drawn(view);
    }
}

}  // namespace

BENCHMARK(BM_ScanLastDayReadAndShown)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanYearReadAndShown)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ScanYearResortedByNumber)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanYearResortedByText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanYearRowPicked)->Unit(benchmark::kMillisecond);
