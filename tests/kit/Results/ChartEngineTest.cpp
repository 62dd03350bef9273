// The Chart tab's model against the real engine: an rsi2_pullback run charted on its most-traded
// security with the script's lines, lanes and day choices, and a run made from a signals folder,
// which the engine refuses to trace, charted from its prices alone.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>

#include "../Engine/EngineTestSupport.h"
#include "kit/Engine/EngineClient.h"
#include "kit/Results/ChartModel.h"
#include "kit/Trades/BarHistoryCache.h"

using namespace qm;
using namespace qm::kit;
using namespace qm::kit::testing;

namespace {

class ChartEngine : public EngineTest {};

bool chartSettled(ChartModel& model, int ms = 60000) {
    QElapsedTimer t;
    t.start();
    while (model.loading() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return !model.loading();
}

std::vector<std::string> laneTitles(const SecurityChart& chart) {
    std::vector<std::string> out;
    for (const auto& l : chart.lanes) out.push_back(l.title);
    return out;
}

}  // namespace

TEST_F(ChartEngine, TracedRunAndSignalsRunFromTheEngine) {
    const QString store = home_.path() + "/store";
    const QString runDir = home_.path() + "/run";
    const QString script = QString(QM_SOURCE_DIR) + "/resources/examples/rsi2_pullback.qlm";
    ASSERT_TRUE(qlmSucceeds({"synth", "small", store}));
    ASSERT_TRUE(qlmSucceeds({"run", script, "--store", store, "--out", runDir}));
    const core::RunFolder run = core::RunFolder::read(runDir.toStdString());
    ASSERT_FALSE(run.trades.empty());

    auto client = realClient();
    auto opened = client->open(store);
    ASSERT_TRUE(waitFor(opened));
    const std::string fingerprint = opened.result().fingerprint;
    const auto traces = std::filesystem::path(home_.path().toStdString()) / "traces";
    BarHistoryCache cache(8);

    auto model = ChartModel::model(run);
    EXPECT_EQ(model->security(), SecurityChart::defaultSecurity(run.trades, std::nullopt));
    model->load(ChartModel::engineSource(*client), fingerprint, cache, traces);
    ASSERT_TRUE(chartSettled(*model));
    ASSERT_FALSE(model->problem()) << model->problem()->text;
    ASSERT_TRUE(model->chart());
    const SecurityChart& chart = *model->chart();
    EXPECT_EQ(chart.days.size(), run.daily.size());
    EXPECT_EQ(chart.days.front(), run.daily.front().day);
    // The script's trend sits on the prices, its RSI below them.
    ASSERT_TRUE(chart.lineIndex("trend"));
    ASSERT_TRUE(chart.lineIndex("rsi2"));
    EXPECT_EQ(chart.lines[*chart.lineIndex("trend")].pane, SecurityChart::Pane::price);
    EXPECT_EQ(chart.lines[*chart.lineIndex("rsi2")].pane, SecurityChart::Pane::lower);
    EXPECT_EQ(model->lower()->name, "rsi2");
    const auto titles = laneTitles(chart);
    EXPECT_EQ(titles.front(), "In the universe");
    EXPECT_NE(std::find(titles.begin(), titles.end(), "Entry possible, long"), titles.end());
    const auto trades = model->securityTrades();
    ASSERT_FALSE(trades.empty());
    EXPECT_EQ(chart.marks.size(), 2 * trades.size() - size_t(std::count_if(trades.begin(), trades.end(),
                                                                           [](const auto& t) { return t.isOpen(); })));
    EXPECT_TRUE(std::filesystem::is_empty(traces));  // the trace file is gone once read
    // The entry of the first trade was a candidate: its day (or the close before it) explains it.
    bool explained = false;
    for (int64_t d = 0; d < int64_t(chart.days.size()) && !explained; ++d)
        explained = model->choices(d).count("possible_long") > 0;
    EXPECT_TRUE(explained);
    EXPECT_EQ(cache.fetches({fingerprint, *model->security(), std::nullopt}), 1);

    // Stepping to a trade brings its days into view.
    ASSERT_TRUE(model->stepTrade(1) || model->stepTrade(-1));
    EXPECT_TRUE(model->zoom());

    // A run from a signals folder has no script: prices and fills only, with the engine's reason.
    const QString signalsDir = home_.path() + "/signals";
    const QString signalsRun = home_.path() + "/signals-run";
    ASSERT_TRUE(qlmSucceeds({"signals", script, "--store", store, "--out", signalsDir}));
    ASSERT_TRUE(qlmSucceeds({"run", "--signals", signalsDir, "--store", store, "--out", signalsRun}));
    const core::RunFolder fromSignals = core::RunFolder::read(signalsRun.toStdString());
    auto prices = ChartModel::model(fromSignals);
    prices->load(ChartModel::engineSource(*client), fingerprint, cache, traces);
    ASSERT_TRUE(chartSettled(*prices));
    ASSERT_FALSE(prices->problem()) << prices->problem()->text;
    ASSERT_TRUE(prices->chart());
    EXPECT_TRUE(prices->chart()->lines.empty());
    EXPECT_FALSE(prices->chart()->marks.empty());
    EXPECT_EQ(prices->noLines(), "This run was made from a signals folder, so it has no script to trace.");

    // No data open: no request, and the model says so.
    auto closed = ChartModel::model(run);
    closed->load(ChartModel::engineSource(*client), std::nullopt, cache, traces);
    EXPECT_EQ(closed->problem(), (ChartModel::Problem{ChartModel::Problem::Kind::noData, {}}));
    stop(*client);
}
