// The distribution and MAE/MFE views as a user meets them: loading, a failed analysis said, the
// engine's bins and exit lines, the placeholders for a search without results and for no closed
// trades, and a click that selects the nearest trade in both panels.
#include <gtest/gtest.h>

#include <QLabel>
#include <QMouseEvent>
#include <QTest>

#include "app/Design/ChartAccess.h"
#include "app/Trades/TradeDistribution.h"
#include "app/Trades/TradeExcursions.h"
#include "app/Trades/TradeChartPane.h"
#include "app/Trades/TradeTable.h"
#include "app/Trades/TradesPane.h"
#include <QComboBox>
#include "kit/Design/Format.h"
#include "kit/Trades/TradeRuns.h"
#include "kit/Trades/TradeShapeBins.h"
#include "support/DrawnText.h"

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

// A project with no data open and no bars, whose column choices stay in the test, out of the
// application's settings.
app::TradesPane::Project noDataProject() {
    app::TradesPane::Project project;
    project.loadColumns = [] { return QByteArray(); };
    project.saveColumns = [](const QByteArray&) {};
    project.openData = [] { return std::optional<core::OpenInfo>(); };
    project.bars.openStore = [] { return std::optional<core::OpenInfo>(); };
    project.bars.bars = [](core::SecurityID, std::optional<core::Day>, std::optional<core::Day>) {
        return QtFuture::makeReadyFuture(core::Bars{});
    };
    return project;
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
    EXPECT_EQ(view.exitText(), (QStringList{"By exit", "1,234 closed trades", "Stop loss\t12 \u00b7 58.3% won \u00b7 +1.3% avg",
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
    const app::TradesPane::Project project = noDataProject();
    app::TradesPane pane(shapeRun("/runs/shape4"), project);
    ASSERT_TRUE(pane.waitForTrades());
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

TEST(TradeDistribution, HoveringABarReadsItsBinAndCountAndTheChartsSayTheirTotals) {
    auto model = kit::TradesModel::model(shapeRun("/runs/shape5"));
    app::TradeDistribution view(model);
    view.resize(900, 700);
    view.show();
    model->setBreakdown(shapeBreakdown());
    QCoreApplication::processEvents();
    // Sweeping across the return chart meets every bin once, in order, with its count.
    QWidget* returns = view.chart(0);
    QStringList seen;
    for (int x = 0; x < returns->width(); ++x) {
        const QStringList card = view.readoutAt(0, QPointF(x, returns->height() / 2.0));
        if (!card.isEmpty() && (seen.isEmpty() || seen.back() != card.join('|'))) seen << card.join('|');
    }
    const auto titles = kit::TradeShapeBins::returnTitles(shapeBreakdown().trades.returns);
    const std::vector<int64_t> counts{3, 2, 5, 7, 1};
    ASSERT_EQ(seen.size(), qsizetype(titles.size()));
    for (size_t i = 0; i < titles.size(); ++i)
        EXPECT_EQ(seen[qsizetype(i)], QString::fromStdString(titles[i]) + "|Trades|" + QString::number(counts[i]));
    EXPECT_EQ(app::chartAccessValue(returns), "18 trades");
    EXPECT_EQ(app::chartAccessValue(view.chart(1)), "9 trades");
    EXPECT_TRUE(view.chart(1)->accessibleDescription().startsWith("1 bar held: 4; 2 bars held: 3"));

    // The pointer over the holding chart's first bar shows its readout; leaving hides it.
    QWidget* holding = view.chart(1);
    QPointF over;
    for (int x = 0; x < holding->width() && over.isNull(); ++x)
        if (!view.readoutAt(1, QPointF(x, holding->height() / 2.0)).isEmpty()) over = QPointF(x + 2, holding->height() / 2.0);
    QMouseEvent move(QEvent::MouseMove, over, holding->mapToGlobal(over), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(holding, &move);
    EXPECT_EQ(view.hoverReadout(1), (QStringList{"1 bar held", "Trades", "4"}));
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(holding, &leave);
    EXPECT_TRUE(view.hoverReadout(1).isEmpty());
}

TEST(TradeExcursions, HoveringAPointReadsTheTradeAndThePanelsSayHowManyTrades) {
    auto model = kit::TradesModel::model(shapeRun("/runs/shape6"));
    app::TradeExcursions view(model);
    view.resize(1000, 500);
    view.show();
    QCoreApplication::processEvents();
    ASSERT_EQ(view.points().size(), 2u);
    const auto& loser = view.points()[0].ret < view.points()[1].ret ? view.points()[0] : view.points()[1];
    const QPointF at = view.pointAt(0, loser.id);
    const QStringList card = view.readoutAt(0, at + QPointF(3, 3));
    ASSERT_EQ(card.size(), 5);
    EXPECT_TRUE(card[0].startsWith("AA"));  // trade 1 is in Alpha
    EXPECT_EQ(card[1], "Worst move");
    EXPECT_EQ(card[2], QString::fromStdString(kit::Format::signedPercent(loser.mae, 1)));
    EXPECT_EQ(card[3], "Return");
    EXPECT_EQ(card[4], QString::fromStdString(kit::Format::signedPercent(loser.ret, 1)));
    EXPECT_TRUE(view.readoutAt(0, at + QPointF(40, 40)).isEmpty());  // out of reach

    QWidget* panel = view.panel(1);
    const QPointF best = view.pointAt(1, loser.id);
    QMouseEvent move(QEvent::MouseMove, best, panel->mapToGlobal(best), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(panel, &move);
    ASSERT_FALSE(view.hoverReadout(1).isEmpty());
    EXPECT_EQ(view.hoverReadout(1)[1], "Best move");
    for (int i : {0, 1}) EXPECT_EQ(app::chartAccessValue(view.panel(i)), "2 closed trades");
    model->setQuery("exit:stop");
    EXPECT_EQ(app::chartAccessValue(view.panel(0)), "1 closed trade");
}

TEST(TradeDistribution, MadeOverABreakdownAlreadyLoadedShowsItsExitRows) {
    auto model = kit::TradesModel::model(shapeRun("/runs/shape7"));
    model->setBreakdown(shapeBreakdown());  // the By Security view asked for it first
    app::TradeDistribution view(model);
    view.resize(900, 700);
    view.show();
    QCoreApplication::processEvents();
    int shown = 0;
    for (QLabel* l : view.findChildren<QLabel*>())
        if (l->text() == "Stop loss" && l->isVisible() && l->height() > 0 && l->width() > 0) ++shown;
    EXPECT_EQ(shown, 1);
}

TEST(TradeDistribution, APaneOpenedOnTheDistributionShowsItsExitRows) {
    auto model = kit::TradesModel::model(shapeRun("/runs/shape8"));
    model->setBreakdown(shapeBreakdown());
    model->setView(kit::TradesView::distribution);
    const app::TradesPane::Project project = noDataProject();
    app::TradesPane pane(shapeRun("/runs/shape8"), project);
    ASSERT_TRUE(pane.waitForTrades());
    pane.resize(1280, 800);
    QPixmap painted = pane.grab();
    ASSERT_NE(pane.distribution(), nullptr);
    int shown = 0;
    for (QLabel* l : pane.distribution()->findChildren<QLabel*>())
        if (l->text() == "Stop loss" && l->isVisibleTo(&pane) && l->height() > 0 && l->width() > 0) ++shown;
    EXPECT_EQ(shown, 1);
}

// The charts' figures (the returns under the bars, the counts beside them) stand as tall as figures
// at the least legible size, on a desktop whose text is small as on any other.
TEST(TradeDistribution, TheChartsFiguresAreDrawnAtLeastAsTallAsTheLeastLegible) {
    auto model = kit::TradesModel::model(shapeRun("/runs/shape9"));
    app::TradeDistribution view(model);
    view.resize(900, 700);
    view.show();
    model->setBreakdown(shapeBreakdown());
    QCoreApplication::processEvents();
    for (int c = 0; c < 2; ++c) {
        SCOPED_TRACE(c);
        QWidget* chart = view.chart(c);
        const QImage image = chart->grab().toImage();
        const QColor ground = test::groundOf(image, image.rect());
        // The labels under the plot: the chart's last rows, short of the counts' column at its end,
        // hold nothing else.
        const QRect under(0, image.height() - 16, image.width() * 4 / 5, 16);
        EXPECT_GE(test::inkHeight(image, under, ground), test::leastFigureHeight() - 0.5);
    }
}
