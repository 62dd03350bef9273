// The Returns, Robustness and Assumptions tabs of a 20-year run (5,040 days, 10,000 trades), each
// laid out and painted at 1280 × 800 (targets: Returns under 50 ms; Robustness with all three
// check results and a stress plot over 220 runs, and Assumptions, under 30 ms each).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <cstdlib>

#include "OffscreenApp.h"
#include "RunFolderFixture.h"
#include "app/Results/AssumptionsTab.h"
#include "app/Results/ReturnsTab.h"
#include "app/Results/RobustnessTab.h"

using namespace qm;

namespace {

// A symmetric spread around mid, with mean and median equal. With mid 0.5 and width 0.4 the
// quantiles are 0.1, 0.3, 0.5, 0.7 and 0.9.
core::Distribution tabsSpread(double mid, double width) {
    core::Distribution d;
    d.mean = d.q50 = mid;
    d.q05 = mid - width;
    d.q25 = mid - width / 2;
    d.q75 = mid + width / 2;
    d.q95 = mid + width;
    return d;
}

// Shared pointers let each iteration hand the same data to a new tab without copying the run.
struct TabsBenchRun {
    std::shared_ptr<core::RunFolder> run;
    std::shared_ptr<kit::RunAnalysis> analysis;
    std::shared_ptr<core::RunBreakdown> breakdown;
};

// Built on the first call and kept for the process. The benchmarks call it before their loops, so
// building it is never timed.
const TabsBenchRun& tabsRun() {
    static const TabsBenchRun r = [] {
        TabsBenchRun t;
        t.run = std::make_shared<core::RunFolder>(bench::makeLargeRun());
        // The returns cycle through small fixed values: yearly ones from -0.02 to 0.04, monthly
        // ones from -0.004 to 0.004. January 2004 gives 2005 % 9 = 7, so 0.003.
        core::Metrics m;
        for (int y = 2004; y <= 2023; ++y) {
            m.yearlyReturns.push_back({y, 0.01 * (y % 7) - 0.02});
            for (int mo = 1; mo <= 12; ++mo) m.monthlyReturns.push_back({y, mo, 0.001 * ((y + mo) % 9) - 0.004});
        }
        m.bestYear = m.yearlyReturns[5];
        m.worstYear = m.yearlyReturns[2];
        // One return fewer than the run's 5,040 days, as a return needs a day before it.
        m.returns = 5039;
        m.cagr = 0.05;
        t.run->metrics = m;
        t.run->script = std::string(200, 'x') + "\n";
        // The analysis is made from the run as it stands here, with metrics and script set; the
        // check results below are added to the run afterwards.
        t.analysis = std::make_shared<kit::RunAnalysis>(*t.run);
        t.breakdown = std::make_shared<core::RunBreakdown>();
        t.breakdown->rolling = core::RunBreakdown::Rolling{};
        auto& rolling = *t.breakdown->rolling;
        rolling.window = 252;
        // The first point is at index 252, once a full window lies behind it, then every fifth
        // day: 958 points for 5,040 days. The three lists grow together and stay equally long.
        for (size_t i = 252; i < t.run->daily.size(); i += 5) {
            rolling.dates.push_back(t.run->daily[i].day);
            rolling.ret.push_back(0.0001 * double(i % 300) - 0.01);
            rolling.sharpe.push_back(0.001 * double(i % 900) - 0.3);
        }
        // Copied after the loop, so the benchmark's line has a value for each date too.
        rolling.benchmarkRet = rolling.ret;
        std::vector<core::RunBreakdown::Fall> falls;
        // Peaks lie 400 days apart with each bottom 50 days later. The last bottom is at index
        // 3750, so the run must have more days than that. Depths go from -0.01 to -0.10.
        for (int i = 0; i < 10; ++i) {
            core::RunBreakdown::Fall f;
            f.peak = t.run->daily[size_t(100 + i * 400)].day;
            f.bottom = t.run->daily[size_t(150 + i * 400)].day;
            f.depth = -0.01 * (i + 1);
            falls.push_back(f);
        }
        t.breakdown->drawdowns = falls;
        core::RandomEntries re;
        re.runs = 500;
        re.p = 0.2;
        re.run.sharpe = 0.8;
        re.run.cagr = 0.05;
        re.run.maxDrawdown = -0.2;
        core::RandomEntries::Spread spread;
        spread.sharpe.dist = tabsSpread(0.5, 0.4);
        spread.cagr.dist = tabsSpread(0.03, 0.03);
        spread.maxDrawdown.dist = tabsSpread(-0.25, 0.08);
        re.random = spread;
        t.run->randomEntries = re;
        core::StressTests st;
        st.runs = 200;
        // The stress tests and capacity scales reuse the random-entry check's figures for the run,
        // so the checks agree on what the run itself did.
        st.run = re.run;
        st.costs.run = re.run;
        st.late.run = re.run;
        core::RandomEntries::Spread missed = spread;
        st.missed.summary = missed;
        // As many entries as st.runs says. Only cagr differs between them, rising from 0 to
        // 0.0398, which spreads the points of the plot.
        std::vector<core::RandomEntries::Figures> runs(200, re.run);
        for (size_t i = 0; i < runs.size(); ++i) runs[i].cagr = 0.0002 * double(i);
        st.missed.runs = runs;
        t.run->stressTests = st;
        core::CapacityTest cap;
        for (int i = 0; i < 5; ++i) {
            core::CapacityTest::Scale s;
            // The LL suffix and the int operand give a 64-bit product; the amounts would not fit
            // in 32 bits. The five scales are one to five times the first, with cuts from 0 to
            // 0.04.
            s.initialCash = core::Money{100'000'000'000LL * (i + 1)};
            s.run = re.run;
            s.cut = 0.01 * i;
            cap.scales.push_back(s);
        }
        t.run->capacityTest = cap;
        core::MonteCarlo mc;
        mc.paths = 1000;
        mc.meanBlock = 10;
        mc.cagr = tabsSpread(0.05, 0.04);
        mc.maxDrawdown = tabsSpread(-0.2, 0.06);
        t.run->monteCarlo = mc;
        return t;
    }();
    return r;
}

// One frame of a laid-out tab, as the window paints it.
void tabsPaint(QWidget& tab) {
    // Premultiplied ARGB is the format Qt's raster painter handles fastest, so converting pixels
    // adds little to the measure.
    QImage frame(1280, 800, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&frame);
    // render() also settles the layout of a widget that was never shown, so the tabs need no
    // show() and no event loop turn.
    tab.render(&p);
}

}  // namespace

// Each iteration makes a new tab, so construction, inputs, layout and one frame are all timed.
static void BM_ReturnsTab(benchmark::State& state) {
    qm::bench::offscreenApp();
    const TabsBenchRun& r = tabsRun();
    for (auto _ : state) {
        app::ReturnsTab tab;
        kit::ReturnsInputs in;
        in.run = r.run;
        in.analysis = r.analysis;
        in.breakdown = r.breakdown;
        tab.setInputs(in);
        tab.resize(1280, 800);
        tabsPaint(tab);
    }
}
BENCHMARK(BM_ReturnsTab)->Unit(benchmark::kMillisecond);

// The check results reach the tab inside the run, where tabsRun() stored them; only the breakdown
// is passed beside it.
static void BM_RobustnessTab(benchmark::State& state) {
    qm::bench::offscreenApp();
    const TabsBenchRun& r = tabsRun();
    for (auto _ : state) {
        app::RobustnessTab tab;
        app::RobustnessInputs in;
        in.run = r.run;
        in.breakdown = r.breakdown;
        tab.setInputs(in);
        tab.resize(1280, 800);
        tabsPaint(tab);
    }
}
BENCHMARK(BM_RobustnessTab)->Unit(benchmark::kMillisecond);

static void BM_AssumptionsTab(benchmark::State& state) {
    qm::bench::offscreenApp();
    const TabsBenchRun& r = tabsRun();
    for (auto _ : state) {
        app::AssumptionsTab tab;
        app::AssumptionsInputs in;
        in.folder = "/bench/run";
        in.run = r.run;
        in.analysis = r.analysis;
        // This tab has its final size before its inputs arrive, the reverse of the order in the
        // other two benchmarks.
        tab.resize(1280, 800);
        tab.setInputs(in);
        tabsPaint(tab);
    }
}
BENCHMARK(BM_AssumptionsTab)->Unit(benchmark::kMillisecond);
