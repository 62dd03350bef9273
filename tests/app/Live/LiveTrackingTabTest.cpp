// A live account's Tracking tab taking newer loads in place: the chart is built once the replay
// and the backtest are both there, kept when a reload brings the same curves, kept when a folder
// goes missing, and rebuilt when a curve changes.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLocale>

#include "app/Live/LiveTrackingTab.h"
#include "app/Results/EquityPanel.h"
#include "app/Design/FigureList.h"
#include "app/Design/MetricTable.h"
#include "app/Design/Palette.h"
#include "app/Results/RunChart.h"
#include "support/DrawnPlots.h"
#include "support/EmptyStateLook.h"
#include "support/SampleRun.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>

using namespace qm;
using namespace qm::app;

namespace {

std::shared_ptr<const core::RunFolder> folderOf(const std::vector<int64_t>& equities) {
    auto run = std::make_shared<core::RunFolder>();
    core::Day day{2024, 3, 4};
    for (int64_t e : equities) {
        core::DailyRow row;
        row.day = day;
        row.equity = core::Money{e * 1'000'000};
        row.cash = row.equity;
        run->daily.push_back(row);
        day = core::Day::fromDaysSinceEpoch(day.daysSinceEpoch() + 1);
    }
    return run;
}

kit::LiveLoaded loadedOf(std::shared_ptr<const core::RunFolder> replay, std::shared_ptr<const core::RunFolder> backtest,
                         const std::string& name = "Main") {
    kit::LiveLoaded loaded;
    core::LiveTracking tracking;
    tracking.account.name = name;
    loaded.tracking = tracking;
    loaded.replay = std::move(replay);
    loaded.backtest = std::move(backtest);
    return loaded;
}

}  // namespace

TEST(CurveKey, CountsRowsAndTheLastEquity) {
    EXPECT_EQ(kit::CurveKey::of(kit::LiveLoaded{}), (kit::CurveKey{{0, 0}, {0, 0}}));
    const auto key = kit::CurveKey::of(loadedOf(folderOf({100, 105}), folderOf({})));
    EXPECT_EQ(key, (kit::CurveKey{{2, 105'000'000}, {0, 0}}));
    // Equal curves give equal keys from other folder objects; a changed last day doesn't.
    EXPECT_EQ(kit::CurveKey::of(loadedOf(folderOf({100, 105}), folderOf({}))).hash(), key.hash());
    EXPECT_NE(kit::CurveKey::of(loadedOf(folderOf({100, 106}), folderOf({}))), key);
    EXPECT_NE(kit::CurveKey::of(loadedOf(folderOf({}), folderOf({100, 105}))), key);
}

TEST(LiveTrackingTab, AReloadWithTheSameFoldersKeepsTheChart) {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    LiveTrackingTab tab(loadedOf(folderOf({100, 101, 103}), folderOf({100, 102, 104})));
    EquityPanel* chart = tab.chart();
    ASSERT_TRUE(chart);
    EXPECT_EQ(tab.chartBuilds(), 1);
    EXPECT_EQ(tab.sectionTitles(), (QStringList{"Your account and the backtest", "Figures", "Day by day", "Execution"}));

    // The page reads the account again: new folder objects, the same curves, a new headline.
    tab.setLoaded(loadedOf(folderOf({100, 101, 103}), folderOf({100, 102, 104}), "Renamed"));
    EXPECT_EQ(tab.chart(), chart);
    EXPECT_EQ(tab.chartBuilds(), 1);
    EXPECT_EQ(tab.sectionTitles().size(), 4);
    EXPECT_EQ(tab.findChildren<EquityPanel*>().size(), 1);

    // Without the backtest the curves shown so far stay.
    tab.setLoaded(loadedOf(folderOf({100, 101, 103, 99}), nullptr));
    EXPECT_EQ(tab.chart(), chart);
    EXPECT_EQ(tab.chartBuilds(), 1);

    // A replay with another day: a new chart, the old one goes.
    tab.setLoaded(loadedOf(folderOf({100, 101, 103, 99}), folderOf({100, 102, 104, 105})));
    EXPECT_NE(tab.chart(), chart);
    EXPECT_EQ(tab.chartBuilds(), 2);
    EXPECT_EQ(*tab.curveKey(), (kit::CurveKey{{4, 99'000'000}, {4, 105'000'000}}));
}

TEST(LiveTrackingTab, NoTrackingShowsTheEmptyStateAndNoChart) {
    kit::LiveLoaded none;
    none.replay = folderOf({100});
    none.backtest = folderOf({100});
    LiveTrackingTab tab(none);
    EXPECT_FALSE(tab.chart());
    EXPECT_EQ(tab.chartBuilds(), 0);
    EXPECT_TRUE(tab.sectionTitles().isEmpty());
    bool empty = false;
    for (auto* l : tab.findChildren<QLabel*>()) empty |= l->text() == QStringLiteral("Nothing to Compare Yet") && !l->isHidden();
    EXPECT_TRUE(empty);
    EXPECT_EQ(test::shownSymbol(&tab, "Nothing to Compare Yet"), "dot.radiowaves.left.and.right");
}

TEST(LiveTrackingTab, TheFiguresTableShowsEveryLabelWhole) {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    LiveTrackingTab tab(loadedOf(folderOf({100, 101, 103}), folderOf({100, 102, 104})));
    tab.resize(1280, 800);
    tab.show();
    QApplication::processEvents();
    auto* table = tab.findChild<MetricTable*>(QStringLiteral("trackingFigures"));
    ASSERT_TRUE(table);
    const int column = table->horizontalHeader()->sectionSize(0);
    ASSERT_GT(table->metricModel()->rows().size(), 0u);
    for (int row = 0; row < table->model()->rowCount(); ++row) {
        const QString label = table->model()->index(row, 0).data().toString();
        // The label's text and the cell's margins on both sides.
        EXPECT_LE(table->fontMetrics().horizontalAdvance(label) + 8, column) << label.toStdString();
    }
}

// The account's and the drawdown's plots start and end at one x as drawn (a dollar axis above a
// percent axis), light and dark, in the least window, on a common and on a large screen.
TEST(LiveTrackingTab, TheStackedPlotsLineUpAsDrawn) {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    test::inLightAndDark([](bool dark) {
        for (int width : {880, 1280, 1920}) {
            SCOPED_TRACE(std::to_string(width) + (dark ? " dark" : " light"));
            LiveTrackingTab tab(loadedOf(folderOf({100'000, 100'400, 100'900, 98'000, 100'300, 100'350, 102'100}),
                                         folderOf({100'000, 100'600, 100'800, 100'300, 101'000, 101'700, 102'200})));
            tab.resize(width, 900);
            tab.show();
            ASSERT_TRUE(tab.chart());
            RunChart* equity = tab.chart()->equityChart();
            RunChart* drawdown = tab.chart()->drawdownChart();
            test::DrawnSpan e, d;
            auto measure = [&] {
                const QImage picture = tab.grab().toImage();
                e = test::drawnPlot(picture, &tab, equity);
                d = test::drawnPlot(picture, &tab, drawdown);
                return std::abs(e.left - d.left) <= 1 && std::abs(e.right - d.right) <= 1;
            };
            // Until the plots have laid out and lined up, or a generous bound.
            QElapsedTimer waited;
            waited.start();
            while (!measure() && waited.elapsed() < 20000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            ASSERT_GT(e.right - e.left, width / 2);
            EXPECT_NEAR(e.left, d.left, 1);
            EXPECT_NEAR(e.right, d.right, 1);
        }
    });
}

// On any width the figure lists' values are drawn near their labels: a row's ink, label to
// value, spans no more than the figures table's greatest width, and its value is drawn whole.
TEST(LiveTrackingTab, TheFigureListsKeepEachValueNearItsLabel) {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    for (int width : {900, 1280, 1920}) {
        SCOPED_TRACE(width);
        LiveTrackingTab tab(loadedOf(folderOf({100, 101, 103}), folderOf({100, 102, 104})));
        tab.setAttribute(Qt::WA_DontShowOnScreen);
        tab.resize(width, 1000);
        tab.show();
        QApplication::processEvents();
        for (const char* name : {"trackingRelation", "trackingExecution"}) {
            auto* list = tab.findChild<FigureList*>(QString::fromLatin1(name));
            ASSERT_TRUE(list) << name;
            ASSERT_TRUE(list->isVisible()) << name;
            const QImage picture = list->grab().toImage();
            const QRgb ground = picture.pixel(picture.width() - 1, picture.height() - 1);
            int left = picture.width(), right = -1;
            for (int y = 0; y < picture.height(); ++y)
                for (int x = 0; x < picture.width(); ++x) {
                    const QRgb p = picture.pixel(x, y);
                    if (std::abs(qRed(p) - qRed(ground)) + std::abs(qGreen(p) - qGreen(ground)) +
                            std::abs(qBlue(p) - qBlue(ground)) > 60) {
                        left = std::min(left, x);
                        right = std::max(right, x);
                    }
                }
            ASSERT_GE(right, 0) << name << ": nothing drawn";
            EXPECT_LE(right - left, 440) << name;
            // The values stand at the list's right edge, inside the tab.
            EXPECT_GE(right, list->width() - 12) << name;
            EXPECT_LE(list->mapTo(&tab, QPoint(right, 0)).x(), width) << name;
        }
    }
}

// An account on its first day has one point a side: each chart marks it in the middle of its
// plot, over that day's own date, instead of drawing nothing over the next day's.
TEST(LiveTrackingTab, AFirstDayShowsItsPointOverItsOwnDate) {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    LiveTrackingTab tab(loadedOf(folderOf({101'620}), folderOf({100'000})));
    tab.setAttribute(Qt::WA_DontShowOnScreen);
    tab.resize(1280, 900);
    tab.show();
    ASSERT_TRUE(tab.chart());
    RunChart* equity = tab.chart()->equityChart();
    RunChart* drawdown = tab.chart()->drawdownChart();
    QElapsedTimer waited;
    waited.start();
    while (drawdown->dateLabels().isEmpty() && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QApplication::processEvents();
    EXPECT_EQ(drawdown->dateLabels(), QStringList{QStringLiteral("Mar 4")});
    for (RunChart* chart : {equity, drawdown}) {
        const QColor ink = chart == equity ? Palette::accent(tab.palette()) : Palette::loss(tab.palette());
        const QImage picture = chart->grab().toImage();
        const QRectF plot = chart->chart()->plotArea();
        int marked = 0, sumX = 0;
        for (int y = int(plot.top()); y <= int(plot.bottom()); ++y)
            for (int x = int(plot.left()); x <= int(plot.right()); ++x) {
                const QColor p = picture.pixelColor(x, y);
                if (std::abs(p.red() - ink.red()) + std::abs(p.green() - ink.green()) + std::abs(p.blue() - ink.blue()) < 60) {
                    ++marked;
                    sumX += x;
                }
            }
        ASSERT_GE(marked, 12) << (chart == equity ? "equity" : "drawdown");
        // The mark stands in the middle of the plot, a few pixels either way.
        EXPECT_NEAR(double(sumX) / marked, plot.center().x(), 4) << (chart == equity ? "equity" : "drawdown");
    }

    // Each dot is whole inside its plot: the account's and the backtest's on the equity chart (at
    // the top and the foot of its values), the drawdown's at 0 %. A dot is a run of rows whose
    // middle differs strongly from the plot's ground and whose left doesn't (no rule across).
    for (RunChart* chart : {equity, drawdown}) {
        const char* name = chart == equity ? "equity" : "drawdown";
        const QImage picture = chart->grab().toImage();
        const QRectF plot = chart->chart()->plotArea();
        const int cx = int(plot.center().x());
        const QColor ground = picture.pixelColor(int(plot.left()) + 20, int(plot.center().y()) + 3);
        auto inked = [&](int x, int y) {
            const QColor p = picture.pixelColor(x, y);
            return std::abs(p.red() - ground.red()) + std::abs(p.green() - ground.green()) +
                       std::abs(p.blue() - ground.blue()) > 120;
        };
        std::vector<std::pair<int, int>> blobs;  // first and last row
        for (int y = 0; y < picture.height(); ++y) {
            bool ink = false;
            for (int x = cx - 5; x <= cx + 5 && !ink; ++x) ink = inked(x, y);
            if (!ink || inked(cx - 40, y)) continue;
            if (!blobs.empty() && blobs.back().second == y - 1)
                blobs.back().second = y;
            else
                blobs.emplace_back(y, y);
        }
        // The drawdown's date label stands below its plot; a date's tick is a row or two.
        std::erase_if(blobs, [&](const auto& b) { return b.first > plot.bottom() + 2 || b.second - b.first < 2; });
        std::string rows;
        for (const auto& [first, last] : blobs) rows += " " + std::to_string(first) + "–" + std::to_string(last);
        ASSERT_EQ(blobs.size(), chart == equity ? 2u : 1u) << name << ", rows" << rows << ", plot " << plot.top() << "–" << plot.bottom();
        for (const auto& [first, last] : blobs) {
            // A whole dot is 12 rows or so; one cut at the plot's edge about half that.
            EXPECT_GE(last - first + 1, 10) << name << ": a dot cut at " << first;
            EXPECT_GE(first, int(plot.top()) + 1) << name;
            EXPECT_LE(last, int(plot.bottom()) - 1) << name;
        }
    }
}
