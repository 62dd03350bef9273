// The line results column and its cells: what a cell shows for each kind of figure, its chart
// popover, and the column of the editor pane on a run the engine made, with a slider that saves.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPushButton>
#include <QSlider>

#include "../../kit/ProjectFlows/ProjectFlowsSupport.h"
#include "app/Design/SparkGraphics.h"
#include "app/Editor/EditorPane.h"
#include "app/Editor/LineResultsView.h"
#include "app/Editor/ScriptTextView.h"
#include "kit/Editor/LineFigureText.h"
#include "kit/Model/ProjectTabs.h"

using namespace qm;
using namespace qm::kit::testing;
using app::LineCellView;
namespace F = kit::LineFigures;

namespace {

// A run with line results over `periods` periods and `trades` trades.
std::shared_ptr<core::RunFolder> runWith(int periods, int trades) {
    // Each period claims 10 days, so the total is kept in step: runWith(3, 0) has 30 days in three
    // periods.
    auto run = std::make_shared<core::RunFolder>();
    core::LineResults lines;
    lines.days = 10 * periods;
    lines.first = core::Day{2020, 1, 2};
    lines.last = core::Day{2020, 12, 30};
    lines.periods.emplace();
    // The period number goes into the month, so the periods start on the 2nd of January, February,
    // March and so on. More than twelve would name a month that doesn't exist.
    for (int i = 0; i < periods; ++i) lines.periods->push_back({core::Day{2020, 1 + i, 2}, 10});
    run->lines = lines;
    // The trades are left at their defaults; a test that cares why they closed sets exitReason
    // itself.
    run->trades.resize(size_t(trades));
    return run;
}

// The statement defaults to a binding because most figures here belong to one. Tests of exits and
// entries pass their own, since it changes the wording and what the popover offers.
kit::LineCell cellOf(kit::LineFigure figure, core::LineResults::Statement statement = core::LineResults::Statement::binding) {
    kit::LineCell c;
    c.line = 3;
    c.statement = statement;
    c.figure = std::move(figure);
    return c;
}

TEST(LineCellView, AChangedCellIsDimmedAndSaysSoFirst) {
    auto run = runWith(2, 0);
    kit::LineCell c = cellOf(F::Share{0.4});
    c.changed = true;
    LineCellView view(c, run, std::nullopt);
    ASSERT_TRUE(view.spark());
    // The cast gives null both for no effect and for an effect of another type, so the assertion
    // below covers either.
    auto* dim = qobject_cast<QGraphicsOpacityEffect*>(view.spark()->graphicsEffect());
    ASSERT_TRUE(dim);
    EXPECT_DOUBLE_EQ(dim->opacity(), 0.4);
    EXPECT_TRUE(view.toolTip().startsWith(QStringLiteral("This line changed after the run. Run again to update it.\n")));
    // Only the flag differs between the two views, so the dimming and the opening sentence can
    // come from nothing else.
    c.changed = false;
    LineCellView fresh(c, run, std::nullopt);
    EXPECT_FALSE(fresh.spark()->graphicsEffect());
    EXPECT_FALSE(fresh.toolTip().startsWith(QStringLiteral("This line changed")));
}

TEST(LineCellView, ASeriesOfTheWrongLengthIsIgnored) {
    auto run = runWith(3, 0);
    // The run has three periods, so a series fits it only with three entries. A missing value
    // still takes up its place: the second list fits, with a gap in the middle.
    const std::vector<std::optional<double>> two{1.0, 2.0}, three{1.0, std::nullopt, 2.0};
    struct Case {
        kit::LineFigure figure;
        std::vector<std::optional<double>> series;
        bool spark;
        std::optional<app::SparkGraphic::Kind> kind;
    };
    // With a series of the wrong length, members, crowded and positions fall back to a share
    // picture, while signals have no picture at all. With one that fits, members and signals both
    // draw an area.
    const Case cases[] = {
        {F::Members{{5, 1, 9}, 10}, two, true, app::SparkGraphic::Kind::share},
        {F::Members{{5, 1, 9}, 10}, three, true, app::SparkGraphic::Kind::area},
        {F::Crowded{4}, two, true, app::SparkGraphic::Kind::share},
        {F::Positions{{2.5, 5}}, two, true, app::SparkGraphic::Kind::share},
        {F::Signals{7, 3}, two, false, std::nullopt},
        {F::Signals{7, 3}, three, true, app::SparkGraphic::Kind::area},
    };
    for (const auto& k : cases) {
        kit::LineCell c = cellOf(k.figure);
        c.series = k.series;
        LineCellView view(c, run, std::nullopt);
        SCOPED_TRACE(kit::LineFigureText::text(c.figure, c.statement).toStdString());
        EXPECT_EQ(view.spark() != nullptr, k.spark);
        // A case without a kind expects no picture, so there is nothing to cast.
        if (k.kind) {
            auto* g = qobject_cast<app::SparkGraphic*>(view.spark());
            ASSERT_TRUE(g);
            EXPECT_EQ(g->kind(), *k.kind);
        }
        // Beside a picture the cell has room for the short text only; without one it spells out
        // the full sentence.
        EXPECT_EQ(view.text(), k.spark ? kit::LineFigureText::shortText(c.figure)
                                       : kit::LineFigureText::text(c.figure, c.statement));
    }
    // The picture's dates, hatched where a value was missing.
    kit::LineCell c = cellOf(F::Share{0.5});
    c.series = three;
    EXPECT_TRUE(LineCellView::tooltip(c, *run, std::nullopt).endsWith(QStringLiteral(", hatched where it had no value yet.")));
    c.series = std::vector<std::optional<double>>{1.0, 1.0, 1.0};
    EXPECT_TRUE(LineCellView::tooltip(c, *run, std::nullopt).endsWith(QStringLiteral(".")));
    EXPECT_FALSE(LineCellView::tooltip(c, *run, std::nullopt).contains(QStringLiteral("hatched")));
}

TEST(LineCellView, TheTooltipDatesThePictureInTheAbbreviatedStyle) {
    // A default-constructed QLocale takes the current default, which makes this the copy to
    // restore. The month names and their order in the tooltip depend on the locale, so the test
    // has to fix it.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    auto run = runWith(3, 0);
    kit::LineCell c = cellOf(F::Share{0.5});
    c.series = std::vector<std::optional<double>>{1.0, 1.0, 1.0};
    const QString tip = LineCellView::tooltip(c, *run, std::nullopt);
    // Put back as soon as the string is built, so that later tests in the same process don't
    // inherit US English.
    QLocale::setDefault(before);
    EXPECT_TRUE(tip.endsWith(QStringLiteral(" The picture runs from Jan 2, 2020 to Dec 30, 2020."))) << tip.toStdString();
}

TEST(LineCellView, ExitsOpenTheSplitOfTheWholeRunOnlyWhenThereAreSome) {
    auto run = runWith(1, 4);
    for (auto& t : run->trades) t.exitReason = core::FillReason::exitSignal;
    // One stop and three exit signals among the four trades give the two tallies expected below.
    run->trades[0].exitReason = core::FillReason::stop;
    kit::ExitTally none;
    LineCellView empty(cellOf(F::Exits{none}, core::LineResults::Statement::exit), run, std::nullopt);
    EXPECT_FALSE(empty.spark());
    EXPECT_FALSE(empty.chartButton());
    EXPECT_TRUE(empty.text().contains(QStringLiteral("closed no trades"))) << empty.text().toStdString();

    kit::ExitTally three;
    // One fewer than the run's four trades, so a chart built from the line's own tally would add
    // up to 3 instead of 4.
    three.count = 3;
    LineCellView view(cellOf(F::Exits{three}, core::LineResults::Statement::exit), run, std::nullopt);
    ASSERT_TRUE(view.chartButton());
    EXPECT_EQ(view.chartButton()->accessibleName(), "Chart");
    view.chartButton()->click();
    ASSERT_TRUE(view.showsChart());
    auto* split = view.popover()->findChild<app::ExitSplit*>();
    ASSERT_TRUE(split);
    int64_t tallied = 0;
    for (const auto& t : split->tallies()) tallied += t.count;
    EXPECT_EQ(tallied, 4);  // every trade of the run, not only this line's
    EXPECT_EQ(split->tallies().size(), 2u);
    EXPECT_FALSE(view.popover()->findChild<QPushButton*>());  // not a binding
    view.chartButton()->click();
    EXPECT_FALSE(view.showsChart());
}

TEST(LineCellView, ABindingsValuesChartOffersToShowItOnTheChartWhenNamed) {
    auto run = runWith(1, 0);
    // The bins add up to the known count, 10 + 20 + 10 = 40, and the threshold of 150 used below
    // lies beyond the highest value, 100. The tooltip still names the comparison then.
    core::LineResults::Values values;
    values.known = 40;
    values.lo = 0;
    values.hi = 100;
    values.p50 = 30;
    values.bins = {10, 20, 10};
    kit::LineCell c = cellOf(F::Values{values});
    c.name = "rsi2";
    // Declared before the view because the callback holds it by reference and must not outlive it.
    std::vector<std::string> shown;
    LineCellView view(c, run, kit::ResolvedThreshold{kit::Threshold::Side::above, 150},
                      [&](std::shared_ptr<const core::RunFolder> r, const std::string& name) {
                          EXPECT_EQ(r, run);
                          shown.push_back(name);
                      });
    EXPECT_TRUE(view.toolTip().contains(QStringLiteral(" Shaded: the values over 150.0, where the script\u2019s comparison passes.")))
        << view.toolTip().toStdString();
    ASSERT_TRUE(view.chartButton());
    view.chartButton()->click();
    ASSERT_TRUE(view.popover()->findChild<app::ValuesChart*>());
    auto* link = view.popover()->findChild<QPushButton*>();
    ASSERT_TRUE(link);
    EXPECT_EQ(link->text(), "Show on Chart");
    EXPECT_EQ(link->toolTip(), "See rsi2 day by day on a security, with its prices");
    // One click does two things: it closes the popover and hands the callback the run and the
    // binding's name, exactly once.
    link->click();
    EXPECT_FALSE(view.showsChart());
    EXPECT_EQ(shown, std::vector<std::string>{"rsi2"});

    // With neither a name nor a callback, the chart still opens but carries no link.
    c.name.reset();
    LineCellView unnamed(c, run, std::nullopt);
    unnamed.chartButton()->click();
    EXPECT_FALSE(unnamed.popover()->findChild<QPushButton*>());
}

TEST(LineCellView, TheShadeFollowsTheComparisonAndTheGapDotStopsAtTheEnds) {
    core::LineResults::Values v;
    v.lo = 10;
    v.hi = 30;
    v.p50 = 15;
    using Side = kit::Threshold::Side;
    using Range = std::optional<std::pair<double, double>>;
    // Positions are fractions of the range from lo to hi. Here (40 - 10) / 20 = 1.5 is held to 1,
    // which leaves a shade of no width at the right end.
    EXPECT_EQ(LineCellView::shaded(v, kit::ResolvedThreshold{Side::above, 40}), Range(std::pair{1.0, 1.0}));
    // (15 - 10) / 20 = 0.25, and a comparison below it shades from the left end up to there.
    EXPECT_EQ(LineCellView::shaded(v, kit::ResolvedThreshold{Side::below, 15}), Range(std::pair{0.0, 0.25}));
    // (0 - 10) / 20 = -0.5 is held to 0, so the whole range is shaded.
    EXPECT_EQ(LineCellView::shaded(v, kit::ResolvedThreshold{Side::above, 0}), Range(std::pair{0.0, 1.0}));
    EXPECT_EQ(LineCellView::shaded(v, std::nullopt), std::nullopt);
    EXPECT_EQ(LineCellView::medianMark(v), 0.25);
    // lo and hi are now both 10, and a fraction of that range would divide by zero.
    v.hi = 10;  // an empty range shades and marks nothing
    EXPECT_EQ(LineCellView::shaded(v, kit::ResolvedThreshold{Side::above, 5}), std::nullopt);
    EXPECT_EQ(LineCellView::medianMark(v), std::nullopt);

    // The dot's centre is at 56 in a width of 112, and it stays 4 from either edge. A gap of 0.005
    // moves it the full 52, to 108, and 0.0025 moves it 26, to 82. At -0.02 it would land far
    // outside, so it stops at 4.
    EXPECT_DOUBLE_EQ(LineCellView::gapDotX(-0.02, 112), 4);
    EXPECT_DOUBLE_EQ(LineCellView::gapDotX(0.005, 112), 108);
    EXPECT_DOUBLE_EQ(LineCellView::gapDotX(0, 112), 56);
    EXPECT_DOUBLE_EQ(LineCellView::gapDotX(0.0025, 112), 82);
}

class LineResultsPaneTest : public ProjectFlowTest {};

TEST_F(LineResultsPaneTest, ThePaneShowsTheRunsLinesAndASliderThatSavesOnRelease) {
    kit::ProjectModel& m = openSample(freshFolder());
    runToEnd(m, "rsi2_pullback");
    ASSERT_FALSE(m.runs().empty());
    m.setSelection(kit::SidebarItem::run(m.runs().back().id()));
    app::EditorPane pane(app::EditorPaneModels::of(m), script(m, "rsi2_pullback"));
    // Wide enough for the column to be shown; the next test covers the width at which it gives
    // way.
    pane.resize(1000, 700);
    pane.show();
    // Three things must be in place before a row is read: the editor's check, the column's run,
    // and laid-out lines, whose tops the rows are compared with.
    ASSERT_TRUE(spinUntil([&] { return pane.editor().check().has_value(); }, 30000));
    app::LineResultsView* column = pane.lineResults();
    ASSERT_TRUE(spinUntil([&] { return column->column().run() != nullptr; }, 30000));
    ASSERT_TRUE(spinUntil([&] { return !pane.editor().visibleLines().empty(); }));
    column->refresh();
    const QString text = pane.editor().text();
    // Counts the newlines before the first match, so lines are numbered from 1. Words that aren't
    // found give the last line, because left() with -1 returns the whole text.
    auto lineOf = [&](const QString& words) { return text.left(text.indexOf(words)).count('\n') + 1; };
    auto* universe = qobject_cast<LineCellView*>(column->rowWidget(lineOf("universe")));
    ASSERT_TRUE(universe);
    EXPECT_TRUE(universe->spark());
    EXPECT_FALSE(column->rowWidget(1));  // a comment did nothing
    // Level with its line.
    for (const auto& v : pane.editor().visibleLines())
        if (v.number == lineOf("universe")) { EXPECT_EQ(universe->y(), int(std::lround(v.top))); }

    auto* slider = qobject_cast<app::ParamSliderCell*>(column->rowWidget(lineOf("entry_level =")));
    ASSERT_TRUE(slider);
    EXPECT_EQ(slider->shownValue(), "10");
    // Released on the value it has: nothing saved.
    QSlider* s = slider->slider();
    // Setting the slider down and up again stands in for the mouse: Qt sends its pressed and
    // released signals from these calls.
    s->setSliderDown(true);
    s->setValue(s->value());
    s->setSliderDown(false);
    // The saved params hold no entry for a value that was never changed, so the count stays 0
    // rather than the entry reading 10.
    EXPECT_EQ(m.params().savedParams(script(m, "rsi2_pullback")).count("entry_level"), 0u);
    // Dragged two steps up: shown while dragging, saved on release.
    s->setSliderDown(true);
    // The slider moves in steps, not in the param's units: two positions take 10 to 20, so one is
    // worth 5.
    s->setValue(s->value() + 2);
    EXPECT_EQ(slider->shownValue(), "20");
    EXPECT_EQ(m.params().savedParams(script(m, "rsi2_pullback")).count("entry_level"), 0u);
    s->setSliderDown(false);
    EXPECT_EQ(m.params().savedParams(script(m, "rsi2_pullback")).at("entry_level"), 20);
    QApplication::processEvents();
    // Looked up afresh because saving may rebuild the rows, and the earlier pointers may then no
    // longer be valid.
    auto* again = qobject_cast<app::ParamSliderCell*>(column->rowWidget(lineOf("entry_level =")));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->shownValue(), "20");
}

// The column takes 248 points beside the text only where the row can spare them: a narrow editor
// row (a 900-point window with the navigator and the results beside it) gives the text the whole row.
TEST_F(LineResultsPaneTest, TheColumnLeavesANarrowRowToTheText) {
    kit::ProjectModel& m = openSample(freshFolder());
    runToEnd(m, "rsi2_pullback");
    ASSERT_FALSE(m.runs().empty());
    m.setSelection(kit::SidebarItem::run(m.runs().back().id()));
    app::EditorPane pane(app::EditorPaneModels::of(m), script(m, "rsi2_pullback"));
    pane.resize(1000, 700);
    pane.show();
    ASSERT_TRUE(spinUntil([&] { return pane.lineResults()->column().run() != nullptr; }, 30000));
    struct Case {
        int width;
        bool on, shown;
    };
    // The two middle widths pin the limit: one point below columnRowWidth hides the column,
    // exactly columnRowWidth shows it. The last case repeats the first to prove that switching the
    // column off doesn't stick.
    for (const Case& c : {Case{1000, true, true}, Case{app::EditorPane::columnRowWidth - 1, true, false},
                          Case{app::EditorPane::columnRowWidth, true, true}, Case{1000, false, false},
                          Case{1000, true, true}}) {
        m.tabs().setShowsLineResults(c.on);
        pane.resize(c.width, 700);
        // Lets the pending layout run, since the widths below are read from the laid-out widgets.
        QApplication::processEvents();
        EXPECT_EQ(pane.lineResults()->isVisible(), c.shown) << c.width << " " << c.on;
        EXPECT_EQ(pane.showsColumn(), c.shown);
        // The text keeps every point the column doesn't take.
        EXPECT_EQ(pane.textView()->width() + (c.shown ? app::LineResultsView::columnWidth : 0), pane.width());
    }
}

}  // namespace

namespace {

TEST(ParamSliderCell, AParamWithoutARangeOrStepShowsItsValueWithoutASlider) {
    struct Case {
        double lo, hi, step;
        bool slides;
    };
    // A slider needs lo below hi and a step above zero; each later row breaks one of these.
    const Case cases[] = {
        {0, 100, 5, true},
        {100, 0, 5, false},  // inverted
        {20, 20, 1, false},  // empty
        {0, 100, 0, false},  // no step
        {0, 100, -5, false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << k.lo << ".." << k.hi << " step " << k.step);
        kit::ParamSheet::Row row;
        row.info.name = "level";
        row.info.lo = k.lo;
        row.info.hi = k.hi;
        row.info.step = k.step;
        row.info.defaultValue = 30;
        // 30 differs from every bound in the table, so the value's own label can't be counted as a
        // bound. It also lies outside the range 20..20 and must still be shown unaltered.
        row.value = 30;
        int commits = 0;
        app::ParamSliderCell cell(row, [&](double) { ++commits; });
        // A child of a hidden widget is never visible, so without this every isVisible() below
        // would be false.
        cell.show();
        // The slider object exists in every case and is merely hidden where it can't slide.
        EXPECT_EQ(cell.slider()->isVisible(), k.slides);
        EXPECT_EQ(cell.shownValue(), "30");
        // The bounds show only beside a slider.
        int bounds = 0;
        for (auto* l : cell.findChildren<QLabel*>())
            if (l->isVisible() && (l->text() == QString::number(k.lo) || l->text() == QString::number(k.hi))) ++bounds;
        EXPECT_EQ(bounds, k.slides ? 2 : 0);
        // Building and showing the cell must not save anything; only the user's release may.
        EXPECT_EQ(commits, 0);
    }
}

}  // namespace

namespace {

TEST(LineCellView, ALateTickerShowsAWarningMarkAndItsSentence) {
    auto run = runWith(2, 0);
    LineCellView view(cellOf(F::LateTicker{"XYZ", std::nullopt}, core::LineResults::Statement::enterLong), run, std::nullopt);
    // Found by its object name, which tells the mark apart from the cell's other labels.
    auto* mark = view.findChild<QLabel*>("lateTicker");
    ASSERT_TRUE(mark);
    EXPECT_FALSE(mark->pixmap().isNull());
    EXPECT_FALSE(view.spark());
    EXPECT_EQ(view.text(), "No XYZ bars in the data");
}

}  // namespace
