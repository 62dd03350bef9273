// The Returns tab on an rsi2_pullback run made by the real engine, with the engine's breakdown:
// what it shows, the compared run's columns, clicks that open the Timeline, and pictures of it,
// light and dark, under build/shots-returns/.
#include <gtest/gtest.h>
#include <QLabel>

#include <QApplication>
#include <QCheckBox>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QLineEdit>
#include <QTableView>
#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>

#include "app/Design/Fonts.h"
#include "app/Design/Palette.h"
#include "app/Design/SignedValue.h"
#include "app/Design/TableStyle.h"
#include "app/Results/ConditionSplitSection.h"
#include "app/Results/ReturnsTab.h"
#include "kit/Results/ReturnsFigures.h"
#include "kit/Design/Format.h"
#include "kit/Engine/EngineClient.h"
#include "kit/Results/ResultsFormat.h"
#include "support/DrawnText.h"
#include "support/ScratchDir.h"
#include "support/SampleRun.h"
#include "support/TableLook.h"

using namespace qm;

namespace {

template <typename T>
T returnsWait(QFuture<T> f) {
    while (!f.isFinished()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return f.result();
}

class ReturnsRun : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new test::ScratchDir("returns");
        const auto store = dir_->path() / "store";
        runPath_ = dir_->path() / "runs" / "rsi2-run";
        ok_ = test::synthSmallStore(store);
        if (!ok_) return;
        ok_ = test::runRsi2Pullback(store, runPath_, test::writeMarketBenchmark(store, dir_->path() / "settings.json"));
        if (!ok_) return;
        run_ = std::make_shared<core::RunFolder>(core::RunFolder::read(runPath_));
        analysis_ = std::make_shared<kit::RunAnalysis>(*run_);
        kit::EngineClient client(QString::fromUtf8(QM_QLM_PATH), QString::fromStdString((dir_->path() / "engine.log").string()));
        breakdown_ = std::make_shared<core::RunBreakdown>(returnsWait(client.analyze(QString::fromStdString(runPath_.string()))));
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
        run_.reset();
        analysis_.reset();
        breakdown_.reset();
    }

    kit::ReturnsInputs inputs(bool withCompared) {
        kit::ReturnsInputs in;
        in.run = run_;
        in.analysis = analysis_;
        in.breakdown = breakdown_;
        if (withCompared) {
            in.comparedRun = run_;
            in.comparedFolder = "rsi2-other";
            in.comparedTitle = "Run 1";
        }
        in.comparesOnTabs = [this] { return compares_; };
        in.setComparesOnTabs = [this](bool on) { compares_ = on; };
        in.inspectOnTimeline = [this](kit::DayWindow w) { inspected_ = w; };
        return in;
    }

    // Gives the tab this run's inputs and shows it, the given width by 800, its events handled.
    void showTab(app::ReturnsTab& tab, bool withCompared, int width = 1280) {
        tab.setInputs(inputs(withCompared));
        tab.resize(width, 800);
        tab.show();
        QApplication::processEvents();
    }

    bool compares_ = true;
    std::optional<kit::DayWindow> inspected_;
    static test::ScratchDir* dir_;
    static std::filesystem::path runPath_;
    static std::shared_ptr<core::RunFolder> run_;
    static std::shared_ptr<kit::RunAnalysis> analysis_;
    static std::shared_ptr<core::RunBreakdown> breakdown_;
    static bool ok_;
};

test::ScratchDir* ReturnsRun::dir_ = nullptr;
std::filesystem::path ReturnsRun::runPath_;
std::shared_ptr<core::RunFolder> ReturnsRun::run_;
std::shared_ptr<kit::RunAnalysis> ReturnsRun::analysis_;
std::shared_ptr<core::RunBreakdown> ReturnsRun::breakdown_;
bool ReturnsRun::ok_ = false;

}  // namespace

TEST_F(ReturnsRun, ShowsYearsAgainstTheBenchmarkAndTheComparedRun) {
    ASSERT_TRUE(ok_);
    app::ReturnsTab tab;
    showTab(tab, true);
    ASSERT_FALSE(tab.showsEmptyState());
    EXPECT_EQ(tab.benchmark(), "SYNSPY");
    const QStringList callouts = tab.calloutTexts();
    ASSERT_EQ(callouts.size(), 2);
    EXPECT_TRUE(callouts[0].startsWith("Best year"));
    EXPECT_TRUE(callouts[0].contains("SYNSPY "));
    EXPECT_TRUE(callouts[1].contains("Run 1 "));
    EXPECT_EQ(tab.yearTable()->headers(),
              (QStringList{"Year", "Return", "", "Run 1", "Change", "SYNSPY", "Difference", "Max drawdown"}));
    const auto cells = tab.yearTable()->cells();
    ASSERT_EQ(cells.size(), analysis_->years.size());
    EXPECT_EQ(cells[0][4], "+0.0 pts");  // compared with itself

    // Unticking "Beside Run 1" removes the compared column and Change, and the callouts' line.
    ASSERT_TRUE(tab.comparedToggle()->isVisible());
    EXPECT_EQ(tab.comparedToggle()->text(), "Beside Run 1");
    tab.comparedToggle()->click();
    EXPECT_FALSE(compares_);
    EXPECT_EQ(tab.yearTable()->headers(), (QStringList{"Year", "Return", "", "SYNSPY", "Difference", "Max drawdown"}));
    EXPECT_FALSE(tab.calloutTexts()[1].contains("Run 1"));
    tab.comparedToggle()->click();
    EXPECT_TRUE(tab.yearTable()->headers().contains("Change"));
}

TEST_F(ReturnsRun, HeatmapAndWorstFallsOpenTheTimeline) {
    ASSERT_TRUE(ok_);
    app::ReturnsTab tab;
    showTab(tab, false);
    EXPECT_FALSE(tab.comparedToggle()->isVisible());
    auto* heat = tab.heatmap();
    const int lastRow = int(analysis_->months.rows.size()) - 1;
    const QPointF at = heat->cellRect(lastRow, 3).center();  // March of the last year
    QMouseEvent press(QEvent::MouseButtonPress, at, heat->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, heat->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(heat, &press);
    QApplication::sendEvent(heat, &release);
    ASSERT_TRUE(inspected_);
    const int year = int(analysis_->months.rows.back().year);
    const auto& days = analysis_->curve.samples;
    // From the month's base (the last sample of February) to its last sample.
    EXPECT_EQ(days[size_t(inspected_->lower)].day.year, year);
    EXPECT_EQ(days[size_t(inspected_->lower)].day.month, 2);
    EXPECT_EQ(days[size_t(inspected_->lower) + 1].day.month, 3);
    EXPECT_EQ(days[size_t(inspected_->upper)].day.month, 3);
    // The cell tells its month's return, the benchmark's beside it, and that a click opens the Timeline.
    const auto& lastYear = analysis_->months.rows.back();
    const QString help = heat->helpAt(lastRow, 3);
    EXPECT_TRUE(help.endsWith("\nClick to inspect it on the Timeline.")) << help.toStdString();
    if (lastYear.months[2]) {
        EXPECT_TRUE(help.startsWith(QString::fromStdString(kit::ResultsFormat::month({year, 3}) + ": " +
                                                           kit::Format::signedPercent(*lastYear.months[2], 2))))
            << help.toStdString();
    }
    if (lastYear.months[2]) { EXPECT_EQ(heat->cellText(lastRow, 3).toStdString(), kit::Format::signedPercent(*lastYear.months[2], 1)); }
    heat->resize(200, heat->height());  // too narrow for the figures: the tiles keep their colour alone
    EXPECT_TRUE(heat->cellText(lastRow, 3).isEmpty());

    ASSERT_TRUE(breakdown_->drawdowns && !breakdown_->drawdowns->empty());
    const int falls = int(breakdown_->drawdowns->size());
    EXPECT_EQ(tab.fallsTable()->model()->rowCount(), falls);
    EXPECT_EQ(tab.fallsTable()->height(), 24 * falls + 32);
    // The context menu over a row offers "Show on Timeline" for that row; over no row it has none.
    QTableView* fallsTable = tab.fallsTable();
    fallsTable->clearSelection();
    const int belowRows = fallsTable->rowViewportPosition(falls - 1) + fallsTable->rowHeight(falls - 1) + 1;
    ASSERT_LT(belowRows, fallsTable->viewport()->height());
    EXPECT_EQ(tab.fallsMenu(QPoint(5, belowRows)), nullptr);
    const QPoint overSecond = fallsTable->visualRect(fallsTable->model()->index(std::min(1, falls - 1), 0)).center();
    std::unique_ptr<QMenu> menu(tab.fallsMenu(overSecond));
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions()[0]->text(), "Show on Timeline");
    inspected_.reset();
    menu->actions()[0]->trigger();
    ASSERT_TRUE(inspected_);
    EXPECT_EQ(days[size_t(inspected_->lower)].day,
              std::max((*breakdown_->drawdowns)[size_t(std::min(1, falls - 1))].peak, days.front().day));
    inspected_.reset();
    tab.showFall(0);
    ASSERT_TRUE(inspected_);
    EXPECT_EQ(days[size_t(inspected_->lower)].day, std::max((*breakdown_->drawdowns)[0].peak, days.front().day));
}

// The worst falls are a table like every other: each title and figure whole in its column, and its
// rows shaded on to the page's right margin (measured on the whole page, unscrolled), on a common and on a large screen, light and dark.
TEST_F(ReturnsRun, TheWorstFallsTableShowsEveryTitleWholeAndEndsAtThePagesMargin) {
    ASSERT_TRUE(ok_);
    const test::InTheApplicationsStyle style;
    test::inLightAndDark([&](bool dark) {
        for (const int width : {1280, 1920}) {
            SCOPED_TRACE(std::to_string(width) + (dark ? " dark" : " light"));
            app::ReturnsTab tab;
            tab.setAttribute(Qt::WA_DontShowOnScreen);
            showTab(tab, true, width);
            QTableView* falls = tab.fallsTable();
            ASSERT_GT(falls->model()->rowCount(), 1);
            const auto cut = test::cutTexts(*falls);
            EXPECT_TRUE(cut.empty()) << "cut: " << cut.front();
            // Along the second row (shaded apart from the first), the last pixel that differs from
            // the page beside the table lies at the heat map's right edge, which spans the page.
            QWidget* page = tab.findChild<QScrollArea*>()->widget();
            const QImage picture = page->grab().toImage();
            const int y = falls->mapTo(page, QPoint(0, falls->rowViewportPosition(1) + falls->horizontalHeader()->height() + 4)).y();
            const QRgb ground = picture.pixel(4, y);
            int right = -1;
            for (int x = 0; x < picture.width(); ++x) {
                const QRgb p = picture.pixel(x, y);
                if (std::abs(qRed(p) - qRed(ground)) + std::abs(qGreen(p) - qGreen(ground)) + std::abs(qBlue(p) - qBlue(ground)) > 6)
                    right = x;
            }
            const int pageRight = tab.heatmap()->mapTo(page, QPoint(tab.heatmap()->width(), 0)).x();
            EXPECT_NEAR(right, pageRight, 3) << "the table ends at " << right << " of a page ending at " << pageRight;
        }
    });
}

// The note under the worst falls is set as a note: the callout size, in the secondary colour.
TEST_F(ReturnsRun, TheWorstFallsNoteIsACalloutInTheSecondaryColour) {
    ASSERT_TRUE(ok_);
    app::ReturnsTab tab;
    tab.setInputs(inputs(false));
    tab.resize(1280, 800);
    QLabel* note = nullptr;
    for (QLabel* l : tab.findChildren<QLabel*>())
        if (l->text().startsWith("Measured as the max drawdown is")) note = l;
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->font().pointSizeF(), app::Fonts::style(app::TextStyle::callout).pointSizeF());
    EXPECT_EQ(note->palette().color(QPalette::WindowText), app::Palette::secondary(tab.palette()));
}

// The yearly returns table is a table like every other (rows of the style's height, regular titles,
// alternate shades, no grid): at 1280 and 1920 wide it shows its wide form with every title and
// figure whole, runs on to the page's right edge, and draws each year's bar from the centre of its
// column, the longest reaching the edge of its half.
TEST_F(ReturnsRun, TheYearlyTableHasTheTableLookAndRunsToThePagesEdge) {
    ASSERT_TRUE(ok_);
    const test::InTheApplicationsStyle style;
    test::inLightAndDark([&](bool dark) {
        for (const int width : {1280, 1920}) {
            SCOPED_TRACE(std::to_string(width) + (dark ? " dark" : " light"));
            app::ReturnsTab tab;
            tab.setAttribute(Qt::WA_DontShowOnScreen);
            showTab(tab, true, width);
            app::ReturnsYearTable* years = tab.yearTable();
            QTableView* view = years->view();
            ASSERT_TRUE(years->wide());
            ASSERT_EQ(view->model()->rowCount(), int(analysis_->years.size()));
            EXPECT_TRUE(test::hasTheTableLook(*view));
            const auto cut = test::cutTexts(*view);
            EXPECT_TRUE(cut.empty()) << "cut: " << test::joined(cut);
            // Every row is shown whole: the table is as tall as its header and rows.
            EXPECT_GE(view->viewport()->height(), view->rowViewportPosition(view->model()->rowCount() - 1) +
                                                      view->rowHeight(0));
            EXPECT_TRUE(test::rowsReachThePanesEdge(*view));
            QWidget* page = tab.findChild<QScrollArea*>()->widget();
            const int pageRight = tab.heatmap()->mapTo(page, QPoint(tab.heatmap()->width(), 0)).x();
            EXPECT_NEAR(view->mapTo(page, QPoint(view->width(), 0)).x(), pageRight, 3);

            // The bars: the year of the largest return, up or down, draws its bar in its colour from
            // the middle of the column, rightwards for a gain and leftwards for a loss, as long as
            // its share of the scale the whole table shares takes of the half's 70 points.
            const int bar = years->barColumn();
            ASSERT_GE(bar, 0);
            const QImage cells = view->viewport()->grab().toImage();
            size_t big = 0;
            for (size_t i = 0; i < analysis_->years.size(); ++i)
                if (std::fabs(analysis_->years[i].ret.value_or(0)) > std::fabs(analysis_->years[big].ret.value_or(0))) big = i;
            const double ret = analysis_->years[big].ret.value_or(0);
            ASSERT_NE(ret, 0);
            const QColor ink = app::Palette::diverging(ret < 0 ? -1 : 1, dark).first;
            const double limit = kit::YearTable::barLimit(analysis_->years);
            const int left = view->columnViewportPosition(bar), columnW = view->columnWidth(bar);
            const int y = view->rowViewportPosition(int(big)) + view->rowHeight(int(big)) / 2;
            int first = -1, last = -1;
            for (int x = left; x < left + columnW; ++x) {
                const QColor c = cells.pixelColor(x, y);
                if (std::abs(c.red() - ink.red()) + std::abs(c.green() - ink.green()) + std::abs(c.blue() - ink.blue()) < 24) {
                    if (first < 0) first = x;
                    last = x;
                }
            }
            ASSERT_GE(first, 0) << "no bar drawn";
            const double middle = left + columnW / 2.0;
            EXPECT_NEAR(ret > 0 ? first : last + 1, middle, 3);
            EXPECT_NEAR(last - first + 1, 70 * std::fabs(ret) / limit, 4);
        }
    });
}

// Narrowed, the table first leaves out the bar and Difference and keeps every figure whole while the
// narrow form's columns fit; narrower still, its columns give way alike and it never reaches past
// its width.
TEST_F(ReturnsRun, ANarrowYearlyTableKeepsItsFiguresWholeWhileTheyFit) {
    ASSERT_TRUE(ok_);
    const test::InTheApplicationsStyle style;
    app::ReturnsTab tab;
    tab.setAttribute(Qt::WA_DontShowOnScreen);
    showTab(tab, true);
    app::ReturnsYearTable* years = tab.yearTable();
    QTableView* view = years->view();
    const int wideW = int(years->wideWidth());
    years->resize(wideW, years->height());
    EXPECT_TRUE(years->wide());
    EXPECT_TRUE(test::cutTexts(*view).empty()) << test::joined(test::cutTexts(*view));
    years->resize(wideW - 1, years->height());
    ASSERT_FALSE(years->wide());
    EXPECT_EQ(years->barColumn(), -1);
    EXPECT_EQ(view->model()->columnCount(), years->headers().size());
    EXPECT_TRUE(test::cutTexts(*view).empty()) << test::joined(test::cutTexts(*view));
    EXPECT_LE(test::columnsEnd(*view), view->viewport()->width());
    for (const int width : {420, 300}) {
        SCOPED_TRACE(width);
        years->resize(width, years->height());
        EXPECT_LE(test::columnsEnd(*view), view->viewport()->width());
        EXPECT_LE(view->width(), width);
        for (int c = 0; c < view->model()->columnCount(); ++c) EXPECT_GT(view->columnWidth(c), 2 * app::TableStyle::cellMargin);
    }
}

// A year the run covers in part carries its "partial" tag beside the year, drawn in the year's cell
// and explained in its tooltip; a year without a return reads "—" in the missing tone and draws no
// bar, only the centre line and the benchmark's mark.
TEST(ReturnsYearTable, APartialYearIsTaggedAndAMissingReturnDrawsNoBar) {
    const test::InTheApplicationsStyle style;
    kit::YearRow partial;
    partial.year = 2021;
    partial.ret = 0.12;
    partial.benchmark = 0.05;
    partial.maxDrawdown = -0.04;
    partial.first = core::Day{2021, 3, 3};
    partial.last = core::Day{2021, 12, 31};
    partial.partial = true;
    kit::YearRow missing;
    missing.year = 2022;
    missing.benchmark = -0.06;
    missing.maxDrawdown = -0.08;
    missing.first = core::Day{2022, 1, 3};
    missing.last = core::Day{2022, 12, 30};
    app::ReturnsYearTable table;
    table.setRows({partial, missing}, std::string("SPY"), std::nullopt);
    table.resize(900, table.sizeHint().height());
    table.show();
    QApplication::processEvents();
    ASSERT_TRUE(table.wide());
    QTableView* view = table.view();
    const QModelIndex year = view->model()->index(0, 0);
    EXPECT_EQ(year.data().toString(), "2021");
    EXPECT_EQ(year.data(Qt::ToolTipRole).toString().toStdString(), kit::YearTable::partialHelp(partial));
    EXPECT_FALSE(view->model()->index(1, 0).data(Qt::ToolTipRole).isValid());
    // Ink to the right of the year's digits: the tag on the partial year's row alone.
    const QImage cells = view->viewport()->grab().toImage();
    const QFont figures = view->model()->index(0, 0).data(Qt::FontRole).value<QFont>();
    const int afterYear = app::TableStyle::cellMargin + QFontMetrics(figures).horizontalAdvance("2021") + 4;
    const auto inkAfter = [&](int row) {
        const int top = view->rowViewportPosition(row), h = view->rowHeight(row);
        const QColor ground = cells.pixelColor(view->columnWidth(0) - 2, top + 2);
        int ink = 0;
        for (int x = afterYear; x < view->columnWidth(0); ++x)
            for (int y = top + 3; y < top + h - 3; ++y)
                if (std::abs(cells.pixelColor(x, y).lightness() - ground.lightness()) > 50) ++ink;
        return ink;
    };
    EXPECT_GT(inkAfter(0), 20);
    EXPECT_EQ(inkAfter(1), 0);
    // The missing return: an em dash in the missing tone, and no bar in its colour of either sign.
    const QModelIndex ret = view->model()->index(1, 1);
    EXPECT_EQ(ret.data().toString(), QString::fromUtf8("\u2014"));
    EXPECT_EQ(ret.data(Qt::ForegroundRole).value<QBrush>().color(), app::toneInk(kit::Tone::missing, view->palette()));
    const int bar = table.barColumn();
    ASSERT_GE(bar, 0);
    const int y = view->rowViewportPosition(1) + view->rowHeight(1) / 2;
    int strategyInk = 0, benchmarkInk = 0;
    const QColor benchmark = app::Palette::benchmark(view->palette());
    for (int x = view->columnViewportPosition(bar); x < view->columnViewportPosition(bar) + view->columnWidth(bar); ++x) {
        const QColor c = cells.pixelColor(x, y);
        for (int sign : {-1, 1}) {
            const QColor ink = app::Palette::diverging(sign, false).first;
            if (std::abs(c.red() - ink.red()) + std::abs(c.green() - ink.green()) + std::abs(c.blue() - ink.blue()) < 24) ++strategyInk;
        }
        if (std::abs(c.red() - benchmark.red()) + std::abs(c.green() - benchmark.green()) + std::abs(c.blue() - benchmark.blue()) < 24)
            ++benchmarkInk;
    }
    EXPECT_EQ(strategyInk, 0);
    EXPECT_GE(benchmarkInk, 1);
}

// Asking to split the days by a condition at the foot of the page keeps the page where it is: the
// condition's field takes the keyboard where the button stood, in sight, instead of the focus
// passing up the page first and taking the page with it.
TEST_F(ReturnsRun, AskingForAConditionKeepsThePageWhereItIs) {
    ASSERT_TRUE(ok_);
    app::ReturnsTab tab;
    tab.setInputs(inputs(true));
    tab.resize(1280, 800);
    tab.show();
    tab.activateWindow();
    QApplication::processEvents();
    app::ConditionSplitSection* split = tab.conditionSplit();
    ASSERT_TRUE(split);
    ASSERT_TRUE(split->showsIntroduction());
    auto* scroll = tab.findChild<QScrollArea*>();
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    QApplication::processEvents();
    const int at = scroll->verticalScrollBar()->value();
    ASSERT_GT(at, 400);
    split->askButton()->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), split->askButton());
    // Every widget the keyboard passes to on the way.
    std::vector<QWidget*> went;
    const auto watching =
        QObject::connect(qApp, &QApplication::focusChanged, &tab, [&](QWidget*, QWidget* now) { went.push_back(now); });
    split->askButton()->click();
    QObject::disconnect(watching);
    QApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), split->field());
    EXPECT_EQ(went, std::vector<QWidget*>{split->field()});
    EXPECT_NEAR(scroll->verticalScrollBar()->value(), at, 60);
    const QPoint field = split->field()->mapTo(scroll->viewport(), QPoint(0, 0));
    EXPECT_GE(field.y(), 0);
    EXPECT_LE(field.y() + split->field()->height(), scroll->viewport()->height());
}

// The heat map's figures are drawn at least as tall as figures at the least legible size, in
// light and dark, and stand out from their tile as text should.
// The desktop turns dark with the page showing: the best year's title, in the secondary level,
// reads on the dark ground as it does on a page opened dark.
TEST_F(ReturnsRun, TheCalloutsFollowAChangeOfAppearance) {
    ASSERT_TRUE(ok_);
    const QPalette light = QApplication::palette();
    app::ReturnsTab tab;
    showTab(tab, false);
    const auto titleContrast = [&] {
        for (QLabel* l : tab.findChildren<QLabel*>()) {
            if (!l->isVisible() || !l->text().contains("Best year")) continue;
            const QImage image = l->grab().toImage();
            const QRect title(0, 0, image.width(), l->fontMetrics().height());
            return test::strongestContrast(image, title, test::groundOf(image, title));
        }
        return 0.0;
    };
    EXPECT_GE(titleContrast(), 3.0) << "light";
    QApplication::setPalette(test::darkPalette());
    QApplication::processEvents();
    EXPECT_GE(titleContrast(), 3.0) << "turned dark";
    QApplication::setPalette(light);
}

TEST_F(ReturnsRun, HeatmapFiguresAreDrawnLegibly) {
    ASSERT_TRUE(ok_);
    test::inLightAndDark([&](bool dark) {
        app::ReturnsTab tab;
        showTab(tab, false);
        auto* heat = tab.heatmap();
        const QImage image = heat->grab().toImage();
        const double least = test::leastFigureHeight();
        int measured = 0;
        for (int row = 0; row < int(analysis_->months.rows.size()); ++row)
            for (int month = 1; month <= 13; ++month) {
                if (heat->cellText(row, month).isEmpty()) continue;
                const QRect cell = heat->cellRect(row, month).toAlignedRect().adjusted(3, 3, -3, -3);
                const QColor fill = test::groundOf(image, cell);
                const int height = test::inkHeight(image, cell, fill);
                EXPECT_GE(height, least - 0.5) << "row " << row << " month " << month << (dark ? " dark" : " light");
                EXPECT_GE(test::strongestContrast(image, cell, fill), 4.5) << "row " << row << " month " << month;
                ++measured;
            }
        EXPECT_GT(measured, 24);
    });
}

// The rolling charts' dates and figures are drawn at least as tall as figures at the least legible
// size: the dates under the Sharpe chart and the figures beside each chart.
TEST_F(ReturnsRun, RollingFiguresAreDrawnLegibly) {
    ASSERT_TRUE(ok_);
    app::ReturnsTab tab;
    showTab(tab, false);
    QWidget* rolling = tab.rolling();
    ASSERT_TRUE(rolling->isVisible());
    const QImage image = rolling->grab().toImage();
    const QColor ground = test::groundOf(image, image.rect());
    // The dates stand in the last rows, under the plots; the figures in the column at the end.
    const QRect dates(0, image.height() - 18, image.width() - 60, 18);
    EXPECT_GE(test::inkHeight(image, dates, ground), test::leastFigureHeight() - 0.5);
    const QRect figures(image.width() - 52, 0, 52, image.height() - 20);
    // Every figure of the column: each band of inked rows is one figure's height.
    int measured = 0;
    for (int height : test::inkBands(image, figures, ground, 120)) {
        EXPECT_GE(height, test::leastFigureHeight() - 0.5);
        ++measured;
    }
    EXPECT_GE(measured, 4);
}

TEST_F(ReturnsRun, NoSummaryShowsNoReturns) {
    ASSERT_TRUE(ok_);
    auto bare = std::make_shared<core::RunFolder>(*run_);
    bare->metrics.reset();
    kit::ReturnsInputs in = inputs(false);
    in.run = bare;
    app::ReturnsTab tab;
    tab.setInputs(in);
    EXPECT_TRUE(tab.showsEmptyState());
}

TEST_F(ReturnsRun, RendersLightAndDark) {
    ASSERT_TRUE(ok_);
    const auto out = test::shotsFolder("shots-returns");
    test::inLightAndDark([&](bool dark) {
        app::ReturnsTab tab;
        showTab(tab, true);
        const std::string mode = dark ? "dark" : "light";
        EXPECT_TRUE(test::saveShot(tab, out / ("returns-top-" + mode + ".png")));
        // The whole column, unscrolled, for a look at every section.
        QWidget* body = tab.findChild<QScrollArea*>()->widget();
        EXPECT_TRUE(test::saveShot(*body, out / ("returns-all-" + mode + ".png")));
    });
}

// Without a banner the page starts with its callouts at the column's top margin: no empty band over
// them. The drawn text's first row is measured against its first column, from the page's edges.
TEST_F(ReturnsRun, WithoutABannerTheCalloutsStartAtThePagesTopMargin) {
    ASSERT_TRUE(ok_);
    test::inLightAndDark([&](bool dark) {
        app::ReturnsTab tab;
        tab.setAttribute(Qt::WA_DontShowOnScreen);
        showTab(tab, false);
        const QImage image = tab.grab().toImage();
        const QColor ground = image.pixelColor(image.width() / 2, 2);
        auto inked = [&](int x, int y) {
            const QColor c = image.pixelColor(x, y);
            return std::abs(c.lightness() - ground.lightness()) > 40;
        };
        // The first inked row and column of the page's top left quarter (clear of the scroll bar).
        int top = -1, left = -1;
        for (int y = 0; y < image.height() / 2 && top < 0; ++y)
            for (int x = 0; x < image.width() / 2 && top < 0; ++x)
                if (inked(x, y)) top = y;
        for (int x = 0; x < image.width() / 2 && left < 0; ++x)
            for (int y = 0; y < image.height() / 2 && left < 0; ++y)
                if (inked(x, y)) left = x;
        ASSERT_GE(top, 0);
        ASSERT_GE(left, 0);
        // Text starts a few pixels inside its box; the margins are 16 over and 20 beside.
        EXPECT_LE(top, 16 + 6) << (dark ? "dark" : "light");
        EXPECT_LE(std::abs(top - left), 8) << "top " << top << ", left " << left << (dark ? " dark" : " light");
    });
}

TEST_F(ReturnsRun, ScaleKeyRollingLegendAndDates) {
    ASSERT_TRUE(ok_);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    app::ReturnsTab tab;
    showTab(tab, false);
    // The key beside "Monthly returns" runs from −limit to +limit of the month scale, written as the
    // months' cells write a return (one fraction digit), so "+9.0%" never sits beside "+10.0%" as "+9%".
    const double limit = analysis_->months.monthScale.limit;
    EXPECT_EQ(tab.scaleKeyTexts(), (QStringList{QString::fromStdString(kit::Format::signedPercent(-limit, 1)),
                                                QString::fromStdString(kit::Format::signedPercent(limit, 1))}));
    EXPECT_TRUE(tab.scaleKeyTexts()[1].startsWith("+"));
    EXPECT_EQ(tab.scaleKeyHelp(), QString::fromStdString("Colour scale: months beyond \u00B1" + kit::Format::percent(limit, 1) +
                                                         " take the strongest colour."));
    // The rolling section names its lines and dates its lower chart.
    EXPECT_EQ(tab.rollingLegend(), (QStringList{"Strategy", "SYNSPY"}));
    EXPECT_TRUE(tab.rolling()->shortRunText().isEmpty());
    EXPECT_GE(tab.rolling()->dateLabels().size(), 2);

    // A run shorter than one window says so instead of drawing empty charts.
    auto shortBreakdown = std::make_shared<core::RunBreakdown>(*breakdown_);
    ASSERT_TRUE(shortBreakdown->rolling);
    for (auto& v : shortBreakdown->rolling->ret) v.reset();
    kit::ReturnsInputs in = inputs(false);
    in.breakdown = shortBreakdown;
    tab.setInputs(in);
    EXPECT_EQ(tab.rolling()->shortRunText(),
              "The run is shorter than 252 trading days, so there is no 12-month window yet.");
    EXPECT_EQ(tab.rollingLegend().first(), "Strategy");
}

TEST_F(ReturnsRun, NarrowWidthsStackTheCalloutsAndDropTheBar) {
    ASSERT_TRUE(ok_);
    app::ReturnsTab tab;
    showTab(tab, true);
    EXPECT_EQ(tab.calloutColumns(), 2);
    EXPECT_TRUE(tab.yearTable()->wide());
    // Narrower than the wide table: the bar and Difference go, the rest stays.
    tab.yearTable()->resize(int(tab.yearTable()->wideWidth()) - 40, tab.yearTable()->height());
    EXPECT_FALSE(tab.yearTable()->wide());
    EXPECT_EQ(tab.yearTable()->headers(), (QStringList{"Year", "Return", "Run 1", "Change", "SYNSPY", "Max drawdown"}));
    EXPECT_EQ(tab.yearTable()->cells()[0].size(), 6);
    const QPixmap squeezed = tab.yearTable()->grab();  // squeezed further, it still paints its texts cut short
    EXPECT_FALSE(squeezed.isNull());
    // Below 416 points the two callouts stand one under the other.
    tab.resize(400, 800);
    QApplication::processEvents();
    EXPECT_EQ(tab.calloutColumns(), 1) << tab.findChild<QScrollArea*>()->widget()->width();
}
