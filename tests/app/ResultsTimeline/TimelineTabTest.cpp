// The Timeline tab on a run made by the real engine: what it lays out, what clicks, drags and keys
// do to the stored span, and pictures of it, light and dark, under build/shots-timeline/.
#include <gtest/gtest.h>

#include <QApplication>
#include <algorithm>
#include <QCheckBox>
#include <fstream>
#include <nlohmann/json.hpp>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QTableView>
#include <QToolButton>

#include "app/Design/Bars.h"
#include "app/Design/Palette.h"
#include "app/Results/TimelineTab.h"
#include "support/DrawnText.h"
#include "support/ScratchDir.h"
#include "support/SampleRun.h"
#include "support/TableLook.h"

using namespace qm;
using kit::DayWindow;

namespace {

void timelineKey(QWidget* w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QKeyEvent press(QEvent::KeyPress, key, mods);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, mods);
    QApplication::sendEvent(w, &release);
}

void timelineMouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButtons held) {
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, QPointF(at), QPointF(w->mapToGlobal(at)), button, held, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

void timelineClick(QWidget* w, QPoint at) {
    timelineMouse(w, QEvent::MouseButtonPress, at, Qt::LeftButton);
    timelineMouse(w, QEvent::MouseButtonRelease, at, Qt::NoButton);
}

class TimelineRun : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new test::ScratchDir("timeline");
        const auto store = dir_->path() / "store";
        runPath_ = dir_->path() / "runs" / "rsi2-run";
        ok_ = test::synthSmallStore(store);
        if (!ok_) return;
        // The run is measured against the sample data's market fund, as the sample project does.
        ok_ = test::runRsi2Pullback(store, runPath_, test::writeMarketBenchmark(store, dir_->path() / "settings.json"));
        if (ok_) {
            run_ = std::make_shared<core::RunFolder>(core::RunFolder::read(runPath_));
            analysis_ = std::make_shared<kit::RunAnalysis>(*run_);
        }
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
        run_.reset();
        analysis_.reset();
    }

    void show(qm::app::TimelineTab& tab, kit::TimelineSpanStore& store) {
        tab.setInputs(store.inputs(runPath_, run_, analysis_));
        tab.resize(1280, 800);
        tab.show();
        QApplication::setActiveWindow(&tab);
        tab.waitForData();
        QApplication::processEvents();
    }

    static test::ScratchDir* dir_;
    static std::filesystem::path runPath_;
    static std::shared_ptr<core::RunFolder> run_;
    static std::shared_ptr<kit::RunAnalysis> analysis_;
    static bool ok_;
};

test::ScratchDir* TimelineRun::dir_ = nullptr;
std::filesystem::path TimelineRun::runPath_;
std::shared_ptr<core::RunFolder> TimelineRun::run_;
std::shared_ptr<kit::RunAnalysis> TimelineRun::analysis_;
bool TimelineRun::ok_ = false;

}  // namespace

TEST_F(TimelineRun, LaysOutFiveTracksAndTwelveLanes) {
    ASSERT_TRUE(ok_);
    kit::TimelineSpanStore store;
    app::TimelineTab tab;
    show(tab, store);
    ASSERT_EQ(tab.stateText(), "laid out");
    const QStringList rows = tab.tracks()->rowTitles();
    ASSERT_GE(rows.size(), 5);
    EXPECT_EQ(rows.mid(0, 5), (QStringList{"Equity", "Drawdown", "Invested", "Benchmark trend", "Trades"}));
    ASSERT_GT(tab.data()->lanes.size(), 12u);
    EXPECT_EQ(rows.size(), 5 + 12);
    EXPECT_EQ(tab.rulerLabel(), QString("%1 symbols traded").arg(tab.data()->lanes.size()));
    EXPECT_FALSE(tab.zoomOutButton()->isEnabled());
    EXPECT_FALSE(tab.wholeRunButton()->isEnabled());
    EXPECT_TRUE(tab.zoomInButton()->isEnabled());
    EXPECT_TRUE(tab.hintLabel()->isVisible());
}

// The bar's span of days and its hint stand back in the secondary colour; each zoom button's tip
// names the key that does the same, as the shortcut is written on this platform.
TEST_F(TimelineRun, TheBarsTextsStandBackAndItsTipsNameTheKeys) {
    ASSERT_TRUE(ok_);
    kit::TimelineSpanStore store;
    app::TimelineTab tab;
    show(tab, store);
    const QColor secondary = app::Palette::secondary(tab.palette());
    for (QLabel* label : {tab.spanLabel(), tab.hintLabel()})
        EXPECT_EQ(label->palette().color(label->foregroundRole()), secondary) << label->text().toStdString();
    EXPECT_EQ(tab.zoomOutButton()->toolTip(), QString::fromUtf8("Zoom out (Ctrl+\u2212)"));
    EXPECT_EQ(tab.zoomInButton()->toolTip(), "Zoom in (Ctrl++)");
}

// The bar's free room lies between the span of days and the hint: the hint ends at the bar's end
// however wide the tab, at least 8 points after the span.
TEST_F(TimelineRun, TheHintStandsAtTheBarsEndPastTheSpan) {
    ASSERT_TRUE(ok_);
    kit::TimelineSpanStore store;
    app::TimelineTab tab;
    show(tab, store);
    for (int width : {1280, 1900}) {
        tab.resize(width, 800);
        QApplication::processEvents();
        QWidget* bar = tab.hintLabel()->parentWidget();
        while (bar && !qobject_cast<app::PaneBar*>(bar)) bar = bar->parentWidget();
        ASSERT_NE(bar, nullptr);
        const QRect span(tab.spanLabel()->mapTo(bar, QPoint(0, 0)), tab.spanLabel()->size());
        const QRect hint(tab.hintLabel()->mapTo(bar, QPoint(0, 0)), tab.hintLabel()->size());
        EXPECT_GE(hint.left() - span.right(), 8) << width;
        EXPECT_GE(hint.right(), bar->width() - 24) << width;
    }
}

TEST_F(TimelineRun, ZoomKeysHalveAndWiden) {
    ASSERT_TRUE(ok_);
    kit::TimelineSpanStore store;
    app::TimelineTab tab;
    show(tab, store);
    const int64_t n = tab.data()->count();
    timelineKey(&tab, Qt::Key_Equal, Qt::ControlModifier);
    ASSERT_TRUE(store.span("rsi2-run").zoom);
    const DayWindow z = *store.span("rsi2-run").zoom;
    EXPECT_EQ(z.upper - z.lower + 1, (n + 1) / 2);  // round(n / 2)
    for (int i = 0; i < 20; ++i) timelineKey(&tab, Qt::Key_Equal, Qt::ControlModifier);
    const DayWindow narrow = *store.span("rsi2-run").zoom;
    EXPECT_EQ(narrow.upper - narrow.lower + 1, 20);  // never below 20 days
    EXPECT_FALSE(tab.zoomInButton()->isEnabled());
    timelineKey(&tab, Qt::Key_Minus, Qt::ControlModifier);
    EXPECT_EQ(store.span("rsi2-run").zoom->upper - store.span("rsi2-run").zoom->lower + 1, 40);
    tab.wholeRunButton()->click();
    EXPECT_FALSE(store.span("rsi2-run").zoom.has_value());
}

TEST_F(TimelineRun, ClicksDragsAndKeys) {
    ASSERT_TRUE(ok_);
    kit::TimelineSpanStore store;
    app::TimelineTab tab;
    show(tab, store);
    auto* tracks = tab.tracks();
    const int64_t n = tab.data()->count();
    const double w = tracks->width() - tab.axisStart();
    auto xOf = [&](int64_t day) { return int(tab.axisStart() + w * double(day) / double(n - 1)); };

    // A click in the label column picks nothing; a click on the tracks picks the day under it.
    timelineClick(tracks, QPoint(100, 40));
    EXPECT_FALSE(store.span("rsi2-run").day.has_value());
    timelineClick(tracks, QPoint(xOf(n / 2), 40));
    ASSERT_TRUE(store.span("rsi2-run").day);
    EXPECT_NEAR(double(*store.span("rsi2-run").day), double(n / 2), 1.0);
    EXPECT_EQ(store.inspectorPage, "holdings");
    EXPECT_EQ(store.dayPicks(), 1);

    const int64_t picked = *store.span("rsi2-run").day;
    timelineKey(&tab, Qt::Key_Right);
    EXPECT_EQ(store.span("rsi2-run").day, picked + 1);
    timelineKey(&tab, Qt::Key_Left);
    timelineKey(&tab, Qt::Key_Left);
    EXPECT_EQ(store.span("rsi2-run").day, picked - 1);
    EXPECT_EQ(store.dayPicks(), 1);  // a step is not a pick

    // Dragging right to left picks the range between, shown in the bar with its trades.
    const QPoint from(xOf(n * 3 / 4), 120), to(xOf(n / 4), 120);
    timelineMouse(tracks, QEvent::MouseButtonPress, from, Qt::LeftButton);
    timelineMouse(tracks, QEvent::MouseMove, to, Qt::LeftButton);
    timelineMouse(tracks, QEvent::MouseButtonRelease, to, Qt::NoButton);
    ASSERT_TRUE(store.span("rsi2-run").range);
    const DayWindow range = *store.span("rsi2-run").range;
    EXPECT_LT(range.lower, range.upper);
    EXPECT_NEAR(double(range.lower), double(n / 4), 1.0);
    EXPECT_EQ(store.inspectorPage, "range");
    EXPECT_TRUE(tab.rangeLabel()->isVisible());
    EXPECT_TRUE(tab.rangeLabel()->text().endsWith(QString(" days")));
    EXPECT_FALSE(tab.hintLabel()->isVisible());
    EXPECT_GT(tab.rangeTable()->model()->rowCount(), 0);
    EXPECT_EQ(tab.rangeTable()->model()->headerData(5, Qt::Horizontal).toString(), "P&L");

    timelineKey(&tab, Qt::Key_Escape);
    EXPECT_FALSE(store.span("rsi2-run").range.has_value());
    EXPECT_EQ(store.inspectorPage, "info");
    EXPECT_TRUE(tab.hintLabel()->isVisible());
    EXPECT_FALSE(tab.rangeTable()->isVisible());
}

TEST_F(TimelineRun, ANarrowBarCutsTheHintShort) {
    ASSERT_TRUE(ok_);
    kit::TimelineSpanStore store;
    app::TimelineTab tab;
    show(tab, store);
    const QString full = QString::fromUtf8(kit::TimelineRows::hint);
    EXPECT_EQ(tab.hintLabel()->text(), full);
    tab.resize(600, 800);
    QApplication::processEvents();
    const QString cut = tab.hintLabel()->text();
    EXPECT_TRUE(cut.endsWith(QString::fromUtf8("\u2026"))) << cut.toStdString() << " in " << tab.hintLabel()->parentWidget()->width();
    const QString kept = cut.left(cut.size() - 1);
    EXPECT_TRUE(full.startsWith(kept));
    // It gave way in whole words: the last word kept is whole, its clause's comma left out.
    ASSERT_GT(kept.size(), 0);
    EXPECT_TRUE(full.at(kept.size()) == QLatin1Char(' ') || full.at(kept.size()) == QLatin1Char(',')) << cut.toStdString();
    EXPECT_TRUE(kept.back().isLetter()) << cut.toStdString();
    EXPECT_EQ(tab.hintLabel()->toolTip(), full);
    // Whatever is left of it is drawn whole in its label and ends inside the bar.
    EXPECT_LE(tab.hintLabel()->fontMetrics().horizontalAdvance(cut), tab.hintLabel()->contentsRect().width());
    EXPECT_LE(tab.hintLabel()->mapTo(&tab, QPoint(tab.hintLabel()->width(), 0)).x(), tab.width());
    tab.resize(1280, 800);
    QApplication::processEvents();
    EXPECT_EQ(tab.hintLabel()->text(), full);
}

// In a tab as narrow as the least project window leaves it, the label column narrows but still
// holds every title, readout, scale value and ticker it draws whole; at full width it is 190 again.
TEST_F(TimelineRun, TheLabelColumnGivesWayButKeepsItsLabelsWhole) {
    ASSERT_TRUE(ok_);
    kit::TimelineSpanStore store;
    app::TimelineTab tab;
    show(tab, store);
    for (const int width : {470, 600, 1280}) {
        SCOPED_TRACE(width);
        tab.resize(width, 800);
        QApplication::processEvents();
        tab.tracks()->grab();  // drawn at this width
        const auto& drawn = tab.tracks()->drawnLabels();
        ASSERT_GT(drawn.size(), 5u + 12u);
        for (const auto& label : drawn) {
            EXPECT_EQ(label.shown.toStdString(), label.whole.toStdString());
            EXPECT_LE(label.box.right(), double(tab.labelWidth())) << label.whole.toStdString();
        }
        const QStringList titles{"Equity", "Drawdown", "Invested", "Benchmark trend", "Trades"};
        for (const QString& t : titles)
            EXPECT_TRUE(std::any_of(drawn.begin(), drawn.end(), [&](const auto& l) { return l.shown == t; })) << t.toStdString();
        const int axis = tab.tracks()->width() - tab.axisStart();
        if (width == 1280) {
            EXPECT_EQ(tab.labelWidth(), app::TimelineTab::labelWidthMost);
        } else {
            // Narrower than 190, and the axis keeps well over half the tab.
            EXPECT_LT(tab.labelWidth(), app::TimelineTab::labelWidthMost);
            EXPECT_GT(axis, width * 6 / 10);
        }
        // The ruler row's label column is the tracks' own.
        EXPECT_EQ(tab.ruler()->mapTo(&tab, QPoint(0, 0)).x(), tab.axisStart());
    }
}

// The label column's figures (each track's value and the top and foot of its scale) are drawn at
// least as tall as figures at the least legible size.
TEST_F(TimelineRun, TheLabelColumnsFiguresAreDrawnLegibly) {
    ASSERT_TRUE(ok_);
    kit::TimelineSpanStore store;
    app::TimelineTab tab;
    show(tab, store);
    tab.resize(1280, 800);
    QApplication::processEvents();
    const QImage image = tab.tracks()->grab().toImage();
    int measured = 0;
    for (const auto& label : tab.tracks()->drawnLabels()) {
        const QString t = label.shown;
        // Figures only: the amounts, percents and counts (a title's lower-case letters stand lower).
        if (t.isEmpty() || !(t.front().isDigit() || t.front() == u'$' || t.front() == u'-' || t.front() == u'\u2212'))
            continue;
        SCOPED_TRACE(t.toStdString());
        const QRect box = label.box.toAlignedRect();
        EXPECT_GE(test::inkHeight(image, box, test::groundOf(image, box)), test::leastFigureHeight() - 0.5);
        ++measured;
    }
    EXPECT_GE(measured, 6);
}

// The trades of a picked range, in the application's own style: no title ("Days" the narrowest)
// or figure cut by its column, and the rows reaching the pane's edge.
TEST_F(TimelineRun, TheRangeTradesCutNoTitleOrFigure) {
    ASSERT_TRUE(ok_);
    test::InTheApplicationsStyle style;
    kit::TimelineSpanStore store;
    app::TimelineTab tab;
    show(tab, store);
    const int64_t n = tab.data()->count();
    store.setSpan("rsi2-run", {std::nullopt, DayWindow{n / 4, n / 2}, std::nullopt});
    QApplication::processEvents();
    QTableView* table = tab.rangeTable();
    ASSERT_TRUE(table->isVisibleTo(&tab));
    ASSERT_GT(table->model()->rowCount(), 1);
    EXPECT_EQ(test::joined(test::cutTexts(*table)), "");
    EXPECT_TRUE(test::rowsReachThePanesEdge(*table));
}

// With a range picked, a bar narrower than its items cuts its texts (the days in view first, then
// the range), each whole in its tooltip, and keeps every button whole inside the bar; at full width
// the texts are whole again.
TEST_F(TimelineRun, ANarrowBarWithARangeKeepsClearOnTheBar) {
    ASSERT_TRUE(ok_);
    kit::TimelineSpanStore store;
    app::TimelineTab tab;
    show(tab, store);
    const int64_t n = tab.data()->count();
    store.setSpan("rsi2-run", {DayWindow{n / 8, n * 5 / 8}, DayWindow{n / 4, n / 2}, std::nullopt});
    QApplication::processEvents();
    ASSERT_TRUE(tab.rangeLabel()->isVisibleTo(&tab));
    const QString span = tab.spanLabel()->text(), range = tab.rangeLabel()->text();
    ASSERT_TRUE(range.endsWith(QString(" days")));
    // Every few pixels from a default window's tab down to less than the least window's.
    std::vector<int> widths;
    for (int w = 640; w >= 380; w -= 5) widths.push_back(w);
    for (const int width : widths) {
        tab.resize(width, 800);
        QApplication::processEvents();
        const std::string what = "at " + std::to_string(width);
        for (QWidget* button : {static_cast<QWidget*>(tab.zoomOutButton()), static_cast<QWidget*>(tab.zoomInButton()),
                                static_cast<QWidget*>(tab.wholeRunButton()), static_cast<QWidget*>(tab.clearButton())}) {
            const QRect at(button->mapTo(&tab, QPoint(0, 0)), button->size());
            EXPECT_GE(at.left(), 0) << what;
            EXPECT_LE(at.right(), tab.width() - 1) << what << " " << button->objectName().toStdString();
            EXPECT_GE(button->width(), button->sizeHint().width()) << what;
        }
        // Each text as drawn fits its label and stops short of the next item.
        for (QLabel* label : {tab.spanLabel(), tab.rangeLabel()}) {
            EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->contentsRect().width()) << what;
            const QString whole = label == tab.spanLabel() ? span : range;
            if (label->text() != whole) {
                // Cut after a whole word (or gone altogether), never inside a date or the count.
                const QString shown = label->text();
                if (!shown.isEmpty()) {
                    ASSERT_TRUE(shown.endsWith(QString::fromUtf8("\u2026"))) << what;
                    const QString kept = shown.left(shown.size() - 1);
                    EXPECT_TRUE(whole.startsWith(kept)) << what << " " << shown.toStdString();
                    EXPECT_TRUE(QStringLiteral(" ,\u00B7\u2013").contains(whole.at(kept.size()))) << what << " " << shown.toStdString();
                    // The count of days keeps its word.
                    EXPECT_FALSE(whole.mid(kept.size()).startsWith(QStringLiteral(" days"))) << what << " " << shown.toStdString();
                }
                EXPECT_EQ(label->toolTip(), whole) << what;
            }
        }
        EXPECT_LE(tab.spanLabel()->mapTo(&tab, QPoint(tab.spanLabel()->width(), 0)).x(),
                  tab.rangeLabel()->mapTo(&tab, QPoint(0, 0)).x()) << what;
    }
    // At the narrowest the range text itself gave way.
    EXPECT_NE(tab.rangeLabel()->text(), range);
    tab.resize(1280, 800);
    QApplication::processEvents();
    EXPECT_EQ(tab.spanLabel()->text(), span);
    EXPECT_EQ(tab.rangeLabel()->text(), range);
    EXPECT_TRUE(tab.rangeLabel()->toolTip().isEmpty());
}

// However narrow the tab, the ruler's years and months never run into one another or past its end;
// at full width every year of the run is named.
TEST_F(TimelineRun, TheRulerNamesOnlyTheYearsItHasRoomFor) {
    ASSERT_TRUE(ok_);
    kit::TimelineSpanStore store;
    app::TimelineTab tab;
    show(tab, store);
    for (int width : {1280, 900, 600, 420}) {
        SCOPED_TRACE(width);
        tab.resize(width, 800);
        QApplication::processEvents();
        auto* ruler = tab.ruler();
        ASSERT_NE(ruler, nullptr);
        const auto labels = ruler->labels();
        EXPECT_FALSE(labels.empty());
        for (size_t i = 0; i < labels.size(); ++i) {
            EXPECT_GE(labels[i].rect.left(), 0.0);
            EXPECT_LE(labels[i].rect.right(), double(ruler->width())) << labels[i].text.toStdString();
            if (i > 0) {
                EXPECT_LT(labels[i - 1].rect.right(), labels[i].rect.left())
                    << labels[i - 1].text.toStdString() << " runs into " << labels[i].text.toStdString();
            }
        }
        if (width == 1280) {
            const int first = tab.data()->days.front().year, last = tab.data()->days.back().year;
            for (int year = first + 1; year <= last; ++year)
                EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [&](const auto& l) { return l.text == QString::number(year); }))
                    << year;
        }
    }
}

TEST_F(TimelineRun, OverviewMovesTheDaysInView) {
    ASSERT_TRUE(ok_);
    kit::TimelineSpanStore store;
    app::TimelineTab tab;
    show(tab, store);
    const int64_t n = tab.data()->count();
    store.setSpan("rsi2-run", {DayWindow{0, 99}, std::nullopt, std::nullopt});
    tab.refresh();
    auto* overview = tab.overview();
    timelineMouse(overview, QEvent::MouseButtonPress, QPoint(overview->width() - 2, 20), Qt::LeftButton);
    EXPECT_EQ(store.span("rsi2-run").zoom, (DayWindow{n - 100, n - 1}));
    timelineMouse(overview, QEvent::MouseMove, QPoint(2, 20), Qt::LeftButton);
    EXPECT_EQ(store.span("rsi2-run").zoom, (DayWindow{0, 99}));
    timelineMouse(overview, QEvent::MouseButtonRelease, QPoint(2, 20), Qt::NoButton);
}

TEST_F(TimelineRun, ALongerRunsSpanOnAShorterTableDrawsTheWholeRun) {
    ASSERT_TRUE(ok_);
    kit::TimelineSpanStore store;
    app::TimelineTab tab;
    show(tab, store);
    const int64_t n = tab.data()->count();
    // The stored span belongs to a run far longer than the table on screen.
    store.setSpan("rsi2-run", {DayWindow{n + 100, n + 500}, DayWindow{n + 10, n + 20}, n + 15});
    tab.refresh();
    EXPECT_EQ(tab.window(), (DayWindow{0, n - 1}));
    EXPECT_EQ(tab.span(), kit::TimelineShownSpan{});
    const QPixmap shot = tab.grab();  // paints every track without reading past the table
    EXPECT_EQ(shot.size(), QSize(1280, 800));
}

TEST_F(TimelineRun, TooShortARunHasNothingToLayOut) {
    ASSERT_TRUE(ok_);
    auto shortRun = std::make_shared<core::RunFolder>(*run_);
    shortRun->daily.resize(1);
    auto shortAnalysis = std::make_shared<kit::RunAnalysis>(*shortRun);
    kit::TimelineSpanStore store;
    app::TimelineTab tab;
    tab.setInputs(store.inputs(dir_->path() / "short", shortRun, shortAnalysis));
    tab.waitForData();
    EXPECT_EQ(tab.stateText(), "Nothing to Lay Out");
    timelineKey(&tab, Qt::Key_Left);
    EXPECT_FALSE(store.span("short").day.has_value());
}

TEST_F(TimelineRun, RendersLightAndDark) {
    ASSERT_TRUE(ok_);
    const auto out = test::shotsFolder("shots-timeline");
    test::inLightAndDark([&](bool dark) {
        kit::TimelineSpanStore store;
        app::TimelineTab tab;
        show(tab, store);
        const std::string mode = dark ? "dark" : "light";
        EXPECT_TRUE(test::saveShot(tab, out / ("timeline-whole-" + mode + ".png")));
        const int64_t n = tab.data()->count();
        store.setSpan("rsi2-run", {DayWindow{n / 3, n - 1}, DayWindow{n / 3 + 100, n / 3 + 160}, n / 3 + 130});
        tab.refresh();
        QApplication::processEvents();
        EXPECT_GT(tab.rangeTable()->model()->rowCount(), 0);
        EXPECT_TRUE(test::saveShot(tab, out / ("timeline-range-" + mode + ".png")));
    });
}

TEST_F(TimelineRun, FollowsTheStoredSpanAndComparison) {
    ASSERT_TRUE(ok_);
    kit::TimelineSpanStore store;
    app::TimelineTab tab;
    kit::TimelineInputs in = store.inputs(runPath_, run_, analysis_);
    in.compared = kit::TimelineComparison{"other-run", "Run 1", analysis_->curve};
    tab.setInputs(std::move(in));
    tab.resize(1280, 800);
    tab.show();
    tab.waitForData();
    const int64_t n = tab.data()->count();

    // The toggle is the shared switch: unticking it drops the compared curve, ticking brings it back.
    QCheckBox* toggle = tab.comparedToggle();
    ASSERT_TRUE(toggle->isVisible());
    EXPECT_EQ(toggle->text(), "Beside Run 1");
    EXPECT_TRUE(toggle->isChecked());
    EXPECT_TRUE(tab.drawsCompared());
    toggle->click();
    tab.waitForData();
    EXPECT_FALSE(store.comparesOnTabs());
    EXPECT_FALSE(tab.drawsCompared());
    EXPECT_TRUE(toggle->isVisible());  // the title stays while comparisons are off
    // Switched back on elsewhere (the Returns tab shares the switch): the tab follows.
    store.setComparesOnTabs(true);
    tab.waitForData();
    EXPECT_TRUE(tab.drawsCompared());
    EXPECT_TRUE(toggle->isChecked());

    // A range stored by another view shows at once; cleared elsewhere, the hint comes back.
    store.setSpan("rsi2-run", {std::nullopt, DayWindow{n / 4, n / 2}, std::nullopt});
    EXPECT_TRUE(tab.rangeLabel()->isVisibleTo(&tab));
    EXPECT_GT(tab.rangeTable()->model()->rowCount(), 0);
    store.setSpan("rsi2-run", {});
    EXPECT_FALSE(tab.rangeLabel()->isVisibleTo(&tab));
    EXPECT_TRUE(tab.hintLabel()->isVisibleTo(&tab));

    // A day picked elsewhere gives the timeline the keyboard, so the arrows move it at once.
    QApplication::setActiveWindow(&tab);
    toggle->setFocus();
    ASSERT_EQ(tab.focusWidget(), toggle);
    store.pickDay("rsi2-run", 10);
    EXPECT_EQ(tab.focusWidget(), &tab);
    timelineKey(&tab, Qt::Key_Right);
    EXPECT_EQ(store.span("rsi2-run").day, 11);
}

TEST_F(TimelineRun, RangeSelectionSurvivesARangeChange) {
    ASSERT_TRUE(ok_);
    kit::TimelineSpanStore store;
    app::TimelineTab tab;
    show(tab, store);
    const int64_t n = tab.data()->count();
    tab.setRange(DayWindow{n / 4, n / 2});
    QTableView* table = tab.rangeTable();
    ASSERT_GT(table->model()->rowCount(), 2);
    table->selectRow(2);
    const QString symbol = table->model()->index(2, 0).data().toString();
    const QString bought = table->model()->index(2, 1).data().toString();
    // A wider range still lists the trade: it stays selected.
    tab.setRange(DayWindow{n / 4 - 1, n / 2 + 5});
    const QModelIndexList rows = table->selectionModel()->selectedRows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(table->model()->index(rows[0].row(), 0).data().toString(), symbol);
    EXPECT_EQ(table->model()->index(rows[0].row(), 1).data().toString(), bought);
    // Cleared and picked again: nothing is selected.
    tab.clearRange();
    tab.setRange(DayWindow{n / 4, n / 2});
    EXPECT_TRUE(table->selectionModel()->selectedRows().isEmpty());
}
