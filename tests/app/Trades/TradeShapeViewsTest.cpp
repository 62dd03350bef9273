// The distribution and MAE/MFE views as a user meets them: loading, a failed analysis said, the
// engine's bins and exit lines, the placeholders for a search without results and for no closed
// trades, and a click that selects the nearest trade in both panels.
#include <gtest/gtest.h>

#include <QLabel>
#include <QMouseEvent>
#include <QTest>

#include "app/Trades/TradeDistribution.h"
#include "app/Trades/TradeExcursions.h"
#include "app/Trades/TradeChartPane.h"
#include "app/Trades/TradeTable.h"
#include "app/Trades/TradesPane.h"
#include <QComboBox>
#include "kit/Trades/TradeRuns.h"

using namespace qm;

namespace {

core::RunFolder shapeRun(std::string url) {
    return test::tradeRun({
        test::trade({.id = 1, .security = 10, .entry = "2021-03-01", .exit = "2021-03-05", .pnl = -20, .reason = core::FillReason::stop}),
        test::trade({.id = 2, .security = 20, .entry = "2021-04-01", .pnl = 30}),
        test::trade({.id = 3, .security = 20, .entry = "2021-01-04", .exit = "2021-01-08", .pnl = 10}),
    }, std::move(url));
}

core::RunBreakdown shapeBreakdown() {
    core::RunBreakdown b;
    b.trades.closedTrades = 1234;
    b.trades.returns = {{-0.1, -0.05, 0, 0.05, 0.1}, {2, 5, 7, 1}, 3, 0};
    b.trades.holding.counts = {4, 3, 2};
    b.trades.byExit = {{"STOP", 12, 7, 0.013}, {"ODD", 0, 0, std::nullopt}};
    return b;
}

}  // namespace

TEST(TradeDistribution, WaitsThenDrawsTheEngineShape) {
    auto model = kit::TradesModel::model(shapeRun("/runs/shape1"));
    app::TradeDistribution view(model);
    view.resize(900, 700);
    view.show();
    EXPECT_EQ(view.waitingText(), "Loading\u2026");
    model->loadBreakdown([](const std::optional<std::string>&) -> QFuture<core::RunBreakdown> {
        throw std::runtime_error("no data is open");
    }, std::nullopt);
    EXPECT_EQ(view.waitingText(), "No data is open.");  // a failure is said, not loading for ever

    model->setBreakdown(shapeBreakdown());
    ASSERT_FALSE(view.waiting());
    EXPECT_EQ(view.spans().size(), 5u);
    ASSERT_EQ(view.bars().size(), 3u);
    EXPECT_EQ(view.bars()[2].label, "3");
    EXPECT_EQ(view.exitText(), (QStringList{"By exit", "1,234 closed trades", "Stop loss\t12 \u00b7 58% won \u00b7 +1.3% avg",
                                            "ODD\t0 \u00b7 \u2014 won \u00b7 \u2014 avg"}));
    QCoreApplication::processEvents();
    int shown = 0;
    for (QLabel* l : view.findChildren<QLabel*>())
        if (l->text() == "Stop loss" && l->isVisible() && l->height() > 0) ++shown;
    EXPECT_EQ(shown, 1);
}

TEST(TradeExcursions, PlaceholdersFollowTheSearchAndFilters) {
    auto model = kit::TradesModel::model(shapeRun("/runs/shape2"));
    app::TradeExcursions view(model);
    EXPECT_TRUE(view.placeholderText().isEmpty());
    EXPECT_EQ(view.points().size(), 2u);  // the open trade has no excursion
    model->setQuery("zzzz");
    EXPECT_TRUE(view.placeholderText().contains("No Results for \u201czzzz\u201d"));
    model->setQuery("open");
    EXPECT_TRUE(view.placeholderText().contains("No Closed Trades"));
    model->setQuery("");
    model->setFilter(kit::TradeFilter::short_);
    EXPECT_TRUE(view.placeholderText().contains("No Closed Trades"));
}

TEST(TradeExcursions, AClickSelectsTheNearestTradeAndThePanelsStackWhenNarrow) {
    auto model = kit::TradesModel::model(shapeRun("/runs/shape3"));
    app::TradeExcursions view(model);
    view.resize(1000, 500);
    view.show();
    EXPECT_TRUE(view.panelsBeside());
    const auto& points = view.points();
    ASSERT_EQ(points.size(), 2u);
    // The loser has the lower return: its point is lower in the panel; a click at the bottom-left
    // corner, far from both, still picks the nearest.
    const auto loser = points[0].ret < points[1].ret ? points[0].id : points[1].id;
    const auto winner = points[0].ret < points[1].ret ? points[1].id : points[0].id;
    QWidget* panel = view.panel(1);
    QTest::mouseClick(panel, Qt::LeftButton, {}, QPoint(2, panel->height() - 2));
    EXPECT_EQ(model->selection(), loser);
    QTest::mouseClick(panel, Qt::LeftButton, {}, QPoint(panel->width() - 60, 30));
    EXPECT_EQ(model->selection(), winner);

    view.resize(500, 700);
    EXPECT_FALSE(view.panelsBeside());
}

TEST(TradeExcursions, TakesTheTableSPlaceBesideTheTradeChart) {
    app::TradesPane::Project project;
    project.openData = [] { return std::optional<core::OpenInfo>(); };
    project.bars.openStore = [] { return std::optional<core::OpenInfo>(); };
    project.bars.bars = [](core::SecurityID, std::optional<core::Day>, std::optional<core::Day>) {
        return QtFuture::makeReadyFuture(core::Bars{});
    };
    app::TradesPane pane(shapeRun("/runs/shape4"), project);
    pane.resize(1280, 800);
    pane.show();
    pane.model()->setView(kit::TradesView::excursions);
    ASSERT_NE(pane.excursions(), nullptr);
    EXPECT_TRUE(pane.excursions()->isVisible());
    EXPECT_FALSE(pane.table()->isVisible());
    EXPECT_TRUE(pane.chartPane()->isVisible());
    EXPECT_EQ(pane.viewPicker()->currentText(), "MAE/MFE");
    pane.model()->setView(kit::TradesView::list);
    EXPECT_FALSE(pane.excursions()->isVisible());
    EXPECT_TRUE(pane.table()->isVisible());
}
