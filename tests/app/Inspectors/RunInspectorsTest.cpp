// The run panel's inspector pages on the sample project, with the window's model talking to a real
// `qlm serve` about a run it made: the Run Info tab holds the run's recipe and note, a day picked
// on the Timeline opens its holdings, an inspected range its figures and the day's choices, and
// each page stays in place while the user steps through days.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QTest>
#include <QTextLayout>

#include "../../kit/ProjectFlows/ProjectFlowsSupport.h"
#include "app/Design/Inspector.h"
#include "app/Orders/ChoicesCloseView.h"
#include "app/Run/DayChoicesInspector.h"
#include "app/Run/HoldingsInspector.h"
#include "app/Run/RangeInspector.h"
#include "app/Run/RunNoteField.h"
#include "app/Run/RunPanel.h"
#include "app/Run/RunPanelModels.h"
#include "app/Run/RunRecipePanel.h"
#include "kit/Design/Format.h"
#include "kit/Model/ProjectScriptChecks.h"
#include "kit/Model/ProjectComparisons.h"
#include "kit/Model/ProjectFigureLinks.h"
#include "kit/Model/ProjectJobs.h"
#include "kit/Model/ProjectScripts.h"
#include "kit/Model/ProjectRepro.h"
#include "kit/Model/ProjectTabs.h"
#include "kit/Results/ChartModel.h"

using namespace qm;
using namespace qm::kit;
using namespace qm::kit::testing;
using qm::app::RunPanel;

namespace {

// Labels are gathered first and ticker buttons after them, so the list isn't in reading order and
// suits checks for presence only. isVisibleTo(root) asks whether a widget would show if root did,
// which lets the helper work on views that were never shown, as in ChoicesViews below.
QStringList shownTexts(QWidget* root) {
    QStringList out;
    for (QLabel* l : root->findChildren<QLabel*>())
        if (l->isVisibleTo(root) && !l->text().isEmpty()) out << l->text();
    // Tickers are buttons that open the chart.
    for (QToolButton* b : root->findChildren<QToolButton*>("inspectorTicker"))
        if (b->isVisibleTo(root)) out << b->text();
    return out;
}

// The whole text of one label or ticker must equal the words asked for. A sentence that merely
// contains them doesn't count.
bool showsText(QWidget* root, const QString& text) { return shownTexts(root).contains(text); }

// The value beside a row's label in the page.
QString rowValue(QWidget* root, const QString& label) {
    // Rows whose content isn't a label are passed over even when their name matches. With no match
    // the result is an empty string, the same as for a row with an empty value, so a check against
    // QString() can't tell the two apart.
    for (auto* row : root->findChildren<app::InspectorRow*>())
        if (row->isVisibleTo(root) && row->label()->text() == label)
            if (auto* value = qobject_cast<QLabel*>(row->content())) return value->text();
    return {};
}

// Shares one project model and one run panel between the steps of a test. Tests that call
// prepare() start with a finished run; the others set model_ themselves and build the panel, or a
// lone recipe page, from it.
class RunInspectorsFlow : public ProjectFlowTest {
protected:
    // The sample project with one rsi2_pullback run, its script selected, and a shown panel.
    RunEntry prepare() {
        // The run is made and its script selected before the panel is built, so the panel's first
        // drawing already has a run to work with. Only the script is selected here: the check on
        // selectedRun() shows that this is enough for the model to name its run.
        model_ = &openSample(freshFolder());
        runToEnd(*model_, "rsi2_pullback");
        model_->setSelection(SidebarItem::script(script(*model_, "rsi2_pullback").relativePath));
        panel_ = std::make_unique<RunPanel>(app::runPanelModelsOf(*model_));
        panel_->resize(380, 1400);
        panel_->show();
        settle();
        EXPECT_TRUE(model_->selectedRun().has_value());
        return *model_->selectedRun();
    }
    void settle(int ms = 50) {
        // The condition never holds, so the wait lasts its full time and gives pending work a
        // chance to arrive. The redraw comes afterwards, so that the panel is drawn from the state
        // reached by then.
        spinUntil([] { return false; }, ms);
        panel_->redraw();
    }
    template <class Page>
    Page* page() {
        // Settling first makes the panel catch up with the last change to the model. The cast
        // gives null both when no page is open and when the page is of another type, so a caller's
        // null check covers the two cases. Comparing the result with an earlier pointer tells
        // whether the page was kept.
        settle();
        return qobject_cast<Page*>(panel_->inspectorPage());
    }
    void TearDown() override {
        // The panel was built on parts of the model, so it is destroyed before the base class
        // takes its own things down.
        panel_.reset();
        ProjectFlowTest::TearDown();
    }
    // Borrowed from openSample(), which hands out a reference; the fixture never deletes it. It is
    // null until a test opens the project.
    ProjectModel* model_ = nullptr;
    std::unique_ptr<RunPanel> panel_;
};

TEST_F(RunInspectorsFlow, RunInfoShowsTheRecipeAndKeepsTheNote) {
    const RunEntry run = prepare();
    model_->tabs().setInspectorTab(InspectorTab::info);
    auto* recipe = page<app::RunRecipePanel>();
    ASSERT_NE(recipe, nullptr);
    EXPECT_EQ(recipe->run().id(), run.id());
    ASSERT_TRUE(spinUntil([&] { return !recipe->isLoading(); }, 60000));
    ASSERT_TRUE(recipe->folder()) << recipe->failure().value_or("");
    EXPECT_TRUE(showsText(recipe, "rsi2_pullback"));
    EXPECT_TRUE(showsText(recipe, "Parameters"));

    // The user writes a note and leaves the field: it is in the run's marks.
    app::RunNoteField* note = recipe->noteField();
    ASSERT_NE(note, nullptr);
    note->editor()->setFocus();
    // The click goes to the viewport because a plain text editor is a scroll area, and its
    // viewport is what receives mouse events. The keys go to the editor itself.
    QTest::mouseClick(note->editor()->viewport(), Qt::LeftButton);
    QTest::keyClicks(note->editor(), "Baseline before the stop change");
    // Redraws of the panel while typing keep the same page and the text typed so far.
    model_->tabs().setShowsLineResults(!model_->tabs().showsLineResults());
    settle();
    EXPECT_EQ(panel_->inspectorPage(), recipe);
    EXPECT_EQ(note->editor()->toPlainText(), "Baseline before the stop change");
    panel_->setFocus();
    note->editor()->clearFocus();
    // The note is read back from the library's marks under the run's id, not from the field, so
    // this passes only once the text has left the editor.
    ASSERT_TRUE(spinUntil([&] {
        return model_->runsView().library().marks(run.id()).note == "Baseline before the stop change";
    }, 5000));

    // Back on the settings tab the form shows again and the page is gone.
    model_->tabs().setInspectorTab(InspectorTab::settings);
    settle();
    EXPECT_EQ(panel_->inspectorPage(), nullptr);
    EXPECT_NE(panel_->form(), nullptr);
}

TEST_F(RunInspectorsFlow, HoldingsWithoutAShownRunShowTheSettings) {
    // prepare() isn't used since it would make a run. The holdings tab is chosen before the panel
    // exists, so the panel has to fall back to the settings in its very first drawing.
    model_ = &openSample(freshFolder());
    model_->setSelection(SidebarItem::script(script(*model_, "ma_trend").relativePath));
    model_->tabs().setInspectorTab(InspectorTab::holdings);
    panel_ = std::make_unique<RunPanel>(app::runPanelModelsOf(*model_));
    panel_->resize(380, 1400);
    panel_->show();
    settle();
    ASSERT_FALSE(model_->selectedRun().has_value());
    EXPECT_EQ(panel_->inspectorPage(), nullptr);
    EXPECT_NE(panel_->form(), nullptr);
    EXPECT_NE(panel_->actionBar(), nullptr);
}

TEST_F(RunInspectorsFlow, PickedDaysOpenTheirHoldings) {
    const RunEntry run = prepare();
    auto folder = model_->runFolder(run);
    await(folder);
    const auto& daily = folder.result()->daily;
    // A day with a position held, and the day after it.
    int64_t busy = -1;
    // The bound is i + 1 < size because the test later steps to busy + 1: with 250 days the last
    // index tried is 248. Written this way, an empty list ends the loop at once, where size() - 1
    // would wrap around. busy stays -1 if no day holds a long position.
    for (size_t i = 0; i + 1 < daily.size() && busy < 0; ++i)
        if (daily[i].longs > 0) busy = int64_t(i);
    ASSERT_GE(busy, 0);

    // pickDay takes an index into the run's daily list, while the inspection reports a calendar
    // day, so later checks go through daily[...].day. No tab is set here: the pick itself must
    // switch the inspector to Holdings.
    model_->comparisons().pickDay(busy, run.id());
    EXPECT_EQ(model_->tabs().inspectorTab(), InspectorTab::holdings);
    auto* holdings = page<app::HoldingsInspector>();
    ASSERT_NE(holdings, nullptr);
    // The wait ends on an answer or on a failure, so a failed load is reported at once with its
    // own message by the next assertion instead of running out the minute.
    ASSERT_TRUE(spinUntil([&] { return holdings->inspection().holdings() || holdings->inspection().failure(); }, 60000));
    ASSERT_TRUE(holdings->inspection().holdings()) << *holdings->inspection().failure();
    settle();
    const auto& h = *holdings->inspection().holdings();
    ASSERT_FALSE(h.positions.empty());
    EXPECT_TRUE(showsText(holdings, QString::fromStdString(h.positions.front().ticker)));
    EXPECT_EQ(rowValue(holdings, "Equity"), QString::fromStdString(kit::Format::money(daily[size_t(busy)].equity, h.currency, true)));
    EXPECT_TRUE(showsText(holdings, "Account"));
    QString note = holdings->findChild<app::InspectorSection*>()->noteLabel()->text();
    EXPECT_TRUE(note.endsWith(QStringLiteral("Step a day with \u2190\u00a0and\u00a0\u2192."))) << note.toStdString();
    // Laid out in the note's font at every width the inspector can take, both keys and the full
    // stop end up on one line: "→." never sits alone.
    {
        const QLabel* label = holdings->findChild<app::InspectorSection*>()->noteLabel();
        // right + 1 is the full stop after the second arrow, the note's last character by the
        // check above. Comparing its line with that of the first arrow covers everything between
        // them, including the no-break spaces around "and".
        const int left = int(note.indexOf(QChar(0x2190))), right = int(note.indexOf(QChar(0x2192)));
        ASSERT_GE(left, 0);
        ASSERT_GT(right, left);
        for (int width = 120; width <= 420; width += 2) {
            // The note is laid out apart from the label, so 151 widths (120 to 420 in steps of 2)
            // can be tried without resizing the panel. Each line gets the same width, and
            // createLine() returns an invalid line once the text is used up.
            QTextLayout layout(note, label->font());
            QTextOption option;
            option.setWrapMode(QTextOption::WordWrap);
            layout.setTextOption(option);
            layout.beginLayout();
            for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) line.setLineWidth(width);
            layout.endLayout();
            EXPECT_EQ(layout.lineForTextPosition(left).lineNumber(), layout.lineForTextPosition(right + 1).lineNumber())
                << "at " << width << " px";
        }
    }

    // Stepping to the next day keeps the page and shows that day.
    model_->comparisons().pickDay(busy + 1, run.id());
    EXPECT_EQ(page<app::HoldingsInspector>(), holdings);
    // Waiting for holdings alone could be satisfied by the answer for the day before, so the day
    // is compared too.
    ASSERT_TRUE(spinUntil([&] {
        return holdings->inspection().holdings() && holdings->inspection().day() == daily[size_t(busy) + 1].day;
    }, 60000));

    // A position's ticker opens its security on the Chart tab from its entry to the shown day.
    settle();
    // Taken afresh from the inspection, since h above was read for the earlier day. The first
    // ticker button found must belong to the first position, which is what the chart checks below
    // rely on.
    const auto& now = *holdings->inspection().holdings();
    ASSERT_FALSE(now.positions.empty());
    auto* ticker = holdings->findChild<QToolButton*>("inspectorTicker");
    ASSERT_NE(ticker, nullptr);
    EXPECT_EQ(ticker->text(), QString::fromStdString(now.positions.front().ticker));
    QTest::mouseClick(ticker, Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return model_->tabs().runTab() == RunTab::chart; }, 30000));
    auto chart = ChartModel::existing(folder.result()->url);
    ASSERT_NE(chart, nullptr);
    EXPECT_EQ(chart->security(), now.positions.front().security);
    ASSERT_TRUE(chart->focus());  // no Chart tab has loaded it yet
    EXPECT_EQ(chart->focus()->lower, now.positions.front().entry.day);
    EXPECT_EQ(chart->focus()->upper, daily[size_t(busy) + 1].day);
}

TEST_F(RunInspectorsFlow, AnInspectedRangeShowsItsFiguresAndTheDaysChoices) {
    const RunEntry run = prepare();
    auto folder = model_->runFolder(run);
    await(folder);
    const int64_t days = int64_t(folder.result()->daily.size());
    // Keeps the quarter, half and last day well apart: with 41 days they are the indexes 10, 20
    // and 40.
    ASSERT_GT(days, 40);

    model_->figureLinks().inspectOnTimeline({days / 4, days / 2}, run);
    EXPECT_EQ(model_->tabs().inspectorTab(), InspectorTab::range);
    auto* range = page<app::RangeInspector>();
    ASSERT_NE(range, nullptr);
    ASSERT_TRUE(spinUntil([&] { return range->inspection().stats().has_value(); }, 30000));
    settle();
    const auto& stats = *range->inspection().stats();
    EXPECT_TRUE(showsText(range, "Inspection Range"));
    // The expected text is built with the same default locale and the unrounded figures, so the
    // check doesn't depend on the machine's number format.
    EXPECT_EQ(rowValue(range, "Entered"), QLocale().toString(qlonglong(stats.trades)));
    EXPECT_EQ(rowValue(range, "Worst fall"), QString::fromStdString(kit::Format::percent(stats.worstFall, 1)));
    ASSERT_NE(range->runButton(), nullptr);
    EXPECT_TRUE(range->runButton()->isEnabled());
    EXPECT_TRUE(range->runButton()->toolTip().endsWith("and run rsi2_pullback (Ctrl+R)"));
    // The script renamed while its range shows: the page stays and names it anew.
    model_->scriptActions().renameScript(script(*model_, "rsi2_pullback"), "dip");
    EXPECT_EQ(page<app::RangeInspector>(), range);
    EXPECT_TRUE(range->runButton()->toolTip().endsWith("and run dip (Ctrl+R)")) << range->runButton()->toolTip().toStdString();

    // A wider range keeps the page and sums it up again.
    model_->figureLinks().inspectOnTimeline({days / 4, days - 1}, run);
    EXPECT_EQ(page<app::RangeInspector>(), range);
    // Both ends of a range count. With 100 days the range runs from index 25 to 99, which is 75
    // days, or 100 - 25. The count also tells the new sum from the old one, which had 26 days.
    ASSERT_TRUE(spinUntil([&] { return range->inspection().stats()->days == days - days / 4; }, 30000));

    // The Day tab shows the choices at the range's last close and the whole run's funnel.
    model_->tabs().setInspectorTab(InspectorTab::day);
    auto* day = page<app::DayChoicesInspector>();
    ASSERT_NE(day, nullptr);
    // The page has two separate loads, the day's choices and the whole run's funnel. Each may end
    // in an answer or a failure, and both must have ended before the page is read.
    ASSERT_TRUE(spinUntil([&] {
        const auto& d = day->inspection();
        return (d.choices().choices() || d.choices().failure()) && (d.funnel().funnel() || d.funnel().failure());
    }, 60000));
    ASSERT_TRUE(day->inspection().choices().choices()) << *day->inspection().choices().failure();
    settle();
    // The range was widened to the run's last index above, so its last close is the run's last
    // day.
    EXPECT_EQ(day->inspection().day(), folder.result()->daily.back().day);
    const auto closes = day->inspection().choices().choices()->closes.size();
    EXPECT_EQ(size_t(day->findChildren<app::ChoicesCloseView*>().size()), closes);
    if (closes == 0) {
        EXPECT_TRUE(showsText(day, "The strategy had no candidates at this close."));
    }
    EXPECT_TRUE(showsText(day, "Whole run"));
    EXPECT_EQ(day->findChildren<app::ChoicesFunnelView*>().size(), 1);
    EXPECT_TRUE(showsText(day, "Candidates"));

    // Clear Range from the Range tab forgets the span and opens the run's info.
    model_->tabs().setInspectorTab(InspectorTab::range);
    // The Day page took this page's place in between, so the page is fetched again instead of
    // using the earlier pointer.
    range = page<app::RangeInspector>();
    ASSERT_NE(range, nullptr);
    ASSERT_TRUE(spinUntil([&] { return range->clearButton() != nullptr; }, 30000));
    QTest::mouseClick(range->clearButton(), Qt::LeftButton);
    EXPECT_EQ(model_->tabs().inspectorTab(), InspectorTab::info);
    EXPECT_FALSE(model_->comparisons().inspectionRange());
    EXPECT_NE(page<app::RunRecipePanel>(), nullptr);
    const auto tabs = panel_->visibleTabs();
    EXPECT_EQ(std::count(tabs.begin(), tabs.end(), InspectorTab::range), 0);

    // Inspected again and pressed: "Run on This Range" makes the span the project's period and
    // runs it, and waits while that run runs.
    model_->figureLinks().inspectOnTimeline({days / 4, days / 2}, run);
    range = page<app::RangeInspector>();
    ASSERT_NE(range, nullptr);
    // The button's presence isn't enough, nor is having some stats: the day count has to be that
    // of this range. With 100 days that is 50 - 25 + 1 = 26.
    ASSERT_TRUE(spinUntil([&] {
        return range->runButton() != nullptr && range->inspection().stats() &&
               range->inspection().stats()->days == days / 2 - days / 4 + 1;
    }, 30000));
    settle();
    // A copy, because the span is still compared after the new run has been made, when the page
    // may have changed.
    const kit::RangeStats span = *range->inspection().stats();
    EXPECT_TRUE(range->runButton()->isEnabled());
    const size_t before = model_->runs().size();
    QTest::mouseClick(range->runButton(), Qt::LeftButton);
    // Checked straight after the click with no waiting, so the job must be entered in the model
    // before the click returns. While it runs, only the run button is blocked; the range can still
    // be cleared.
    ASSERT_TRUE(model_->jobs().activeRun());
    EXPECT_FALSE(range->runButton()->isEnabled());
    EXPECT_TRUE(range->clearButton()->isEnabled());
    EXPECT_EQ(model_->file().run.start, span.first);
    EXPECT_EQ(model_->file().run.end, span.last);
    // Both conditions are needed: the job must be over, and a run must have been added. A job that
    // ended without leaving a run would not pass.
    ASSERT_TRUE(spinUntil([&] { return !model_->jobs().activeRun() && model_->runs().size() > before; }, 300000));
    // The new run is expected at the front of the list. Its first and last days must be those of
    // the span, which shows that the period written to the project reached the engine.
    auto made = model_->runFolder(model_->runs().front());
    await(made);
    ASSERT_FALSE(made.result()->daily.empty());
    EXPECT_EQ(made.result()->daily.front().day, span.first);
    EXPECT_EQ(made.result()->daily.back().day, span.last);
}

TEST_F(RunInspectorsFlow, ADayWithNothingHeldShowsTheAccountAlone) {
    const RunEntry run = prepare();
    auto folder = model_->runFolder(run);
    await(folder);
    const auto& daily = folder.result()->daily;
    int64_t idle = -1;
    // Unlike the search for a busy day, this one may take the last day, as no step to the next day
    // follows. Longs and shorts must both be zero, since either alone would still give a position
    // to list.
    for (size_t i = 0; i < daily.size() && idle < 0; ++i)
        if (daily[i].longs == 0 && daily[i].shorts == 0) idle = int64_t(i);
    ASSERT_GE(idle, 0);

    model_->comparisons().pickDay(idle, run.id());
    auto* holdings = page<app::HoldingsInspector>();
    ASSERT_NE(holdings, nullptr);
    ASSERT_TRUE(spinUntil([&] { return holdings->inspection().holdings() || holdings->inspection().failure(); }, 60000));
    ASSERT_TRUE(holdings->inspection().holdings()) << *holdings->inspection().failure();
    settle();
    const auto& h = *holdings->inspection().holdings();
    EXPECT_TRUE(h.positions.empty());
    EXPECT_TRUE(showsText(holdings, "Nothing was held at this close."));
    EXPECT_TRUE(holdings->findChildren<QWidget*>("holdingRow").isEmpty());
    EXPECT_TRUE(showsText(holdings, "Account"));
    // The Positions row stays, with a zero amount, while Short proceeds must have no value to
    // show; rowValue gives an empty string for a missing row.
    EXPECT_EQ(rowValue(holdings, "Positions"), QString::fromStdString(kit::Format::money(core::Money{0}, h.currency, true)));
    EXPECT_EQ(rowValue(holdings, "Cash"), QString::fromStdString(kit::Format::money(daily[size_t(idle)].cash, h.currency, true)));
    EXPECT_EQ(rowValue(holdings, "Short proceeds"), QString());
    EXPECT_EQ(rowValue(holdings, "Gross exposure"), QString::fromStdString(kit::Format::percent(0.0, 1)));
    const QString note = holdings->findChild<app::InspectorSection*>()->noteLabel()->text();
    EXPECT_TRUE(note.endsWith(QStringLiteral("Step a day with \u2190\u00a0and\u00a0\u2192."))) << note.toStdString();
}

TEST_F(RunInspectorsFlow, ARangesBestTradeOpensOnTheChart) {
    const RunEntry run = prepare();
    auto folder = model_->runFolder(run);
    await(folder);
    const int64_t days = int64_t(folder.result()->daily.size());
    // The range covers every day of the run, from index 0 to the last.
    model_->figureLinks().inspectOnTimeline({0, days - 1}, run);
    auto* range = page<app::RangeInspector>();
    ASSERT_NE(range, nullptr);
    ASSERT_TRUE(spinUntil([&] { return range->inspection().stats().has_value(); }, 30000));
    settle();
    // Copied so that it can still be compared after the click has moved the window to the Chart
    // tab.
    const auto best = range->inspection().stats()->best;
    ASSERT_TRUE(best);
    auto* ticker = range->findChild<QToolButton*>("inspectorTicker");  // the best trade's, listed first
    ASSERT_NE(ticker, nullptr);
    QTest::mouseClick(ticker, Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return model_->tabs().runTab() == RunTab::chart; }, 30000));
    auto chart = ChartModel::existing(folder.result()->url);
    ASSERT_NE(chart, nullptr);
    EXPECT_EQ(chart->security(), best->security);
    ASSERT_TRUE(chart->focus());
    EXPECT_EQ(chart->focus()->lower, best->entry.day);
    // A trade still open at the end has no exit, so the chart's span then runs to the run's last
    // day.
    EXPECT_EQ(chart->focus()->upper, best->exit ? best->exit->day : folder.result()->daily.back().day);
}

// Builds the views directly from hand-made data, without a project or an engine. Each row limit is
// tried exactly at its edge and above it: 25 rows in the compact form, 200 in the full one.
TEST(ChoicesViews, RowLimitsAndFunnelRows) {
    struct Case {
        int ranked;
        bool compact;
        int rows;
        QString note;
    };
    for (const auto& c : std::vector<Case>{{30, true, 25, "and 5 more ranked below"},
                                           {25, true, 25, {}},
                                           {201, false, 200, "and 1 more ranked below"},
                                           {200, false, 200, {}}}) {
        // Names count from 0 and positions from 1, so the last row shown is T(rows - 1). With 30
        // ranked in the compact form, T24 must be there and T25 not, and the note counts the
        // remaining 5.
        core::DayChoices::Close close;
        close.ranked = c.ranked;
        for (int i = 0; i < c.ranked; ++i) {
            core::DayChoices::Candidate k;
            k.ticker = "T" + std::to_string(i);
            k.position = i + 1;
            k.outcome = i == 0 ? core::ChoiceOutcome::ordered : core::ChoiceOutcome::noSlot;
            close.candidates.push_back(k);
        }
        app::ChoicesCloseView view(close, 1, c.compact);
        EXPECT_EQ(view.shownRows(), c.rows);
        const QStringList texts = shownTexts(&view);
        EXPECT_EQ(texts.contains("Score"), !c.compact);
        EXPECT_FALSE(texts.contains("Side"));
        EXPECT_TRUE(texts.contains("T" + QString::number(c.rows - 1)));
        EXPECT_FALSE(texts.contains("T" + QString::number(c.rows)));
        if (c.note.isEmpty()) {
            EXPECT_FALSE(texts.filter("more ranked below").size());
        } else {
            EXPECT_TRUE(texts.contains(c.note)) << c.note.toStdString();
        }
    }
    // A close with a ranked count but nobody placed, and one without a count.
    core::DayChoices::Close none;
    none.ranked = 0;
    EXPECT_TRUE(shownTexts(std::make_unique<app::ChoicesCloseView>(none, 1, true).get()).contains("None was left to rank."));

    // The funnel's other rows follow from these three counts: 1200 - 900 = 300 dropped before
    // ranking, and 900 - 40 = 860 not ordered.
    core::ChoicesFunnel f;
    f.candidates = 1200;
    f.ranked = 900;
    f.ordered = 40;
    app::ChoicesFunnelView plain(f);
    QStringList labels;
    // A row's label may be broken over two lines, so line breaks become spaces before the names
    // are compared. The comparison covers the order of the rows as well.
    for (auto* row : plain.findChildren<app::InspectorRow*>()) labels << row->label()->text().replace(QChar('\n'), QChar(' '));
    EXPECT_EQ(labels, (QStringList{"Candidates", "Dropped before ranking", "Ranked", "Ordered", "Not ordered"}));
    EXPECT_TRUE(shownTexts(&plain).contains(QLocale().toString(1200)));
    EXPECT_TRUE(shownTexts(&plain).contains(QLocale().toString(860)));
    // The two statuses add up to the 40 ordered. Together they add a single row to the five above.
    f.orders = {{core::OrderStatus::filled, 38}, {core::OrderStatus::cancelled, 2}};
    app::ChoicesFunnelView withOrders(f);
    EXPECT_EQ(withOrders.findChildren<app::InspectorRow*>().size(), 6);
    EXPECT_TRUE(shownTexts(&withOrders).contains("38 filled"));
}

}  // namespace

namespace {

TEST_F(RunInspectorsFlow, TheLatestPreviewHasNoNoteRow) {
    model_ = &openSample(freshFolder());
    const ScriptFile rsi = script(*model_, "rsi2_pullback");
    // The script's check is finished before a parameter is changed. The preview's delay is then
    // cut to 50 ms, ahead of the change that sets it off, so the test doesn't sit through the
    // usual wait.
    await(model_->scriptChecks().ensureCheck(rsi));
    model_->previews().previewDelay = std::chrono::milliseconds(50);
    model_->params().setParam("entry_level", 15, rsi);
    // A latest preview can be present before its entry is, so the wait asks for both.
    ASSERT_TRUE(spinUntil([&] { return model_->previews().latest() && model_->previews().latest()->entry; }, 60000));
    const RunEntry preview = *model_->previews().latest()->entry;
    ASSERT_TRUE(model_->isPreview(preview));
    kit::ProjectModel& m = *model_;
    // The page is built directly from the model's parts for the preview's entry, without a run
    // panel around it.
    app::RunRecipePanel recipe(app::RunRecipeModels{m.contents(), m.folders(), m.previews(), m.params(), m.scriptChecks(),
                                                    m.unsaved(), m.projectData(), m.jobs(), m.reproChecks(), m.runPanel(),
                                                    m.runsView(), m.library()},
                               preview);
    recipe.resize(380, 900);
    recipe.show();
    ASSERT_TRUE(spinUntil([&] { return !recipe.isLoading(); }, 60000));
    ASSERT_TRUE(recipe.folder()) << recipe.failure().value_or("");
    EXPECT_EQ(recipe.noteField(), nullptr);
    QStringList labels;
    // All rows are listed, visible or not, so a Note row that was merely hidden would be caught
    // too. Script and Engine show that the rest of the recipe was filled in.
    for (auto* row : recipe.findChildren<app::InspectorRow*>()) labels << row->label()->text();
    EXPECT_TRUE(labels.contains("Script"));
    EXPECT_TRUE(labels.contains("Engine"));
    EXPECT_FALSE(labels.contains("Note"));
}

// A reproduce check needs the window's engine free: the run's recipe offers it while no job runs,
// not while one does, and again once it has ended, without being made anew.
TEST_F(RunInspectorsFlow, TheRecipesReproduceFollowsTheWindowsJob) {
    model_ = &openSample(freshFolder());
    runToEnd(*model_, "rsi2_pullback");
    ProjectModel& m = *model_;
    ASSERT_FALSE(m.runs().empty());
    const RunEntry run = m.runs().front();
    app::RunRecipePanel recipe(app::RunRecipeModels{m.contents(), m.folders(), m.previews(), m.params(), m.scriptChecks(),
                                                    m.unsaved(), m.projectData(), m.jobs(), m.reproChecks(), m.runPanel(),
                                                    m.runsView(), m.library()},
                               run);
    ASSERT_TRUE(spinUntil([&] { return !recipe.isLoading(); }, 60000));
    ASSERT_TRUE(recipe.folder()) << recipe.failure().value_or("");
    ASSERT_TRUE(m.reproChecks().canCheckReproduces());
    // This first wait sets the starting point: without an enabled button here, the later check
    // that it is disabled would prove nothing.
    ASSERT_TRUE(spinUntil([&] { return recipe.reproduceButton()->isEnabled(); }, 5000));

    // The job is only entered in the model by hand and no run is started, so the test decides
    // exactly when it begins and ends. Setting nullopt ends it.
    ActiveRun job;
    job.script = script(m, "ma_trend");
    job.folder = m.folder() / "runs" / "not-started";
    job.started = std::chrono::system_clock::now();
    m.jobs().setActiveRun(job);
    // The same recipe object is watched throughout, so the button has to follow the model's
    // changes by itself.
    EXPECT_TRUE(spinUntil([&] { return !recipe.reproduceButton()->isEnabled(); }, 5000));
    m.jobs().setActiveRun(std::nullopt);
    EXPECT_TRUE(spinUntil([&] { return recipe.reproduceButton()->isEnabled(); }, 5000));
}

}  // namespace
