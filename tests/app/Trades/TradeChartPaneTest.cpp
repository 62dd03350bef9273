// The selected trade's chart as a user meets it in the Trades tab: the chart with its title and
// facts, a hovered bar's prices in place of the facts, the fills of a trade of several, Show on
// Chart with the trade's days, the note when the open data is not the run's, and what shows when
// the data has no bars or the prices can't be loaded.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QApplication>
#include <QMouseEvent>
#include <QTest>

#include "app/Design/Tag.h"
#include "app/Trades/TradeChartPane.h"
#include "app/Trades/TradesPane.h"
#include "kit/Design/DateText.h"
#include "kit/Trades/TradeRuns.h"

using namespace qm;
using app::TradesPane;

namespace {

const char* const runData = "1111111111111111";

// 120 weekday bars of security 10 from Jan 4, 2021: closes 100, 101, ...
core::Bars history() {
    core::Bars b;
    b.id = core::SecurityID{10};
    for (core::Day d = test::day("2021-01-04"); b.dates.size() < 120; d = core::Day::fromDaysSinceEpoch(d.daysSinceEpoch() + 1)) {
        if (d.weekday() > 5) continue;
        const int64_t px = (100 + int64_t(b.dates.size())) * 1'000'000;
        b.dates.push_back(d);
        b.open.push_back(core::Money{px});
        b.high.push_back(core::Money{px + 500'000});
        b.low.push_back(core::Money{px - 500'000});
        b.close.push_back(core::Money{px + 250'000});
        b.volume.push_back(1000);
    }
    return b;
}

core::FillRow fill(int64_t seq, const char* when, core::Side side, int64_t qty, double price) {
    core::FillRow f;
    f.seq = seq;
    f.moment = core::Moment{test::day(when), std::nullopt};
    f.security = core::SecurityID{10};
    f.side = side;
    f.qty = f.requested = core::Quantity{qty, 0};
    f.price = core::Money{int64_t(price * 1e6)};
    f.reason = side == core::Side::buy ? core::FillReason::entrySignal : core::FillReason::exitSignal;
    return f;
}

// Trade 1: AA bought twice and sold once; trade 2: BB still open.
core::RunFolder chartRun(const std::string& url) {
    auto run = test::tradeRun({
        test::trade({.id = 1, .security = 10, .entry = "2021-03-01", .exit = "2021-03-10", .pnl = 40, .barsHeld = 7,
                     .entryPrice = 140, .qty = 20}),
        test::trade({.id = 2, .security = 20, .entry = "2021-04-01", .pnl = 5}),
    }, url);
    run.manifest.dataFingerprint = runData;
    run.fills = {fill(1, "2021-03-01", core::Side::buy, 10, 140), fill(2, "2021-03-02", core::Side::buy, 10, 140),
                 fill(3, "2021-03-10", core::Side::sell, 20, 142)};
    return run;
}

struct Window {
    std::string open = runData;
    std::function<core::Bars(core::SecurityID)> bars = [](core::SecurityID) { return history(); };
    std::vector<std::tuple<int64_t, core::Day, core::Day>> shown;

    TradesPane::Project project() {
        TradesPane::Project p;
        p.loadColumns = [] { return QByteArray(); };
        p.saveColumns = [](const QByteArray&) {};
        auto info = [this] {
            core::OpenInfo o;
            o.fingerprint = open;
            o.store = "/data/store";
            return std::optional<core::OpenInfo>(o);
        };
        p.openData = info;
        p.bars.openStore = info;
        p.bars.bars = [this](core::SecurityID id, std::optional<core::Day>, std::optional<core::Day>) {
            try {
                return QtFuture::makeReadyFuture(bars(id));
            } catch (...) {
                QPromise<core::Bars> failed;
                failed.start();
                failed.setException(std::current_exception());
                failed.finish();
                return failed.future();
            }
        };
        p.showOnChart = [this](const kit::TradeItem& item, core::Day from, core::Day to) {
            shown.emplace_back(item.tradeID(), from, to);
        };
        return p;
    }
};

void moveOver(QWidget* w, QPointF at) {
    QMouseEvent move(QEvent::MouseMove, at, w->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &move);
}

// Waits for the chart load under way to end.
bool settles(const TradesPane& pane) {
    for (int i = 0; i < 300 && pane.model()->loading(); ++i) QTest::qWait(10);
    return !pane.model()->loading();
}

// Shows the pane, 1280 by 800, once its trades are in, with trade `index` of the list chosen and
// its chart loaded.
void showTrade(TradesPane& pane, size_t index) {
    ASSERT_TRUE(pane.waitForTrades());
    pane.resize(1280, 800);
    pane.show();
    pane.model()->setSelection(pane.model()->items()[index].id());
    ASSERT_TRUE(settles(pane));
}

}  // namespace

TEST(TradeChartPane, ChartsTheSelectedTradeAndShowsAHoveredBar) {
    Window w;
    TradesPane pane(chartRun("/runs/tradeChart1"), w.project());
    ASSERT_NO_FATAL_FAILURE(showTrade(pane, 0));
    auto* chart = pane.chartPane();
    EXPECT_EQ(chart->stateText(), "");
    EXPECT_TRUE(chart->titleText().startsWith("AA \u00b7 Long \u00b7 "));
    // The ticker is drawn at its full height in the title line.
    QTest::qWait(20);
    const QLabel* ticker = nullptr;
    for (const QLabel* l : chart->findChildren<QLabel*>())
        if (l->text() == "AA") ticker = l;
    ASSERT_NE(ticker, nullptr);
    EXPECT_TRUE(ticker->isVisibleTo(chart));
    EXPECT_GE(ticker->parentWidget()->height(), ticker->sizeHint().height());
    const QString facts = chart->factsText();
    EXPECT_TRUE(facts.startsWith("Bought 20 at $140.00, sold at $142.00 \u00b7 7 bars")) << facts.toStdString();
    EXPECT_EQ(chart->mismatchText(), "");
    // Two buys and a sell: one chip per fill, the opening ones with a plus.
    const QStringList chips = chart->fillChips();
    ASSERT_EQ(chips.size(), 3);
    EXPECT_TRUE(chips[0].contains("+10 at $140.00"));
    EXPECT_TRUE(chips[2].contains("\u221220 at $142.00"));

    // The pointer left of the first candle hovers it; its prices replace the facts until it leaves.
    QWidget* candles = chart->candleChart();
    moveOver(candles, QPointF(1, candles->height() / 2.0));
    ASSERT_EQ(chart->hover()->index(), 0);
    EXPECT_TRUE(chart->factsText().contains("Jan 4, 2021")) << chart->factsText().toStdString();  // the first bar held
    EXPECT_TRUE(chart->factsText().contains("O</span>"));
    moveOver(candles, QPointF(chart->candleX(5), candles->height() / 2.0));
    EXPECT_EQ(chart->hover()->index(), 5);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(candles, &leave);
    EXPECT_EQ(chart->hover()->index(), std::nullopt);
    EXPECT_EQ(chart->factsText(), facts);
}

// The open trade's badge in the title line says what it is marked at; when its security's bars
// ended while it was held, it names the last bar.
TEST(TradeChartPane, TheOpenBadgeNamesTheLastBarOfBarsThatEnded) {
    for (const bool ended : {false, true}) {
        SCOPED_TRACE(ended ? "bars ended" : "bars go on");
        Window w;
        auto run = chartRun(ended ? "/runs/tradeChartEnded" : "/runs/tradeChartOpen");
        if (ended)
            run.warnings.push_back({.code = "DATA_ENDS_WHILE_HELD", .date = test::day("2021-04-09"), .security = core::SecurityID{20},
                                    .message = "BB has no bars after 2021-04-09: its position is held at that close to the end of the run"});
        TradesPane pane(run, w.project());
        ASSERT_NO_FATAL_FAILURE(showTrade(pane, 1));
        std::vector<const app::Tag*> open;
        for (const app::Tag* t : pane.chartPane()->findChildren<app::Tag*>())
            if (t->text().startsWith("Open")) open.push_back(t);
        ASSERT_EQ(open.size(), 1u);
        const QString lastBar = QString::fromStdString(kit::DateText::day(test::day("2021-04-09")));
        EXPECT_EQ(open.front()->text(), ended ? QStringLiteral("Open \u00b7 last bar ") + lastBar : QStringLiteral("Open"));
        EXPECT_EQ(open.front()->toolTip(),
                  ended ? QStringLiteral("Still open at the end of the run: BB has no bars after %1, so its P&L is marked at that day\u2019s close")
                              .arg(lastBar)
                        : QStringLiteral("Still open at the end of the run: its P&L is marked at the last close"));
    }
}

TEST(TradeChartPane, ShowOnChartGivesTheTradesDays) {
    Window w;
    TradesPane pane(chartRun("/runs/tradeChart2"), w.project());
    ASSERT_NO_FATAL_FAILURE(showTrade(pane, 0));
    auto* chart = pane.chartPane();
    chart->showOnChartButton()->click();
    pane.model()->setSelection(pane.model()->items().back().id());  // open: the entry day alone
    ASSERT_TRUE(settles(pane));
    ASSERT_EQ(chart->stateText(), "");
    EXPECT_TRUE(chart->factsText().endsWith("marked at the last close"));
    chart->showOnChartButton()->click();
    ASSERT_EQ(w.shown.size(), 2u);
    EXPECT_EQ(w.shown[0], std::make_tuple(int64_t(1), test::day("2021-03-01"), test::day("2021-03-10")));
    EXPECT_EQ(w.shown[1], std::make_tuple(int64_t(2), test::day("2021-04-01"), test::day("2021-04-01")));
}

TEST(TradeChartPane, OtherDataShowsTheMismatchNote) {
    Window w;
    w.open = "2222222222222222";
    TradesPane pane(chartRun("/runs/tradeChart3"), w.project());
    ASSERT_NO_FATAL_FAILURE(showTrade(pane, 0));
    EXPECT_EQ(pane.chartPane()->mismatchText(),
              "Prices come from other data than this run used, so fills may not sit on these bars.");
    // Back on the run's data the note goes.
    w.open = runData;
    pane.reload();
    ASSERT_TRUE(settles(pane));
    EXPECT_EQ(pane.chartPane()->mismatchText(), "");
}

TEST(TradeChartPane, NoBarsAndFailedLoadsSaySo) {
    Window w;
    w.bars = [](core::SecurityID id) -> core::Bars {
        if (id == core::SecurityID{20}) throw std::runtime_error("The engine stopped.");
        core::Bars none;
        none.id = id;
        return none;
    };
    // Prices of its own data: none that earlier charts left in the shared cache.
    w.open = "4444444444444444";
    TradesPane pane(chartRun("/runs/tradeChart4"), w.project());
    ASSERT_NO_FATAL_FAILURE(showTrade(pane, 0));
    auto* chart = pane.chartPane();
    EXPECT_EQ(chart->stateText(), "No Prices for AA");
    EXPECT_EQ(chart->stateDescription(),
              "The open data has no bars for this security from Mar 1, 2021 to Mar 10, 2021, while the trade was held.");
    pane.model()->setSelection(pane.model()->items().back().id());
    ASSERT_TRUE(settles(pane));
    EXPECT_EQ(chart->stateText(), "Can\u2019t Load Prices");
    EXPECT_EQ(chart->stateDescription(), "The engine stopped.");
}
