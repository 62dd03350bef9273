// The Trades tab as a user meets it: a run without trades, the figures over what is listed, the
// search field with Esc, the side filter, and the chart beside or below the table by width.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QThreadPool>

#include "app/Trades/TradeChartPane.h"
#include "app/Trades/TradeTable.h"
#include "app/Trades/TradesPane.h"
#include "kit/Trades/TradeRuns.h"

using namespace qm;
using app::TradesPane;

namespace {

core::RunFolder paneRun(std::string url) {
    return test::tradeRun({
        test::trade({.id = 1, .security = 10, .entry = "2021-03-01", .exit = "2021-03-05", .pnl = -20, .reason = core::FillReason::stop}),
        test::trade({.id = 2, .security = 20, .entry = "2021-04-01", .pnl = 30}),
        test::trade({.id = 3, .security = 20, .entry = "2021-01-04", .exit = "2021-01-08", .pnl = 10}),
    }, std::move(url));
}

// No data open: the chart says so and nothing is fetched.
TradesPane::Project noData(int* fetches) {
    TradesPane::Project p;
    // Column choices stay in the test, out of the application's settings.
    p.loadColumns = [] { return QByteArray(); };
    p.saveColumns = [](const QByteArray&) {};
    p.openData = [] { return std::optional<core::OpenInfo>(); };
    p.bars.openStore = [] { return std::optional<core::OpenInfo>(); };
    p.bars.bars = [fetches](core::SecurityID, std::optional<core::Day>, std::optional<core::Day>) {
        ++*fetches;
        return QtFuture::makeReadyFuture(core::Bars{});
    };
    return p;
}

}  // namespace

TEST(TradesPane, ARunWithoutTradesMakesNoModel) {
    int fetches = 0;
    TradesPane pane(test::tradeRun({}, "/runs/paneEmpty"), noData(&fetches));
    EXPECT_EQ(pane.model(), nullptr);
    EXPECT_EQ(pane.table(), nullptr);
}

TEST(TradesPane, FiguresFollowTheSearchAndEscClearsIt) {
    int fetches = 0;
    TradesPane pane(paneRun("/runs/pane1"), noData(&fetches));
    ASSERT_TRUE(pane.waitForTrades());
    pane.resize(1280, 800);
    pane.show();
    EXPECT_TRUE(pane.figuresText().contains("<b>3</b>"));
    EXPECT_TRUE(pane.figuresText().contains(">open<"));
    EXPECT_TRUE(pane.figuresText().contains("50.0%"));  // one of two closed trades won
    pane.searchField()->setText("exit:stop");
    EXPECT_EQ(pane.model()->rows().size(), 1u);
    EXPECT_TRUE(pane.figuresText().contains("trade<"));  // one trade: the singular
    EXPECT_FALSE(pane.figuresText().contains(">open<"));
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(pane.searchField(), &esc);
    EXPECT_EQ(pane.model()->query(), "");
    EXPECT_EQ(pane.model()->rows().size(), 3u);
    pane.filterPicker()->setCurrentIndex(2);  // Short
    EXPECT_TRUE(pane.model()->rows().empty());
    EXPECT_EQ(pane.table()->noticeTitle(), "No Short Trades");
    EXPECT_EQ(pane.chartPane()->stateText(), "No Trade Selected");
    EXPECT_EQ(fetches, 0);
}

TEST(TradesPane, ChartBesideFrom1080PointsAndBelowUnder) {
    int fetches = 0;
    TradesPane pane(paneRun("/runs/pane2"), noData(&fetches));
    ASSERT_TRUE(pane.waitForTrades());
    pane.resize(1080, 800);
    pane.show();
    QApplication::processEvents();
    EXPECT_TRUE(pane.chartBeside());
    EXPECT_EQ(pane.chartPane()->width(), 454);
    pane.resize(1079, 800);
    QApplication::processEvents();
    EXPECT_FALSE(pane.chartBeside());
    EXPECT_EQ(pane.chartPane()->height(), 400);
    pane.resize(1000, 600);
    QApplication::processEvents();
    EXPECT_EQ(pane.chartPane()->height(), 300);
    pane.resize(1000, 1200);
    QApplication::processEvents();
    EXPECT_EQ(pane.chartPane()->height(), 520);
    EXPECT_EQ(pane.chartPane()->stateText(), "No Data Open");
}

TEST(TradesPane, ColumnChoicesAreStoredAndComeBack) {
    int fetches = 0;
    QByteArray stored;
    int saves = 0;
    auto project = noData(&fetches);
    project.loadColumns = [&] { return stored; };
    project.saveColumns = [&](const QByteArray& state) {
        stored = state;
        ++saves;
    };
    {
        TradesPane pane(paneRun("/runs/pane3"), project);
        ASSERT_TRUE(pane.waitForTrades());
        QMenu* menu = pane.table()->columnMenu();
        for (QAction* a : menu->actions())
            if (a->text() == "Flags") a->setChecked(true);
            else if (a->text() == "Side") a->setChecked(false);
        delete menu;
    }
    EXPECT_GE(saves, 2);
    TradesPane again(paneRun("/runs/pane3"), project);
    ASSERT_TRUE(again.waitForTrades());
    const auto& columns = again.table()->tableModel()->columns();
    for (size_t i = 0; i < columns.size(); ++i) {
        if (columns[i] == app::TradeColumn::flags) { EXPECT_FALSE(again.table()->isColumnHidden(int(i))); }
        if (columns[i] == app::TradeColumn::side) { EXPECT_TRUE(again.table()->isColumnHidden(int(i))); }
    }
}

TEST(TradesPane, ANewRunLoadsItsTradesOffTheGuiThreadAndAHeldOneShowsAtOnce) {
    int fetches = 0;
    TradesPane pane(paneRun("/runs/paneLoading"), noData(&fetches));
    // Until the items are made the tab shows its loading state and has no model yet.
    EXPECT_TRUE(pane.isLoading());
    EXPECT_EQ(pane.model(), nullptr);
    EXPECT_EQ(pane.table(), nullptr);
    EXPECT_NE(pane.findChild<QWidget*>("tradesLoading"), nullptr);
    ASSERT_TRUE(pane.waitForTrades());
    EXPECT_FALSE(pane.isLoading());
    ASSERT_NE(pane.model(), nullptr);
    EXPECT_EQ(pane.model()->rows().size(), 3u);
    EXPECT_EQ(pane.table()->tableModel()->rowCount(), 3);
    EXPECT_EQ(pane.findChild<QWidget*>("tradesLoading"), nullptr);
    pane.model()->setQuery("pnl<0");

    // The run's model is held: a second pane of it shows the same model, its query kept, at once.
    TradesPane again(paneRun("/runs/paneLoading"), noData(&fetches));
    EXPECT_FALSE(again.isLoading());
    EXPECT_EQ(again.model(), pane.model());
    EXPECT_EQ(again.model()->rows().size(), 1u);
}

TEST(TradesPane, APaneGoneBeforeItsTradesAreMadeDropsThem) {
    int fetches = 0;
    std::vector<core::TradeRow> rows;
    for (int i = 0; i < 20000; ++i)
        rows.push_back(test::trade({.id = i + 1, .security = 10 + 10 * (i % 3), .entry = "2021-03-01", .exit = "2021-03-05",
                                    .pnl = double(i % 11) - 5}));
    const core::RunFolder big = test::tradeRun(rows, "/runs/paneGone");
    {
        auto* pane = new TradesPane(big, noData(&fetches));
        EXPECT_TRUE(pane->isLoading());
        delete pane;  // e.g. the results show another run
    }
    // Whatever the worker made is thrown away: no model of that run is kept.
    QThreadPool::globalInstance()->waitForDone();
    QApplication::processEvents();
    EXPECT_EQ(kit::TradesModel::held("/runs/paneGone"), nullptr);

    // Shown again, it loads afresh.
    TradesPane pane(big, noData(&fetches));
    ASSERT_TRUE(pane.waitForTrades());
    EXPECT_EQ(pane.model()->items().size(), 20000u);
    EXPECT_EQ(kit::TradesModel::held("/runs/paneGone"), pane.model());
}
