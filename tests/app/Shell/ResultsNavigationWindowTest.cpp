// The project window on the sample project with the real engine: a line's results beside the
// editor open the line on the run's Chart, a worst fall on the Returns tab opens the Timeline on
// its days, the late-start callout's "Start on …" moves the run period's start, and the undo
// notice goes after an undo, a redo, another undoable change or its time.
#include <gtest/gtest.h>

#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QToolButton>
#include <QUndoCommand>
#include <QUndoStack>

#include "ShellFixture.h"
#include "app/Chart/ChartTab.h"
#include "app/Editor/EditorPane.h"
#include "app/Editor/LineResultsView.h"
#include "app/Results/ResultsArea.h"
#include "app/Results/ResultsPane.h"
#include "app/Results/ReturnsTab.h"
#include "app/Results/RobustnessTab.h"
#include "app/Results/SummaryTab.h"
#include "app/Trades/TradeTable.h"
#include "app/Trades/TradesPane.h"
#include "kit/Model/ProjectScriptChecks.h"
#include "kit/Model/ProjectTabs.h"
#include "kit/Run/RunChecks.h"
#include "app/Shell/ProjectSession.h"
#include "app/Shell/ProjectWindow.h"
#include "app/Shell/ProjectWindowPane.h"
#include "app/Shell/ProjectWindowView.h"
#include "core/io/Files.h"
#include "core/json/Json.h"
#include "core/run/RunFolder.h"
#include "kit/Design/DateText.h"
#include "kit/Model/ProjectChecks.h"
#include "kit/Model/ProjectComparisons.h"
#include "kit/Model/ProjectJobs.h"
#include "kit/Model/ProjectModel.h"
#include "kit/Model/ProjectRunning.h"
#include "kit/Results/ChartModel.h"

using namespace qm;
using namespace qm::app;
namespace fs = std::filesystem;

namespace {

using ResultsNavigationWindow = test::ShellTest;

TEST_F(ResultsNavigationWindow, FiguresOpenTheChartAndTheTimeline) {
    ProjectWindow* w = windowWithRun();
    ASSERT_NE(w, nullptr);
    kit::ProjectModel& m = model(w);
    const kit::RunEntry run = *m.selectedRun();
    // The pane may show before the model's own copy of the folder is read.
    auto asked = m.runFolder(run);
    ASSERT_TRUE(test::spinUntil([&] { return asked.isFinished(); }, 60000));
    auto folder = m.folders().loadedRunFolder(run.id());
    ASSERT_TRUE(folder);

    // In a window of the smallest width the export button keeps its size inside the results' bar.
    w->resize(900, 640);
    test::spinFor(300);
    ResultsArea* area = w->view()->pane()->results();
    QToolButton* exportButton = area->exportButton();
    ASSERT_TRUE(exportButton->isVisible());
    EXPECT_GE(exportButton->width(), exportButton->sizeHint().width());
    EXPECT_LE(exportButton->mapTo(area, QPoint(exportButton->width(), 0)).x(), area->width());
    w->resize(1280, 800);

    // A line's results beside the editor: the line the user had hidden comes back, in the lower pane.
    auto* editor = w->findChild<EditorPane*>();
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(editor->lineResults()->showOnChart);
    auto chartModel = kit::ChartModel::model(*folder);
    chartModel->setHidden({"rsi2"});
    editor->lineResults()->showOnChart(folder, "rsi2");
    EXPECT_EQ(m.tabs().runTab(), kit::RunTab::chart);
    EXPECT_TRUE(chartModel->hidden().empty());
    ASSERT_TRUE(test::spinUntil([&] { return paneShows(w) && qobject_cast<ChartTab*>(pane(w)->tabWidget()); }, 30000));
    EXPECT_EQ(qobject_cast<ChartTab*>(pane(w)->tabWidget())->model()->lowerLine(), std::optional<std::string>("rsi2"));

    // A worst fall on the Returns tab: its days picked on the Timeline, the inspector left alone.
    m.tabs().setInspectorTab(kit::InspectorTab::info);
    m.tabs().setRunTab(kit::RunTab::returns);
    ReturnsTab* returns = nullptr;
    ASSERT_TRUE(test::spinUntil([&] {
        returns = paneShows(w) ? qobject_cast<ReturnsTab*>(pane(w)->tabWidget()) : nullptr;
        return returns && returns->fallsTable()->model() && returns->fallsTable()->model()->rowCount() > 0;
    }, 60000));
    returns->showFall(0);
    EXPECT_EQ(m.tabs().runTab(), kit::RunTab::timeline);
    ASSERT_EQ(m.comparisons().timelines().count(run.id()), 1u);
    const auto& span = m.comparisons().timelines().at(run.id());
    ASSERT_TRUE(span.range);
    EXPECT_LE(span.range->lower, span.range->upper);
    EXPECT_FALSE(span.zoom);
    EXPECT_FALSE(span.day);
    EXPECT_EQ(m.tabs().inspectorTab(), kit::InspectorTab::info);
    w->close();
}

TEST_F(ResultsNavigationWindow, StartOnMovesTheRunPeriodsStart) {
    ProjectWindow* w = windowWithRun();
    ASSERT_NE(w, nullptr);
    kit::ProjectModel& m = model(w);
    const fs::path dir = m.selectedRun()->url;
    // The engine's warning that some data begins late, added to the run as it would have written it.
    auto warnings = core::RunFolder::read(dir).warnings;
    const core::Day day{2016, 1, 4};
    warnings.push_back({"SYMBOL_STARTS_LATE", day, std::nullopt, "data for NEWCO begins on 2016-01-04"});
    std::string json = "[";
    for (size_t i = 0; i < warnings.size(); ++i) json += (i ? "," : "") + core::dumpCompact(warnings[i].toJson());
    core::writeFileAtomically(dir / "warnings.json", json + "]\n");
    {
        // The folder's stamp of its files goes with the edit, as a folder written before stamps were.
        auto manifest = nlohmann::json::parse(core::readFile(dir / "manifest.json"));
        manifest.erase("files");
        manifest.erase("manifest_version");
        core::writeFileAtomically(dir / "manifest.json", manifest.dump());
    }
    m.folders().setRunFolderReloads(m.folders().runFolderReloads() + 1);

    const QString dayText = QString::fromStdString(kit::DateText::day(day));
    QPushButton* start = nullptr;
    ASSERT_TRUE(test::spinUntil([&] {
        auto* summary = paneShows(w) ? pane(w)->summary() : nullptr;
        if (!summary) return false;
        for (auto* b : summary->findChildren<QPushButton*>())
            if (b->text() == "Start on " + dayText) start = b;
        return start != nullptr;
    }, 30000));
    const core::RunSettings before = m.file().run;
    start->click();
    core::RunSettings expected = before;
    expected.start = day;
    EXPECT_EQ(m.file().run, expected);
    EXPECT_EQ(kit::Project::load(m.folder()).file.run, expected);
    EXPECT_FALSE(m.runPanel().settingsProblem());
    ASSERT_TRUE(test::spinUntil([&] {
        auto* summary = pane(w)->summary();
        if (!summary) return false;
        for (auto* l : summary->findChildren<QLabel*>())
            if (l->text() == "Run Settings now start on " + dayText + ": run again to test from then.") return true;
        return false;
    }, 10000));
    w->close();
}

TEST_F(ResultsNavigationWindow, TheUndoNoticeGoesWithAnUndoARedoAnotherChangeOrItsTime) {
    const fs::path folder = project("Plain");
    ProjectWindow* w = app->showProject(folder);
    ASSERT_NE(w, nullptr);
    w->setAttribute(Qt::WA_DontShowOnScreen);
    w->show();
    kit::ProjectModel& m = model(w);
    QUndoStack* stack = w->undoStack();
    ASSERT_NE(stack, nullptr);
    UndoNoticeRetirer* retirer = w->view()->undoNotices();
    ASSERT_NE(retirer, nullptr);
    EXPECT_EQ(retirer->lifetime(), 15000);

    auto trash = [&m] { m.undo().registerUndo("Move to Trash", std::string("Moved a to the Trash."), [] {}); };
    trash();
    ASSERT_TRUE(m.undo().undoNotice());
    // Its own undo group keeps it; the same action again keeps it too.
    stack->push(new QUndoCommand(QStringLiteral("Move to Trash")));
    EXPECT_TRUE(m.undo().undoNotice());
    // Another undoable change retires it.
    stack->push(new QUndoCommand(QStringLiteral("Rename")));
    EXPECT_FALSE(m.undo().undoNotice());
    // So does an undo, and a redo.
    trash();
    ASSERT_TRUE(m.undo().undoNotice());
    stack->undo();
    EXPECT_FALSE(m.undo().undoNotice());
    m.undo().setUndoNotice(kit::UndoNotice{"Moved b to the Trash.", "Move to Trash", QUuid::createUuid()});
    stack->redo();
    EXPECT_FALSE(m.undo().undoNotice()) << "a redo of a command with the notice's name is no new change";
    // An undo that fails says why in a notice without an action, set while the stack moves: it stays.
    struct Failing : QUndoCommand {
        kit::ProjectModel* model;
        kit::UndoNotice notice;
        Failing(kit::ProjectModel* m, kit::UndoNotice n)
            : QUndoCommand(QStringLiteral("Move to Trash")), model(m), notice(std::move(n)) {}
        void undo() override { model->undo().setUndoNotice(notice); }
    };
    const kit::UndoNotice why{"The script can\u2019t be put back: a file of that name exists.", "", QUuid::createUuid()};
    trash();
    stack->push(new Failing(&m, why));
    ASSERT_TRUE(m.undo().undoNotice());
    stack->undo();
    EXPECT_EQ(m.undo().undoNotice(), std::optional(why));

    // Its time: a newer notice gets a whole lifetime of its own.
    retirer->setLifetime(300);
    m.undo().setUndoNotice(kit::UndoNotice{"First.", "Move to Trash", QUuid::createUuid()});
    test::spinFor(200);
    const auto second = kit::UndoNotice{"Second.", "Move to Trash", QUuid::createUuid()};
    m.undo().setUndoNotice(second);
    test::spinFor(200);
    EXPECT_EQ(m.undo().undoNotice(), std::optional(second)) << "the first notice's time does not end the second";
    EXPECT_TRUE(test::spinUntil([&] { return !m.undo().undoNotice(); }, 2000));
    w->close();
}

// The shown run's Trades list keeps its widget, scroll place and chosen row while the project
// changes around it: another script's run ends and is listed, a script is checked, a check runs on
// that other run. A check landing on the shown run reads it again and shows what it found.
TEST_F(ResultsNavigationWindow, TheShownTabKeepsItsPlaceThroughChangesOfOtherRuns) {
    ProjectWindow* w = windowWithRun();
    ASSERT_NE(w, nullptr);
    kit::ProjectModel& m = model(w);
    const kit::RunEntry shown = *m.selectedRun();
    // A run of another script, then the first run shown again.
    const auto other = std::find_if(m.scripts().begin(), m.scripts().end(),
                                    [](const kit::ScriptFile& s) { return s.relativePath != "rsi2_pullback.qlm"; });
    ASSERT_NE(other, m.scripts().end());
    m.running().runCurrent(*other, m.file().run);
    ASSERT_TRUE(test::spinUntil([&] { return !m.jobs().activeRun(); }, 300000));
    std::optional<kit::RunEntry> otherRun;
    ASSERT_TRUE(test::spinUntil([&] {
        for (const auto& r : m.runs())
            if (r.script != shown.script) otherRun = r;
        return otherRun.has_value();
    }, 60000));
    m.setSelection(kit::SidebarItem::run(shown.id()));
    ASSERT_EQ(m.selectedRun(), std::optional(shown));
    m.tabs().setRunTab(kit::RunTab::trades);
    TradesPane* trades = nullptr;
    ASSERT_TRUE(test::spinUntil([&] {
        trades = paneShows(w) ? qobject_cast<TradesPane*>(pane(w)->tabWidget()) : nullptr;
        return trades && trades->table() && trades->table()->model() && trades->table()->model()->rowCount() > 40 &&
               trades->table()->verticalScrollBar()->maximum() > 0;
    }, 60000));
    TradeTable* table = trades->table();
    table->selectRow(30);
    const int scrolled = table->verticalScrollBar()->maximum() / 2;
    table->verticalScrollBar()->setValue(scrolled);
    const QModelIndexList chosen = table->selectionModel()->selectedRows();
    ASSERT_EQ(chosen.size(), 1);
    const int chosenRow = chosen.first().row();
    const auto keptPlace = [&](const char* after) {
        SCOPED_TRACE(after);
        QPointer<QWidget> before(trades);
        test::spinFor(300);
        ASSERT_TRUE(before) << "the tab was made again";
        EXPECT_EQ(pane(w)->tabWidget(), before.data());
        EXPECT_EQ(table->verticalScrollBar()->value(), scrolled);
        const QModelIndexList now = table->selectionModel()->selectedRows();
        ASSERT_EQ(now.size(), 1);
        EXPECT_EQ(now.first().row(), chosenRow);
    };

    // Another run listed: a copy of the other run's folder appears among the project's runs.
    const size_t listed = m.runs().size();
    const fs::path copy = otherRun->url.parent_path() / ("20991231-235959-" + otherRun->script + "-copy");
    fs::copy(otherRun->url, copy, fs::copy_options::recursive);
    m.contents().reloadRuns();
    ASSERT_TRUE(test::spinUntil([&] { return m.runs().size() > listed; }, 60000));
    ASSERT_EQ(m.selectedRun(), std::optional(shown));
    keptPlace("another run listed");

    // A script checked again.
    if (auto check = m.scriptChecks().checks().find(other->relativePath); check != m.scriptChecks().checks().end()) {
        m.scriptChecks().setCheck(other->relativePath, check->second);
        keptPlace("a script checked");
    }

    // A check on the other run: it writes into that run's folder, not the shown one's.
    ASSERT_FALSE(m.runChecks().checkBlocker(kit::RunCheck::randomEntries, *otherRun))
        << *m.runChecks().checkBlocker(kit::RunCheck::randomEntries, *otherRun);
    const uint64_t otherChanges = m.folders().runFolderChanges(otherRun->id());
    m.runChecks().startCheck(kit::RunCheck::randomEntries, *otherRun);
    ASSERT_TRUE(test::spinUntil([&] { return !m.jobs().activeRun() && m.folders().runFolderChanges(otherRun->id()) > otherChanges; }, 300000));
    EXPECT_EQ(m.tabs().runTab(), kit::RunTab::trades);
    keptPlace("a check on another run");

    // The same check on the shown run: the run is read again and its Robustness tab shows the result.
    ASSERT_FALSE(pane(w)->folder().empty());
    const uint64_t shownChanges = m.folders().runFolderChanges(shown.id());
    m.runChecks().startCheck(kit::RunCheck::randomEntries, shown);
    ASSERT_TRUE(test::spinUntil([&] { return !m.jobs().activeRun() && m.folders().runFolderChanges(shown.id()) > shownChanges; }, 300000));
    EXPECT_EQ(m.tabs().runTab(), kit::RunTab::robustness);
    ASSERT_TRUE(test::spinUntil([&] {
        return paneShows(w) && qobject_cast<RobustnessTab*>(pane(w)->tabWidget()) && w->view()->cache().find(shown.url) &&
               w->view()->cache().find(shown.url)->folder.randomEntries.has_value();
    }, 60000));
    w->close();
}

}  // namespace
