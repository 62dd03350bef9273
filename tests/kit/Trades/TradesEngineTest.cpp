// The trades model against the real engine: a run of the RSI-2 example on synthetic data, its
// first trade's chart from "data.bars" through the cache, and the doubtful trades from
// "run.analyze".
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>

#include "../Engine/EngineTestSupport.h"
#include "kit/Engine/EngineClient.h"
#include "kit/Trades/TradesModel.h"

using namespace qm;
using namespace qm::kit;
using namespace qm::kit::testing;

namespace {

// Adds nothing to the fixture; it gives these tests a suite name of their own.
class TradesEngine : public EngineTest {};

// Runs the event loop until the condition holds or the time is up, because the model's answers
// arrive as events on this thread. The condition is asked once more at the end, so an answer that
// came in the last pass still counts.
bool settleUntil(const std::function<bool()>& done, int ms = 60000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

}  // namespace

TEST_F(TradesEngine, FirstTradeChartAndDoubtfulTradesFromTheEngine) {
    const QString store = home_.path() + "/store";
    const QString runDir = home_.path() + "/run";
    // The store must exist before the next command, which runs the example on it.
    ASSERT_TRUE(qlmSucceeds({"synth", "small", store}));
    ASSERT_TRUE(qlmSucceeds({"run", QString(QM_SOURCE_DIR) + "/resources/examples/rsi2_pullback.qlm", "--store", store, "--out", runDir}));
    const core::RunFolder run = core::RunFolder::read(runDir.toStdString());
    ASSERT_FALSE(run.trades.empty());

    auto client = realClient();
    auto opened = client->open(store);
    ASSERT_TRUE(waitFor(opened));
    // The fingerprint comes from the answer to open(), so that must have arrived first. It is part
    // of the key under which the cache counts its fetches.
    const std::string fingerprint = opened.result().fingerprint;

    auto model = TradesModel::model(run);
    BarHistoryCache cache(4);
    const auto source = TradesModel::engineBars(*client);
    model->loadChart(source, fingerprint, cache, 0);
    // Waiting for a problem as well as a chart lets a failure end the wait at once, and the next
    // line then prints its message.
    ASSERT_TRUE(settleUntil([&] { return model->chart().has_value() || model->chartProblem().has_value(); }));
    ASSERT_FALSE(model->chartProblem()) << model->chartProblem()->message;
    const auto& chart = *model->chart();
    const TradeItem& first = *model->item(model->selection());
    EXPECT_EQ(chart.tradeID, first.id());
    EXPECT_EQ(chart.candles[size_t(chart.entryIndex)].day(), first.trade.entry.day);
    // The chart must begin before the entry, with at least one earlier bar.
    EXPECT_GT(chart.entryIndex, 0);
    EXPECT_EQ(cache.fetches({fingerprint, first.trade.security, std::nullopt}), 1);

    // Another trade of the same security comes from the cache at once.
    for (const auto& item : model->items()) {
        if (item.id() == first.id() || item.trade.security != first.trade.security) continue;
        model->setSelection(item.id());
        model->loadChart(source, fingerprint, cache, 0);
        // There is no wait here on purpose: the chart must be ready when loadChart returns, which
        // only bars already in the cache allow.
        ASSERT_TRUE(model->chart());
        EXPECT_EQ(model->chart()->tradeID, item.id());
        EXPECT_FALSE(model->loading());
        break;
    }
    // Still one fetch, so the second chart did not ask the engine again.
    EXPECT_EQ(cache.fetches({fingerprint, first.trade.security, std::nullopt}), 1);

    // The analysis with the store answers; the doubtful trades found (if any) are the run's own.
    bool answered = false;
    const auto analyze = TradesModel::engineAnalyze(*client, runDir.toStdString());
    auto probe = analyze(store.toStdString());
    ASSERT_TRUE(waitFor(probe));
    // Either a result or a reason for skipping counts as an answer, since the synthetic data need
    // not contain doubtful trades.
    answered = probe.result().doubtful.has_value() || probe.result().doubtfulSkipped.has_value();
    EXPECT_TRUE(answered);
    model->loadDoubtful(analyze, store.toStdString(), fingerprint);
    // The condition never holds, so this simply handles events for 1.5 seconds. An empty result is
    // allowed, which leaves nothing definite to wait for.
    settleUntil([&] { return false; }, 1500);
    for (const auto& [key, findings] : model->doubtful()) {
        // Each key must belong to a trade the model holds, and a trade without findings must not
        // be listed.
        EXPECT_NE(model->item(key), nullptr);
        EXPECT_FALSE(findings.empty());
    }
    stop(*client);
}
