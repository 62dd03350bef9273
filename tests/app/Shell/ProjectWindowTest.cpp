// The project window on the sample project with the real engine, as a user meets it: the strip
// from the engine's start to the securities count, Ctrl+R running the selected script until its
// Summary shows, the run tabs and the editor they hide, a search's pages, the inspector kept
// closed by hand, a run folder that can't be read again, and the layouts that follow the width.
#include <gtest/gtest.h>

#include <cstring>

#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QStyleFactory>
#include <QMenu>
#include <QProgressBar>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeWidget>
#include <QUndoCommand>
#include <QUndoStack>

#pragma push_macro("signals")
#undef signals
#include "core/messages/SearchRequest.h"
#pragma pop_macro("signals")

#include "ShellFixture.h"
#include "kit/Model/ProjectTabs.h"
#include "support/DrawnText.h"
#include "support/SampleRun.h"
#include "kit/Model/ProjectScriptChecks.h"
#include "kit/Results/ResultsCache.h"
#include "app/Design/Fonts.h"
#include <QPlainTextEdit>
#include <QFontInfo>
#include "app/Editor/EditorPane.h"
#include "app/Editor/LineResultsView.h"
#include "app/Editor/ScriptTextView.h"
#include "app/Design/Sparkline.h"
#include "app/Results/CompareMenu.h"
#include "app/Design/MetricTable.h"
#include "app/Results/MetricList.h"
#include "app/Results/ResultsArea.h"
#include "app/Results/ResultsPane.h"
#include "app/Results/SideBySide.h"
#include "app/Results/StudyPage.h"
#include "app/Results/SummaryTab.h"
#include "app/Run/RunPanel.h"
#include "app/Scan/ScanPane.h"
#include "app/Search/TrialsTab.h"
#include "app/Support/ReproSheet.h"
#include "kit/Model/ProjectRepro.h"
#include "kit/Model/ProjectScans.h"
#include "kit/Support/ReproModel.h"
#include "app/Design/NoticeBar.h"
#include "app/Design/Unavailable.h"
#include "app/Design/VerticalSplit.h"
#include "app/Run/RunPanelNotices.h"
#include "app/Shell/Navigator.h"
#include "app/Design/Palette.h"
#include "app/Design/DesignStyle.h"
#include "app/Shell/MenuBar.h"
#include "app/Shell/ProjectSession.h"
#include "app/Shell/ProjectWindow.h"
#include "app/Support/WrongResultSheet.h"
#include "app/Live/LiveSheets.h"
#include "kit/Model/LiveState.h"
#include "app/Editor/FindBar.h"
#include "app/Editor/ScriptTextView.h"
#include "app/Design/Sparkline.h"
#include "app/Shell/ProjectWindowPane.h"
#include "app/Shell/ProjectWindowToolbar.h"
#include "app/Shell/ProjectWindowView.h"
#include "app/Trades/TradesPane.h"
#include "core/io/Files.h"
#include "kit/Design/DateText.h"
#include "kit/Engine/EngineClient.h"
#include "kit/Model/ProjectJobs.h"
#include "kit/Model/ProjectLive.h"
#include "kit/Model/ProjectModel.h"
#include "kit/Model/ProjectRunning.h"
#include "kit/Model/ProjectRefresh.h"
#include "kit/Model/ProjectScripts.h"

using namespace qm;
using namespace qm::app;
namespace fs = std::filesystem;

namespace {

using ProjectWindowTest = test::ShellTest;

// Runs the selected script with the Run command once the toolbar's Run is enabled: the job starts
// at once, and this waits until it has ended.
void runWithTheRunCommand(ProjectWindow& w, QAction& run) {
    kit::ProjectModel& m = *w.session()->model();
    auto* toolbar = w.findChild<ProjectToolbar*>();
    ASSERT_TRUE(test::spinUntil([&] { return toolbar->runButton()->isEnabled(); }, 60000));
    MenuBar::of(w)->refresh();
    run.trigger();
    ASSERT_TRUE(m.jobs().activeRun());
    ASSERT_TRUE(test::spinUntil([&] { return !m.jobs().activeRun(); }, 300000));
}

TEST_F(ProjectWindowTest, RunsTheSelectedScriptWithCtrlRAndShowsItsSummaryAndTabs) {
    const fs::path folder = sample();
    ProjectWindow* w = app->showProject(folder);
    ASSERT_NE(w, nullptr);
    w->setAttribute(Qt::WA_DontShowOnScreen);
    w->show();
    EXPECT_EQ(w->windowTitle(), "Sample");
    EXPECT_GE(w->minimumWidth(), 900);
    EXPECT_GE(w->minimumHeight(), 560);
    ActivityView* strip = w->findChild<ProjectToolbar*>()->activity();
    const QString first = strip->statusText();
    EXPECT_TRUE(first == QStringLiteral("Starting the engine\u2026") || first == QStringLiteral("Opening data\u2026"))
        << first.toStdString();
    ASSERT_TRUE(test::spinUntil([&] { return strip->statusText().endsWith(" securities"); }, 120000));
    EXPECT_TRUE(strip->toolTip().contains("Fingerprint ")) << strip->toolTip().toStdString();
    // The same folder again, also written with a trailing "/", raises this window.
    EXPECT_EQ(app->showProject(folder), w);
    EXPECT_EQ(app->showProject(fs::path(folder.string() + "/")), w);
    EXPECT_EQ(app->projectWindows().size(), 1u);

    kit::ProjectModel& m = model(w);
    m.setSelection(kit::SidebarItem::script("rsi2_pullback.qlm"));
    auto* toolbar = w->findChild<ProjectToolbar*>();
    ASSERT_TRUE(test::spinUntil([&] { return toolbar->runButton()->isEnabled(); }, 60000));
    EXPECT_EQ(toolbar->runButton()->toolTip(), "Run \u2068rsi2_pullback\u2069 with its current setup (Ctrl+R)");
    EXPECT_FALSE(toolbar->stopButton()->isEnabled());
    // No runs yet: the results area invites a run, its Run enabled as the toolbar's is.
    EXPECT_EQ(area(w)->shownTitle(), "No Runs Yet");
    EXPECT_TRUE(area(w)->runButton()->isEnabled());

    QAction* run = MenuBar::of(*w)->action(kit::Command::run);
    ASSERT_NE(run, nullptr);
    EXPECT_EQ(run->shortcut(), QKeySequence(QStringLiteral("Ctrl+R")));
    MenuBar::of(*w)->refresh();
    run->trigger();
    ASSERT_TRUE(m.jobs().activeRun());
    // While the job runs, the invitation's Run waits with the toolbar's.
    EXPECT_EQ(area(w)->shownTitle(), "No Runs Yet");
    EXPECT_FALSE(area(w)->runButton()->isEnabled());
    EXPECT_TRUE(toolbar->stopButton()->isEnabled());
    EXPECT_EQ(toolbar->stopButton()->toolTip(), "Cancel Run (Ctrl+.)");
    EXPECT_EQ(toolbar->runButton()->toolTip(), "A run is going");
    ASSERT_TRUE(test::spinUntil([&] { return !m.jobs().activeRun(); }, 300000));
    EXPECT_TRUE(strip->statusText().startsWith("Finished in ")) << strip->statusText().toStdString();
    // The new run is listed and shown once its folder is read, and picked by the job's end.
    ASSERT_TRUE(test::spinUntil([&] { return runPicked(m); }, 30000));

    // "Run 1" on Summary, with its headline sections.
    ASSERT_TRUE(test::spinUntil([&] { return paneShows(w); }, 60000));
    SummaryTab* summary = area(w)->pane()->summary();
    ASSERT_NE(summary, nullptr);
    EXPECT_TRUE(summary->sectionTitles().contains("Returns & risk"));
    // The sample's benchmark stands beside the run, and once the engine's breakdown is in, the
    // list against it has its nine rows.
    EXPECT_EQ(summary->headlineTable()->metricModel()->headerData(2, Qt::Horizontal, Qt::DisplayRole).toString(),
              "SYNSPY");
    auto benchmarkRows = [&]() -> size_t {
        auto* shown = area(w)->pane()->summary();
        if (!shown) return 0;
        for (auto* list : shown->findChildren<MetricList*>())
            if (list->content().title == "vs Benchmark") return list->rows().size();
        return 0;
    };
    ASSERT_TRUE(test::spinUntil([&] { return benchmarkRows() == 9; }, 60000)) << benchmarkRows();
    summary = area(w)->pane()->summary();
    std::vector<std::string> labels;
    for (auto* list : summary->findChildren<MetricList*>())
        if (list->content().title == "vs Benchmark")
            for (const auto& item : list->content().metrics) labels.push_back(item.label);
    ASSERT_EQ(labels.size(), 9u);
    EXPECT_EQ(labels[0], "Benchmark CAGR");
    EXPECT_EQ(labels[4], "Alpha");
    EXPECT_EQ(labels[8], "Down capture");
    EXPECT_TRUE(w->view()->pane()->resultsMenuButton()->text().startsWith("Run 1")) <<
        w->view()->pane()->resultsMenuButton()->text().toStdString();
    // The results menu offers the strategy's candidates scan above its runs.
    QMenu* results = w->view()->pane()->resultsMenuButton()->menu();
    emit results->aboutToShow();
    auto* candidates = results->findChild<QAction*>(QStringLiteral("candidatesScan"));
    ASSERT_NE(candidates, nullptr);
    EXPECT_EQ(candidates->text(), "Candidates \u00B7 scan");
    EXPECT_FALSE(candidates->isChecked());
    EXPECT_EQ(results->actions().first(), candidates);

    // The tabs: Trades takes the whole pane (the editor hides) without reading the folder again.
    RunTabPicker* picker = area(w)->tabPicker();
    EXPECT_TRUE(picker->isVisible());
    picker->findChild<QToolButton*>("runTabTrades")->click();
    EXPECT_EQ(m.tabs().runTab(), kit::RunTab::trades);
    EXPECT_TRUE(m.tabs().editorHidden());
    ASSERT_TRUE(test::spinUntil([&] { return paneShows(w); }, 30000));
    EXPECT_NE(qobject_cast<TradesPane*>(area(w)->pane()->tabWidget()), nullptr);
    EXPECT_EQ(w->view()->cache().size(), 1u);
    for (auto [name, tab] : {std::pair{"runTabTimeline", kit::RunTab::timeline}, {"runTabReturns", kit::RunTab::returns},
                             {"runTabAssumptions", kit::RunTab::assumptions}, {"runTabRobustness", kit::RunTab::robustness}}) {
        picker->findChild<QToolButton*>(name)->click();
        EXPECT_EQ(m.tabs().runTab(), tab);
        ASSERT_TRUE(test::spinUntil([&] { return paneShows(w); }, 30000)) << name;
    }
    picker->findChild<QToolButton*>("runTabSummary")->click();
    EXPECT_FALSE(m.tabs().editorHidden());
    EXPECT_EQ(w->view()->cache().size(), 1u);

    // A preview of the shown script puts its busy mark at the bar's end, and the centred tabs stay
    // where they are while it shows and after it goes.
    QProgressBar* busy = nullptr;
    for (auto* bar : area(w)->findChildren<QProgressBar*>())
        if (bar->toolTip() == QStringLiteral("Updating the preview")) busy = bar;
    ASSERT_NE(busy, nullptr);
    const auto earlier = m.previews().latest();
    const QPoint tabsAt = picker->mapTo(w, QPoint(0, 0));
    m.previews().setLatest(kit::Preview{"rsi2_pullback.qlm", std::nullopt, true, std::nullopt});
    QCoreApplication::processEvents();
    EXPECT_TRUE(busy->isVisible());
    EXPECT_EQ(picker->mapTo(w, QPoint(0, 0)), tabsAt);
    m.previews().setLatest(earlier);
    QCoreApplication::processEvents();
    EXPECT_FALSE(busy->isVisible());
    EXPECT_EQ(picker->mapTo(w, QPoint(0, 0)), tabsAt);

    // Help > Report a Wrong Result… reports the shown run in its sheet; closing the sheet ends it.
    QAction* report = MenuBar::of(*w)->action(kit::Command::reportWrongResult);
    ASSERT_NE(report, nullptr);
    MenuBar::of(*w)->refresh();
    EXPECT_TRUE(report->isEnabled());
    report->trigger();
    ASSERT_TRUE(m.reproChecks().wrongResult());
    EXPECT_FALSE(m.reproChecks().wrongResult()->live);
    EXPECT_EQ(m.reproChecks().wrongResult()->run, *m.selectedRun());
    auto* sheet = w->findChild<WrongResultSheet*>();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->model().run(), *m.selectedRun());
    sheet->reject();
    EXPECT_FALSE(m.reproChecks().wrongResult());

    // Run > Trade Live… opens its sheet on the shown run; Cancel closes it and the model lets go.
    QAction* tradeLive = MenuBar::of(*w)->action(kit::Command::tradeLive);
    ASSERT_NE(tradeLive, nullptr);
    MenuBar::of(*w)->refresh();
    ASSERT_TRUE(tradeLive->isEnabled());
    tradeLive->trigger();
    ASSERT_TRUE(m.live().liveState().tradeLive());
    auto* tradeSheet = w->findChild<TradeLiveSheet*>();
    ASSERT_NE(tradeSheet, nullptr);
    EXPECT_EQ(&tradeSheet->model(), m.live().liveState().tradeLive());
    EXPECT_TRUE(tradeSheet->isVisible());
    tradeSheet->reject();
    EXPECT_FALSE(m.live().liveState().tradeLive());

    // The export menu of a run.
    QMenu* exports = area(w)->exportMenu();
    emit exports->aboutToShow();
    QStringList items;
    for (auto* a : exports->actions())
        if (!a->isSeparator()) items << a->text();
    EXPECT_EQ(items.mid(0, 3), (QStringList{QStringLiteral("Report (HTML)\u2026"), QStringLiteral("Trades and Equity (CSV)\u2026"),
                                            QStringLiteral("For Python\u2026")}));

    // The run's folder loses trades.csv and a check says it changed: the run read before stays,
    // under a warning with the reader's message, until it can be read again.
    const fs::path runFolder = m.selectedRun()->url;
    const std::string trades = core::readFile(runFolder / "trades.csv");
    fs::remove(runFolder / "trades.csv");
    m.folders().setRunFolderReloads(m.folders().runFolderReloads() + 1);
    ASSERT_TRUE(test::spinUntil([&] { return area(w)->pane()->reloadProblem().has_value(); }, 30000));
    EXPECT_TRUE(area(w)->pane()->reloadProblem()->contains("trades.csv")) << area(w)->pane()->reloadProblem()->toStdString();
    EXPECT_NE(area(w)->pane()->summary(), nullptr);
    core::writeFileAtomically(runFolder / "trades.csv", trades);
    m.folders().setRunFolderReloads(m.folders().runFolderReloads() + 1);
    ASSERT_TRUE(test::spinUntil([&] { return !area(w)->pane()->reloadProblem() && paneShows(w); }, 30000));
    w->close();
}

// The trust strip's "Not yet" menu starts the comparison with random entries: the window's strip
// counts its runs, the run is read again when it ends, and the Summary's strip gives the verdict.
TEST_F(ProjectWindowTest, NotYetComparesWithRandomEntriesAndTheSummaryGivesTheVerdict) {
    const fs::path folder = smallProject();
    ProjectWindow* w = openStarted(folder);
    ASSERT_NE(w, nullptr);
    kit::ProjectModel& m = model(w);
    m.setSelection(kit::SidebarItem::script("rsi2_pullback.qlm"));
    auto* toolbar = w->findChild<ProjectToolbar*>();
    QAction* run = MenuBar::of(*w)->action(kit::Command::run);
    ASSERT_NE(run, nullptr);
    ASSERT_NO_FATAL_FAILURE(runWithTheRunCommand(*w, *run));
    ASSERT_TRUE(test::spinUntil([&] { return m.selectedRun().has_value(); }, 60000));
    auto trustCell = [&](const QString& start) -> QToolButton* {
        auto* summary = paneShows(w) ? area(w)->pane()->summary() : nullptr;
        if (!summary) return nullptr;
        for (auto* b : summary->findChildren<QToolButton*>())
            if (b->text().startsWith(start)) return b;
        return nullptr;
    };
    ASSERT_TRUE(test::spinUntil([&] { return trustCell("Not yet: ") != nullptr; }, 60000));
    QToolButton* notYet = trustCell("Not yet: ");
    EXPECT_EQ(notYet->text(), "Not yet: random entries, stress tests, capacity");
    QAction* random = nullptr;
    for (QAction* a : notYet->menu()->actions())
        if (a->text() == "Compare with Random Entries") random = a;
    ASSERT_NE(random, nullptr);
    // Whether a check may start is weighed as the menu opens, as it does when the user clicks it.
    emit notYet->menu()->aboutToShow();
    ASSERT_TRUE(random->isEnabled()) << random->toolTip().toStdString();

    ActivityView* strip = toolbar->activity();
    QStringList seen;
    QObject watch;
    QObject::connect(&m, &kit::ProjectModel::changed, &watch, [&] {
        if (m.jobs().activeRun()) seen << strip->statusText();
    });
    const int64_t reloads = m.folders().runFolderReloads();
    random->trigger();
    ASSERT_TRUE(m.jobs().activeRun());
    EXPECT_EQ(m.jobs().activeRun()->kind, kit::JobKind::random);
    EXPECT_EQ(toolbar->stopButton()->toolTip(), "Cancel Comparison (Ctrl+.)");
    ASSERT_TRUE(test::spinUntil([&] { return !m.jobs().activeRun(); }, 600000));
    EXPECT_FALSE(m.jobs().runFailure()) << (m.jobs().runFailure() ? m.jobs().runFailure()->what() : "");
    EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [](const QString& t) { return t.startsWith("Random run "); }))
        << seen.join(" | ").toStdString();
    EXPECT_TRUE(strip->statusText().startsWith("Compared in ")) << strip->statusText().toStdString();
    // The run is read again, on its Robustness tab.
    ASSERT_TRUE(test::spinUntil([&] { return m.folders().runFolderReloads() > reloads; }, 30000));
    EXPECT_EQ(m.tabs().runTab(), kit::RunTab::robustness);
    // Its Summary gives the verdict and no longer offers the comparison.
    m.tabs().setRunTab(kit::RunTab::overview);
    const QStringList verdicts{"Better than random entries", "No better than random entries",
                               "Random entries: can\u2019t tell", "Random entries: not enough to tell"};
    ASSERT_TRUE(test::spinUntil([&] {
        for (const auto& v : verdicts)
            if (trustCell(v)) return true;
        return false;
    }, 60000));
    QToolButton* rest = trustCell("Not yet: ");
    ASSERT_NE(rest, nullptr);
    EXPECT_EQ(rest->text(), "Not yet: stress tests, capacity");
    w->close();
}

TEST_F(ProjectWindowTest, TheCompareMenuMakesARunItsScriptsBaselineAndClearsIt) {
    const fs::path folder = sample();
    ProjectWindow* w = openStarted(folder);
    ASSERT_NE(w, nullptr);
    kit::ProjectModel& m = model(w);
    m.setSelection(kit::SidebarItem::script("rsi2_pullback.qlm"));
    QAction* run = MenuBar::of(*w)->action(kit::Command::run);
    ASSERT_NE(run, nullptr);
    for (int i = 0; i < 2; ++i) ASSERT_NO_FATAL_FAILURE(runWithTheRunCommand(*w, *run));
    ASSERT_TRUE(test::spinUntil([&] { return m.runs().size() == 2 && m.selectedRun().has_value(); }, 30000));
    const auto runs = m.ownerRuns();  // newest first
    ASSERT_EQ(runs.size(), 2u);
    auto menuOf = [&](const kit::RunEntry& entry) -> CompareMenu* {
        m.setSelection(kit::SidebarItem::run(entry.id()));
        if (!test::spinUntil([&] { return paneShows(w) && area(w)->pane()->summary() &&
                                          area(w)->pane()->summary()->findChild<CompareMenu*>(); }, 60000))
            return nullptr;
        return area(w)->pane()->summary()->findChild<CompareMenu*>();
    };
    auto action = [](CompareMenu* menu, const QString& text) -> QAction* {
        for (QAction* a : menu->menu()->actions())
            if (a->text() == text) return a;
        return nullptr;
    };

    // Run 2 against its previous run; "Use Run 2 as Baseline" writes library.json.
    CompareMenu* second = menuOf(runs[0]);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->text(), "Compared with Run 1");
    EXPECT_EQ(second->toolTip(), "Set another run beside this one in the Summary");
    // The other run's item names it by number and by when it was made (its parameters between the
    // two once some view has read them).
    ASSERT_TRUE(runs[1].created.has_value());
    const QString made = QString::fromStdString(kit::DateText::compact(*runs[1].created));
    bool named = false;
    for (QAction* a : second->menu()->actions())
        named = named || (a->text().startsWith("Run 1 \u00b7 ") && a->text().endsWith(" \u00b7 " + made));
    EXPECT_TRUE(named);
    QAction* use = action(second, "Use Run 2 as Baseline");
    ASSERT_NE(use, nullptr);
    use->trigger();
    ASSERT_TRUE(fs::exists(folder / "library.json"));
    EXPECT_NE(core::readFile(folder / "library.json").find(runs[0].id()), std::string::npos);

    // Run 1 is now set beside its script's baseline, with the pin in the menu's title.
    CompareMenu* first = menuOf(runs[1]);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->text(), "Compared with Run 2");
    EXPECT_FALSE(first->icon().isNull());
    EXPECT_EQ(first->toolTip(), "Set beside rsi2_pullback\u2019s baseline; choose another run here");

    // On Run 2 the menu now offers Clear Baseline, which forgets it.
    second = menuOf(runs[0]);
    ASSERT_NE(second, nullptr);
    QAction* clear = action(second, "Clear Baseline");
    ASSERT_NE(clear, nullptr);
    clear->trigger();
    // With no mark left the library may drop its file; either way the baseline is gone from it.
    EXPECT_TRUE(!fs::exists(folder / "library.json") ||
                core::readFile(folder / "library.json").find(runs[0].id()) == std::string::npos);
    first = menuOf(runs[1]);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->text(), "No comparison");  // the first run has no previous run
    w->close();
}

TEST_F(ProjectWindowTest, ShowsASearchOnItsPagesAndKeepsTheInspectorTheUserClosed) {
    const fs::path folder = sample();
    ProjectWindow* w = openStarted(folder);
    ASSERT_NE(w, nullptr);
    kit::ProjectModel& m = model(w);

    // A finished search made by the engine into the project.
    kit::Project project = kit::Project::load(folder);
    std::string source = core::readFile(folder / "rsi2_pullback.qlm");
    std::map<std::string, core::SearchRange> space{{"entry_level", {5, 15, 5}}};
    auto out = project.newSearchFolder("rsi2_pullback", std::chrono::system_clock::now());
    auto search = m.engine().search(core::SearchRequest::ofScript(
        source, space, {}, core::SearchMethod::grid(), core::SearchFitness::preset(core::SearchFitness::Preset::sharpe),
        project.file.run, out, std::nullopt, std::nullopt));
    ASSERT_TRUE(test::spinUntil([&] { return search.task.isFinished(); }, 300000));
    m.contents().reloadSearches();
    m.setSelection(kit::SidebarItem::search(out.filename().string()));
    StudyPage* page = area(w)->studyPage();
    ASSERT_TRUE(test::spinUntil([&] { return page->study() != nullptr; }, 60000));
    EXPECT_EQ(area(w)->currentContent(), page);
    EXPECT_FALSE(area(w)->tabPicker()->isVisible());
    ASSERT_TRUE(test::spinUntil([&] { return area(w)->studyPicker() != nullptr; }, 30000));
    EXPECT_EQ(area(w)->studyPicker()->button(1)->text(), "Stability");
    area(w)->studyPicker()->button(2)->click();
    EXPECT_EQ(m.tabs().searchTab(), kit::ProjectTabs::SearchTab::trials);
    EXPECT_NE(qobject_cast<TrialsTab*>(page->searchTab()), nullptr);
    EXPECT_TRUE(w->view()->pane()->resultsMenuButton()->text().startsWith("Search, 3 trials"))
        << w->view()->pane()->resultsMenuButton()->text().toStdString();

    // The inspector: shown on a script, hidden on the runs history, back on a script; closed by
    // hand on a script it stays closed on the next one.
    m.setSelection(kit::SidebarItem::script("rsi2_pullback.qlm"));
    EXPECT_TRUE(w->view()->inspector()->isVisible());
    m.setSelection(kit::SidebarItem::history());
    EXPECT_FALSE(w->view()->inspector()->isVisible());
    EXPECT_TRUE(m.tabs().showsInspector());
    m.setSelection(kit::SidebarItem::script("ma_trend.qlm"));
    EXPECT_TRUE(w->view()->inspector()->isVisible());
    auto* toolbar = w->findChild<ProjectToolbar*>();
    EXPECT_EQ(toolbar->inspectorButton()->toolTip(), "Hide the inspector");
    toolbar->inspectorButton()->click();
    EXPECT_FALSE(m.tabs().showsInspector());
    m.setSelection(kit::SidebarItem::script("rsi2_pullback.qlm"));
    EXPECT_FALSE(w->view()->inspector()->isVisible());
    m.setSelection(kit::SidebarItem::history());
    EXPECT_FALSE(toolbar->inspectorButton()->isEnabled());
    EXPECT_EQ(toolbar->inspectorButton()->toolTip(), "Show the inspector");

    // The navigator selects what the user clicks.
    Navigator* navigator = w->findChild<Navigator*>();
    ASSERT_NE(navigator, nullptr);
    QTreeWidgetItem* maTrend = navigator->row("script:ma_trend.qlm");
    ASSERT_NE(maTrend, nullptr);
    navigator->choose(maTrend);
    EXPECT_EQ(*m.selection(), kit::SidebarItem::script("ma_trend.qlm"));
    // A preview that failed for the selected script shows its notice; another script's does not.
    m.previews().setLatest(kit::Preview{"ma_trend.qlm", std::nullopt, false, std::string("It stopped.")});
    EXPECT_EQ(ResultsArea::previewNotice(m.previews(), m.selectionState()), QStringLiteral("The preview didn\u2019t run: It stopped."));
    EXPECT_NE(area(w)->previewNoticeBar(), nullptr);
    m.setSelection(kit::SidebarItem::script("rsi2_pullback.qlm"));
    EXPECT_FALSE(ResultsArea::previewNotice(m.previews(), m.selectionState()));
    EXPECT_EQ(area(w)->previewNoticeBar(), nullptr);

    // Under the bar, before the preview's notice: the undo notice, the job failure and the settings
    // problem. The undo notice's Undo goes through the window's undo stack.
    EXPECT_FALSE(area(w)->undoNotice()->isVisibleTo(area(w)));
    EXPECT_FALSE(area(w)->runFailureNotice()->isVisibleTo(area(w)));
    EXPECT_FALSE(area(w)->settingsProblemNotice()->isVisibleTo(area(w)));
    bool undone = false;
    struct Trashed : QUndoCommand {
        bool& undone;
        explicit Trashed(bool& u) : QUndoCommand(QStringLiteral("Move to Trash")), undone(u) {}
        void undo() override { undone = true; }
        void redo() override {}
    };
    w->undoStack()->push(new Trashed(undone));
    m.undo().setUndoNotice(kit::UndoNotice{"Moved ma_trend to the Trash.", "Move to Trash", QUuid::createUuid()});
    ASSERT_TRUE(area(w)->undoNotice()->isVisibleTo(area(w)));
    EXPECT_EQ(area(w)->undoNotice()->bar()->messageLabel()->text(), "Moved ma_trend to the Trash.");
    auto* layout = area(w)->undoNotice()->parentWidget()->layout();
    EXPECT_LT(layout->indexOf(area(w)->undoNotice()), layout->indexOf(area(w)->runFailureNotice()));
    EXPECT_LT(layout->indexOf(area(w)->runFailureNotice()), layout->indexOf(area(w)->settingsProblemNotice()));
    area(w)->undoNotice()->undoFromNotice();
    EXPECT_TRUE(undone);
    EXPECT_FALSE(m.undo().undoNotice());
    EXPECT_FALSE(area(w)->undoNotice()->isVisibleTo(area(w)));
    EXPECT_EQ(ResultsArea::noRunsText(std::nullopt), "Run it (Ctrl+R), and its results show here.");

    // The search's export menu writes its report through the engine and offers the reproduce check
    // while nothing runs.
    m.setSelection(kit::SidebarItem::search(out.filename().string()));
    QMenu* exports = area(w)->exportMenu();
    emit exports->aboutToShow();
    std::map<QString, QAction*> items;
    for (auto* a : exports->actions())
        if (!a->isSeparator()) items[a->text()] = a;
    ASSERT_EQ(items.size(), 2u);
    EXPECT_TRUE(items.at(QStringLiteral("Report (HTML)\u2026"))->isEnabled());
    EXPECT_TRUE(items.at(QStringLiteral("Check It Reproduces\u2026"))->isEnabled());
    EXPECT_EQ(area(w)->exportButton()->toolTip(), QStringLiteral("Save this as one page to read in a browser or print"));

    // The search's script leaves the project: the search stays, over "This Script Is Gone".
    fs::remove(folder / "rsi2_pullback.qlm");
    m.refresh().refresh({kit::ProjectArea::files}, {});
    ASSERT_TRUE(std::none_of(m.scripts().begin(), m.scripts().end(),
                             [](const auto& s) { return s.relativePath == "rsi2_pullback.qlm"; }));
    m.setSelection(kit::SidebarItem::search(out.filename().string()));
    m.tabs().setEditorHidden(false);
    QCoreApplication::processEvents();
    QWidget* gone = w->view()->pane()->source();
    ASSERT_NE(gone, nullptr);
    EXPECT_EQ(gone->objectName(), "scriptGone");
    EXPECT_TRUE(gone->isVisibleTo(w));
    QStringList texts;
    for (auto* label : gone->findChildren<QLabel*>()) texts << label->text();
    EXPECT_TRUE(texts.contains("This Script Is Gone")) << texts.join('|').toStdString();
    EXPECT_TRUE(texts.contains("\u2068rsi2_pullback\u2069 is no longer in the project.")) << texts.join('|').toStdString();
    // Below it the search's own pages, never "No Runs Yet" with a Run that cannot run.
    EXPECT_EQ(area(w)->currentContent(), page);
    EXPECT_NE(area(w)->shownTitle(), QStringLiteral("No Runs Yet"));
    // One split shows: the ones it replaced don't linger on screen until they go.
    int splits = 0;
    for (auto* split : w->view()->pane()->findChildren<VerticalSplit*>())
        splits += split->isVisibleTo(w);
    EXPECT_EQ(splits, 1);
    w->close();
}

// A study stays what it was when its script leaves the project, moved to the Trash or renamed on
// disk with its text changed as it moved (another script, as far as the window can tell): chosen
// from the runs navigator it shows its own pages under "This Script Is Gone", never "No Runs Yet"
// with a Run that has nothing to run.
TEST_F(ProjectWindowTest, AStudyWhoseScriptLeftTheProjectStillShowsItsPages) {
    const fs::path folder = sample();
    ProjectWindow* w = openStarted(folder);
    ASSERT_NE(w, nullptr);
    kit::ProjectModel& m = model(w);
    const fs::path trash = folder.parent_path() / "Trash";
    fs::create_directories(trash);
    m.moveToTrash = [trash](const fs::path& item) {
        const fs::path to = trash / item.filename();
        fs::rename(item, to);
        return to;
    };
    const struct {
        std::string script;
        std::string param;
        bool trashed;  // through the application; otherwise renamed and changed behind its back
    } cases[] = {{"rsi2_pullback", "entry_level", true}, {"ma_trend", "fast", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        kit::Project project = kit::Project::load(folder);
        const std::string source = core::readFile(folder / (c.script + ".qlm"));
        std::map<std::string, core::SearchRange> space{{c.param, {5, 15, 5}}};
        const auto out = project.newSearchFolder(c.script, std::chrono::system_clock::now());
        auto search = m.engine().search(core::SearchRequest::ofScript(
            source, space, {}, core::SearchMethod::grid(), core::SearchFitness::preset(core::SearchFitness::Preset::sharpe),
            project.file.run, out, std::nullopt, std::nullopt));
        ASSERT_TRUE(test::spinUntil([&] { return search.task.isFinished(); }, 300000));
        m.contents().reloadSearches();

        m.tabs().showNavigator(kit::NavigatorTab::project);
        m.setSelection(kit::SidebarItem::script(c.script + ".qlm"));
        if (c.trashed) {
            m.scriptActions().trashScript(*m.selectedScript());
        } else {
            fs::rename(folder / (c.script + ".qlm"), folder / (c.script + "_old.qlm"));
            core::writeFileAtomically(folder / (c.script + "_old.qlm"), source + "// kept for reference\n");
            m.refresh().refresh({kit::ProjectArea::files}, {});
        }
        ASSERT_TRUE(std::none_of(m.scripts().begin(), m.scripts().end(),
                                 [&](const auto& s) { return s.name() == c.script; }));

        m.tabs().showNavigator(kit::NavigatorTab::runs);
        Navigator* navigator = w->findChild<Navigator*>();
        ASSERT_NE(navigator, nullptr);
        const QString key = QString::fromStdString("search:" + out.filename().string());
        ASSERT_TRUE(test::spinUntil([&] { return navigator->row(key) != nullptr; }, 10000));
        navigator->choose(navigator->row(key));
        ASSERT_EQ(m.selection(), kit::SidebarItem::search(out.filename().string()));

        StudyPage* page = area(w)->studyPage();
        EXPECT_EQ(area(w)->currentContent(), page);
        EXPECT_NE(area(w)->shownTitle(), QStringLiteral("No Runs Yet"));
        ASSERT_TRUE(test::spinUntil([&] { return page->study() != nullptr && page->isVisible(); }, 60000));
        EXPECT_EQ(page->study()->url(), out);
        ASSERT_TRUE(test::spinUntil([&] { return area(w)->studyPicker() != nullptr; }, 30000));
        EXPECT_TRUE(area(w)->studyPicker()->isVisible());
        EXPECT_TRUE(area(w)->exportButton()->isVisible());
        // Above it, the script is said to be gone.
        m.tabs().setEditorHidden(false);
        QCoreApplication::processEvents();
        QWidget* source_ = w->view()->pane()->source();
        ASSERT_NE(source_, nullptr);
        EXPECT_EQ(source_->objectName(), "scriptGone");
        // With nothing above to read, the placeholder keeps the least height that shows it whole
        // and the study takes the rest of the page; the editors' split keeps its own height.
        auto* split = qobject_cast<VerticalSplit*>(source_->parentWidget());
        ASSERT_NE(split, nullptr);
        ASSERT_TRUE(test::spinUntil([&] { return split->height() > 500; }, 5000)) << split->height();
        const QRect placeholder = source_->geometry();
        const QRect results = area(w)->geometry();
        EXPECT_EQ(area(w)->parentWidget(), split);
        EXPECT_LE(placeholder.height(), 200) << "the placeholder takes " << placeholder.height() << " of " << split->height();
        EXPECT_NEAR(results.top(), placeholder.bottom() + 2, 1);
        EXPECT_NEAR(results.bottom(), split->height() - 1, 1);
        for (auto* label : source_->findChildren<QLabel*>()) {
            if (!label->isVisible() || label->text().isEmpty()) continue;
            const QRect drawn(label->mapTo(source_, QPoint(0, 0)), label->size());
            EXPECT_TRUE(source_->rect().contains(drawn)) << label->text().toStdString() << " is cut";
            EXPECT_GE(drawn.height(), label->heightForWidth(drawn.width()) > 0 ? label->heightForWidth(drawn.width())
                                                                                : label->sizeHint().height())
                << label->text().toStdString() << " is cut";
        }
        EXPECT_EQ(m.tabs().resultsHeight(), 340);
        // The results menu names the study, checked.
        QMenu* menu = w->view()->pane()->resultsMenuButton()->menu();
        emit menu->aboutToShow();
        QStringList checked;
        for (auto* a : menu->actions())
            if (a->isChecked()) checked << a->text();
        EXPECT_EQ(checked.size(), 1) << checked.join('|').toStdString();
    }
    // A script's editor comes back over the results at the split's own height.
    m.tabs().showNavigator(kit::NavigatorTab::project);
    m.setSelection(kit::SidebarItem::script(m.scripts().front().relativePath));
    QCoreApplication::processEvents();
    QWidget* editor = w->view()->pane()->source();
    ASSERT_NE(editor, nullptr);
    auto* split = qobject_cast<VerticalSplit*>(editor->parentWidget());
    ASSERT_NE(split, nullptr);
    EXPECT_NEAR(split->shownBottom(), 340, 1);
    EXPECT_NEAR(area(w)->height(), 340, 1);
    w->close();
}

// The inspector takes its ideal width where the detail keeps its room and narrows to its least
// width in a narrow window, the detail taking what it gives up; a width the user dragged it to
// is the one it goes back to. Measured on the laid-out columns.
TEST_F(ProjectWindowTest, TheInspectorTakesItsIdealWidthWhereTheDetailHasRoom) {
    const QSize least(ProjectWindow::minimumWindowWidth, ProjectWindow::minimumWindowHeight);
    ProjectWindow* w = openStarted(sample(), least);
    ASSERT_NE(w, nullptr);
    model(w).setSelection(kit::SidebarItem::script("rsi2_pullback.qlm"));
    QWidget* inspector = w->view()->inspector();
    QWidget* detail = w->view()->detail();
    ASSERT_TRUE(test::spinUntil([&] { return inspector->isVisible(); }, 10000));
    const auto laidOut = [&](QSize size, int width) {
        w->resize(size);
        return test::spinUntil([&] { return w->size() == size && inspector->width() == width; }, 5000);
    };
    const struct {
        QSize size;
        int inspector;
    } cases[] = {
        {least, ProjectView::inspectorLeastWidth},
        {QSize(1280, 800), ProjectView::inspectorIdealWidth},
        {QSize(1920, 1080), ProjectView::inspectorIdealWidth},
        {least, ProjectView::inspectorLeastWidth},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size.width());
        EXPECT_TRUE(laidOut(c.size, c.inspector)) << "the inspector is " << inspector->width();
        EXPECT_GE(detail->width(), c.inspector == ProjectView::inspectorIdealWidth ? ProjectView::detailRoomBesideInspector
                                                                                   : 0);
        // The columns fill the window between them.
        EXPECT_EQ(inspector->mapTo(w, QPoint(inspector->width(), 0)).x(), w->width());
    }

    // Dragged wider, it keeps that width as the window changes where there is room for it.
    ASSERT_TRUE(laidOut(QSize(1920, 1080), ProjectView::inspectorIdealWidth));
    QSplitter* split = w->view()->splitter();
    QList<int> sizes = split->sizes();
    sizes[1] -= 360 - sizes[2];
    sizes[2] = 360;
    split->setSizes(sizes);
    emit split->splitterMoved(sizes[0] + sizes[1], 2);
    EXPECT_TRUE(laidOut(QSize(1600, 1000), 360)) << "the inspector is " << inspector->width();
    EXPECT_TRUE(laidOut(least, ProjectView::inspectorLeastWidth)) << "the inspector is " << inspector->width();
}

TEST_F(ProjectWindowTest, HostsTheNavigatorTheRunPanelAndTheScriptEditor) {
    const fs::path folder = sample();
    ProjectWindow* w = openStarted(folder);
    ASSERT_NE(w, nullptr);
    kit::ProjectModel& m = model(w);
    m.setSelection(kit::SidebarItem::script("rsi2_pullback.qlm"));

    // The navigator is the sidebar, the run panel the inspector, with no default left beside them.
    auto* navigator = w->findChild<Navigator*>();
    ASSERT_NE(navigator, nullptr);
    EXPECT_EQ(w->view()->sidebar(), navigator);
    EXPECT_EQ(w->findChild<ProjectSidebar*>(), nullptr);
    auto* panel = w->findChild<RunPanel*>();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(w->view()->inspector(), panel);
    EXPECT_TRUE(panel->isVisible());

    // The script page's source is the editor pane of the selected script, and it follows the selection.
    auto* editor = qobject_cast<EditorPane*>(w->view()->pane()->source());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->script().relativePath, "rsi2_pullback.qlm");
    EXPECT_TRUE(editor->isVisible());
    EXPECT_TRUE(w->view()->pane()->sourceText().isEmpty());
    m.setSelection(kit::SidebarItem::script("ma_trend.qlm"));
    editor = qobject_cast<EditorPane*>(w->view()->pane()->source());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->script().relativePath, "ma_trend.qlm");
    ASSERT_TRUE(test::spinUntil([&] { return editor->isVisible(); }, 5000));

    // The Editor menu reaches the editor that shows: Show Completions is offered on it.
    auto* project = w->project();
    ASSERT_NE(project, nullptr);
    EXPECT_TRUE(project->canPerform(kit::Command::showCompletions));
    // The Editor menu's line commands reach the text: Comment Selection comments the line and,
    // again, uncomments it; Find… opens the find bar.
    const QString before = editor->textView()->toPlainText();
    QTextCursor top = editor->textView()->textCursor();
    top.movePosition(QTextCursor::Start);
    editor->textView()->setTextCursor(top);
    ASSERT_TRUE(project->canPerform(kit::Command::commentSelection));
    project->perform(kit::Command::commentSelection);
    EXPECT_NE(editor->textView()->toPlainText(), before);
    // The first line's comment mark flips.
    EXPECT_NE(editor->textView()->toPlainText().startsWith("//"), before.startsWith("//"))
        << editor->textView()->toPlainText().left(40).toStdString();
    project->perform(kit::Command::commentSelection);
    EXPECT_EQ(editor->textView()->toPlainText(), before);
    EXPECT_FALSE(project->canPerform(kit::Command::findNext));  // nothing to find yet
    project->perform(kit::Command::find);
    EXPECT_TRUE(editor->findBar()->isVisibleTo(editor));
    // On the runs history there is no editor, and the editor's commands are not offered.
    m.setSelection(kit::SidebarItem::history());
    EXPECT_FALSE(project->canPerform(kit::Command::showCompletions));

    // A scan script shows the scan pane in place of the run results.
    std::optional<kit::ScriptFile> scan;
    for (const auto& script : m.scripts())
        if (script.name() == "oversold_above_trend") scan = script;
    ASSERT_TRUE(scan.has_value());
    m.setSelection(kit::SidebarItem::script(scan->relativePath));
    ASSERT_TRUE(m.scans().showsScan());
    auto* scanPane = qobject_cast<ScanPane*>(area(w)->scanPane());
    ASSERT_NE(scanPane, nullptr);
    EXPECT_EQ(area(w)->currentContent(), scanPane);
    // Back on a strategy script the run results show again.
    m.setSelection(kit::SidebarItem::script("rsi2_pullback.qlm"));
    EXPECT_NE(area(w)->currentContent(), scanPane);
    EXPECT_EQ(area(w)->shownTitle(), "No Runs Yet");

    // A check on screen opens the reproduce sheet; clearing it closes the sheet.
    EXPECT_EQ(w->reproSheet(), nullptr);
    auto check = std::make_shared<kit::ReproModel>(kit::ReproModel::Kind::run, "rsi2_pullback", std::nullopt,
                                                   folder / "runs" / "missing");
    m.reproChecks().setRepro(check);
    ASSERT_NE(w->reproSheet(), nullptr);
    EXPECT_EQ(&w->reproSheet()->model(), check.get());
    m.reproChecks().setRepro(nullptr);
    ASSERT_TRUE(test::spinUntil([&] { return w->reproSheet() == nullptr; }, 5000));
    w->close();
}

// A script renamed while its editor shows comes back where the user was working: the same text
// selected, the same line at the top, not the first line of a fresh editor.
TEST_F(ProjectWindowTest, RenamingTheShownScriptKeepsTheEditorsPlace) {
    ProjectWindow* w = openStarted(sample());
    ASSERT_NE(w, nullptr);
    w->resize(1280, 500);
    kit::ProjectModel& m = model(w);
    m.setSelection(kit::SidebarItem::script("rsi2_pullback.qlm"));
    auto* editor = qobject_cast<EditorPane*>(w->view()->pane()->source());
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(test::spinUntil([&] { return editor->isVisible(); }, 5000));
    ScriptTextView* view = editor->textView();
    const int at = view->toPlainText().indexOf("entry_level =");
    ASSERT_GT(at, 0);
    QTextCursor picked = view->textCursor();
    picked.setPosition(at);
    picked.setPosition(at + int(std::strlen("entry_level")), QTextCursor::KeepAnchor);
    view->setTextCursor(picked);
    view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum() / 2);
    const int scrolled = view->verticalScrollBar()->value();
    ASSERT_GT(scrolled, 0) << "the window shows the whole script; nothing to scroll";

    std::optional<kit::ScriptFile> script;
    for (const auto& s : m.scripts())
        if (s.relativePath == "rsi2_pullback.qlm") script = s;
    ASSERT_TRUE(script.has_value());
    m.scriptActions().renameScript(*script, "rsi2_dip");
    EditorPane* renamed = nullptr;
    ASSERT_TRUE(test::spinUntil([&] {
        renamed = qobject_cast<EditorPane*>(w->view()->pane()->source());
        return renamed && renamed->script().relativePath == "rsi2_dip.qlm" && renamed->isVisible();
    }, 5000));
    QApplication::processEvents();
    ScriptTextView* now = renamed->textView();
    EXPECT_EQ(now->textCursor().selectedText(), "entry_level");
    EXPECT_EQ(now->textCursor().selectionStart(), at);
    EXPECT_TRUE(test::spinUntil([&] { return now->verticalScrollBar()->value() == scrolled; }, 2000))
        << "scrolled to " << now->verticalScrollBar()->value() << ", was " << scrolled;
    w->close();
}

TEST(ProjectLayouts, SideBySideStacksBelowItsNeededWidth) {
    QWidget host;
    auto* layout = new SideBySide(320, 280, 24, &host);
    auto* a = new QWidget;
    a->setFixedHeight(100);
    auto* b = new QWidget;
    b->setFixedHeight(150);
    layout->addWidget(a);
    layout->addWidget(b);
    EXPECT_EQ(layout->heightForWidth(624), 150);
    layout->setGeometry(QRect(0, 0, 624, 150));
    EXPECT_EQ(b->geometry(), QRect(344, 0, 280, 150));
    EXPECT_EQ(layout->heightForWidth(623), 100 + 24 + 150);
    layout->setGeometry(QRect(0, 0, 623, 274));
    EXPECT_EQ(a->geometry().width(), 623);
    EXPECT_EQ(b->geometry(), QRect(0, 124, 623, 150));
    QWidget lone;
    auto* one = new SideBySide(320, 280, 24, &lone);
    one->addWidget(new QWidget);
    EXPECT_EQ(one->heightForWidth(800), 0);
}

TEST(ProjectLayouts, TheTabPickerShowsTitlesThenSymbolsThenAMenu) {
    QWidget host;
    host.resize(1200, 40);
    auto& picker = *new RunTabPicker(&host);
    host.show();
    EXPECT_EQ(RunTabPicker::help(kit::RunTab::overview), "Summary (Ctrl+1)");
    EXPECT_EQ(RunTabPicker::help(kit::RunTab::orders), "Orders (Ctrl+8)");
    picker.resize(picker.sizeHint().width() + 10, 30);
    EXPECT_EQ(picker.mode(), RunTabPicker::Mode::titles);
    picker.resize(picker.sizeHint().width() - 10, 30);
    // Symbols where the design system draws them all, else the menu.
    EXPECT_NE(picker.mode(), RunTabPicker::Mode::titles);
    picker.resize(picker.minimumSizeHint().width(), 30);
    EXPECT_EQ(picker.mode(), RunTabPicker::Mode::menu);
    kit::RunTab chosen = kit::RunTab::overview;
    QObject::connect(&picker, &RunTabPicker::tabChosen, [&](kit::RunTab t) { chosen = t; });
    auto* menu = picker.findChild<QComboBox*>();
    ASSERT_NE(menu, nullptr);
    emit menu->activated(3);
    EXPECT_EQ(chosen, kit::RunTab::trades);
    EXPECT_EQ(picker.tab(), kit::RunTab::trades);
}

}  // namespace

// The results menu's labels are filled by a walk over the owner's runs, newest first, one folder at
// a time; moving to another owner stops the walk before its next folder and walks the new runs.
TEST(ResultsMenuWalk, WalksTheOwnersRunsNewestFirstAndStopsWhenTheOwnerChanges) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const fs::path root = dir.path().toStdString();
    kit::Project::create(root / "P", kit::ProjectFile{});
    for (const char* script : {"alpha", "beta"}) {
        core::writeFileAtomically(root / "P" / (std::string(script) + ".qlm"),
                                  "language 1\nstrategy \"S\" {\n  param fast = 10 in 5..50 step 5\n}\n");
        for (int i = 0; i < 4; ++i) {
            char name[64];
            std::snprintf(name, sizeof name, "202403%02d-150700-%s-%04x", 1 + i, script, i);
            fs::create_directories(root / "P" / "runs" / name);
            core::writeFileAtomically(root / "P" / "runs" / name / "manifest.json", "{}");
        }
    }
    kit::EngineClient idle(QStringLiteral("/nonexistent/qlm"), QString::fromStdString((root / "engine.log").string()));
    kit::ProjectModel model(kit::Project::load(root / "P"), kit::DataLibrary::inHome(root / "home"), idle);
    auto ownerRun = [&](const std::string& script) {
        for (const auto& r : model.runs())
            if (r.script == script) return r;
        return kit::RunEntry{};
    };
    model.setSelection(kit::SidebarItem::run(ownerRun("alpha").id()));
    QToolButton button;
    ResultsMenu menu(model, &button);
    const auto alpha = model.ownerRuns();
    ASSERT_EQ(alpha.size(), 4u);
    ASSERT_EQ(menu.asked(), std::vector<fs::path>{alpha.front().url}) << "one folder at a time, the newest first";

    // Another owner before the first answer: the old walk ends with the folder it asked for.
    model.setSelection(kit::SidebarItem::run(ownerRun("beta").id()));
    const auto beta = model.ownerRuns();
    ASSERT_EQ(beta.size(), 4u);
    ASSERT_TRUE(test::spinUntil([&] { return menu.asked().size() >= 5; }, 10000));
    test::spinUntil([] { return false; }, 300);
    std::vector<fs::path> expected{alpha.front().url};
    for (const auto& r : beta) expected.push_back(r.url);
    EXPECT_EQ(menu.asked(), expected);
    // Each label keeps its number (and its date) without params it couldn't read.
    menu.build();
    QStringList items;
    for (auto* a : button.menu()->actions())
        if (!a->isSeparator()) items << a->text();
    ASSERT_GE(items.size(), 5);
    EXPECT_TRUE(std::any_of(items.begin(), items.end(), [](const QString& t) { return t.startsWith(QStringLiteral("Run 4 \u00B7 ")); }))
        << items.join('|').toStdString();
    EXPECT_EQ(items.last(), "Show All Runs");
}

namespace {

// The rightmost column of `row` inked unlike the row's own background (its colour at the row's
// right end, where nothing is drawn), in the list viewport's coordinates, read from a picture of
// the viewport; -1 when the row is blank.
int inkedRight(const QImage& picture, const QRect& row) {
    const QRgb background = picture.pixel(std::min(row.right(), picture.width() - 1) - 1, row.center().y());
    int right = -1;
    for (int y = row.top(); y <= row.bottom(); ++y)
        for (int x = row.left(); x <= std::min(row.right(), picture.width() - 1); ++x) {
            const QRgb p = picture.pixel(x, y);
            if (std::abs(qRed(p) - qRed(background)) + std::abs(qGreen(p) - qGreen(background)) +
                    std::abs(qBlue(p) - qBlue(background)) > 60)
                right = std::max(right, x);
        }
    return right;
}

// The row of that name once its sparkline, loaded off the main thread, takes its second column;
// null when it never does.
QTreeWidgetItem* sparkRow(QTreeWidget* list, const QString& name) {
    QTreeWidgetItem* row = nullptr;
    test::spinUntil([&] {
        for (QTreeWidgetItemIterator it(list); *it; ++it)
            if ((*it)->text(0) == name && list->itemWidget(*it, 1)) row = *it;
        return row != nullptr;
    }, 60000);
    return row;
}

// The leftmost column of `row` inked unlike the row's background (read as inkedRight reads it); -1
// when the row is blank.
int inkedLeft(const QImage& picture, const QRect& row) {
    const QRgb background = picture.pixel(std::min(row.right(), picture.width() - 1) - 1, row.center().y());
    for (int x = std::max(row.left(), 0); x <= std::min(row.right(), picture.width() - 1); ++x)
        for (int y = row.top(); y <= row.bottom(); ++y) {
            const QRgb p = picture.pixel(x, y);
            if (std::abs(qRed(p) - qRed(background)) + std::abs(qGreen(p) - qGreen(background)) +
                    std::abs(qBlue(p) - qBlue(background)) > 60)
                return x;
        }
    return -1;
}

}  // namespace

// A section's title ("Scripts", "Portfolios") starts where the symbols of its rows start, not at the
// list's very edge.
TEST_F(ProjectWindowTest, TheNavigatorsSectionTitlesLineUpWithTheirRowsSymbols) {
    ProjectWindow* w = windowWithRun(QSize(1280, 800));
    ASSERT_NE(w, nullptr);
    auto* navigator = w->findChild<Navigator*>();
    ASSERT_NE(navigator, nullptr);
    QTreeWidget* list = navigator->list();
    const QImage picture = list->viewport()->grab().toImage();
    int sections = 0;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        QTreeWidgetItem* section = list->topLevelItem(i);
        if (section->childCount() == 0) continue;
        const int title = inkedLeft(picture, list->visualItemRect(section));
        const int symbol = inkedLeft(picture, list->visualItemRect(section->child(0)));
        ASSERT_GE(title, 0) << section->text(0).toStdString();
        ASSERT_GE(symbol, 0) << section->child(0)->text(0).toStdString();
        EXPECT_LE(std::abs(title - symbol), 2) << section->text(0).toStdString() << " starts at " << title
                                               << ", its rows' symbols at " << symbol;
        ++sections;
    }
    EXPECT_GE(sections, 2);
    w->close();
}

TEST_F(ProjectWindowTest, AtTheLeastSizeTheNavigatorCutsOnlyNamesThatNeedTheSparklinesRoom) {
    ProjectWindow* w = windowWithRun(QSize(ProjectWindow::minimumWindowWidth, ProjectWindow::minimumWindowHeight));
    ASSERT_NE(w, nullptr);
    auto* navigator = w->findChild<Navigator*>();
    ASSERT_NE(navigator, nullptr);
    QTreeWidget* list = navigator->list();
    // The run's sparkline is loaded off the main thread and takes its row's second column.
    QTreeWidgetItem* ran = sparkRow(list, "rsi2_pullback");
    ASSERT_NE(ran, nullptr) << "the run's sparkline never came";
    const QImage picture = list->viewport()->grab().toImage();
    const int nameColumnEnd = list->header()->sectionViewportPosition(1);
    const QFontMetrics fm(list->font());

    // Rows without a sparkline draw their whole name when it fits the list: the name's ink passes
    // the start of the sparkline column wherever the name needs that room.
    int checked = 0;
    for (QTreeWidgetItemIterator it(list); *it; ++it) {
        QTreeWidgetItem* item = *it;
        if (!item->parent() || item == ran || list->itemWidget(item, 1)) continue;
        const QRect row = list->visualItemRect(item);
        const int right = inkedRight(picture, row);
        ASSERT_GE(right, 0) << item->text(0).toStdString();
        // The symbol and the indentation before a name take more than 20 px, so these names can't
        // be whole inside the first column.
        if (fm.horizontalAdvance(item->text(0)) + 20 > nameColumnEnd) {
            EXPECT_GT(right, nameColumnEnd) << item->text(0).toStdString() << " is cut short of the room beside it";
            ++checked;
        }
        EXPECT_LT(right, list->viewport()->width()) << item->text(0).toStdString();
    }
    EXPECT_GT(checked, 0) << "no name at this width needs the sparkline's room; the check saw nothing";

    // The run's row keeps its name out of its sparkline: drawn without the sparkline, the name's ink
    // ends before the sparkline's place.
    QWidget* spark = list->itemWidget(ran, 1);
    spark->hide();
    const QImage bare = list->viewport()->grab().toImage();
    spark->show();
    const int ranRight = inkedRight(bare, list->visualItemRect(ran));
    EXPECT_GE(ranRight, 0);
    EXPECT_LT(ranRight, spark->geometry().left());
    w->close();
}

// At the least size the navigator is as wide as its names need, up to its usual least width: every
// name beside no sparkline is drawn whole, measured as the ink of its text against the name's own
// width in the list's font (an elided name draws narrower than the whole one).
TEST_F(ProjectWindowTest, AtTheLeastSizeTheNavigatorDrawsItsNamesWhole) {
    ProjectWindow* w = windowWithRun(QSize(ProjectWindow::minimumWindowWidth, ProjectWindow::minimumWindowHeight));
    ASSERT_NE(w, nullptr);
    auto* navigator = w->findChild<Navigator*>();
    ASSERT_NE(navigator, nullptr);
    QTreeWidget* list = navigator->list();
    ASSERT_NE(sparkRow(list, "rsi2_pullback"), nullptr) << "the run's sparkline never came";
    QApplication::processEvents();
    const QImage picture = list->viewport()->grab().toImage();
    const QFontMetrics fm(list->font());
    int checked = 0;
    for (QTreeWidgetItemIterator it(list); *it; ++it) {
        QTreeWidgetItem* item = *it;
        if (!item->parent() || list->itemWidget(item, 1) || item->icon(0).isNull()) continue;
        const QRect row = list->visualItemRect(item);
        // The name's ink starts after the row's symbol and the blank columns past it.
        const int symbol = inkedLeft(picture, row);
        ASSERT_GE(symbol, 0) << item->text(0).toStdString();
        int gap = symbol;
        while (gap <= row.right() && inkedLeft(picture, QRect(QPoint(gap, row.top()), QPoint(gap, row.bottom()))) >= 0) ++gap;
        const int left = inkedLeft(picture, QRect(QPoint(gap, row.top()), row.bottomRight()));
        const int right = inkedRight(picture, row);
        ASSERT_GE(left, 0) << item->text(0).toStdString();
        EXPECT_GE(right - left + 1, fm.horizontalAdvance(item->text(0)) - 3) << item->text(0).toStdString() << " is cut";
        EXPECT_LT(right, list->viewport()->width()) << item->text(0).toStdString();
        ++checked;
    }
    EXPECT_GE(checked, 4);
    // The detail keeps the rest: the navigator stays within its usual least width.
    EXPECT_LE(navigator->width(), ProjectView::navigatorNamesMostWidth);
    w->close();
}

// A name a little short of the room beside a sparkline, less what the row keeps beside the name
// (indentation, symbol, margins, padding), is drawn whole: the sparkline gives way rather than the
// name being cut beside it.
TEST_F(ProjectWindowTest, ANameBesideItsSparklineIsDrawnWholeOrTheSparklineGivesWay) {
    const fs::path folder = sample();
    ProjectWindow* w = openStarted(folder, QSize(ProjectWindow::minimumWindowWidth, ProjectWindow::minimumWindowHeight));
    ASSERT_NE(w, nullptr);
    auto* navigator = w->findChild<Navigator*>();
    ASSERT_NE(navigator, nullptr);
    QTreeWidget* list = navigator->list();
    const QFontMetrics fm(list->font());
    // A name about 30 px narrower than the first column: a row needs more than that beside it.
    const int target = list->viewport()->width() - 40 - 30;
    QString name = QStringLiteral("rsi2_");
    for (const QChar c : QStringLiteral("pullbackvariantwithlongername"))
        if (fm.horizontalAdvance(name + c) <= target) name += c;
    ASSERT_GT(fm.horizontalAdvance(name), target - 10) << name.toStdString();
    fs::copy_file(folder / "rsi2_pullback.qlm", folder / (name.toStdString() + ".qlm"));
    kit::ProjectModel& m = model(w);
    navigator->refreshLists();
    ASSERT_TRUE(test::spinUntil([&] {
        for (const auto& s : m.scripts())
            if (QString::fromStdString(s.name()) == name) return true;
        return false;
    }, 10000));
    m.setSelection(kit::SidebarItem::script(name.toStdString() + ".qlm"));
    m.running().runCurrent(*m.selectedScript(), m.file().run);
    ASSERT_TRUE(test::spinUntil([&] { return !m.jobs().activeRun(); }, 300000));
    // The run's sparkline loads off the main thread once the running ring has gone: wait for it, or
    // for the row to stay bare.
    QTreeWidgetItem* row = nullptr;
    test::spinUntil([&] {
        row = navigator->row(QString::fromStdString("script:" + name.toStdString() + ".qlm"));
        return row && qobject_cast<Sparkline*>(list->itemWidget(row, 1));
    }, 5000);
    ASSERT_NE(row, nullptr);
    ASSERT_TRUE(test::spinUntil([&] {
        row = navigator->row(QString::fromStdString("script:" + name.toStdString() + ".qlm"));
        return row && !qobject_cast<QProgressBar*>(list->itemWidget(row, 1));
    }, 10000)) << "the running ring stayed";
    QWidget* spark = list->itemWidget(row, 1);
    if (spark) spark->hide();
    const QImage bare = list->viewport()->grab().toImage();
    if (spark) spark->show();
    const QRect rect = list->visualItemRect(row);
    const int symbol = inkedLeft(bare, rect);
    ASSERT_GE(symbol, 0);
    int gap = symbol;
    while (gap <= rect.right() && inkedLeft(bare, QRect(QPoint(gap, rect.top()), QPoint(gap, rect.bottom()))) >= 0) ++gap;
    const int left = inkedLeft(bare, QRect(QPoint(gap, rect.top()), rect.bottomRight()));
    const int right = inkedRight(bare, rect);
    ASSERT_GE(left, 0);
    EXPECT_GE(right - left + 1, fm.horizontalAdvance(name) - 3) << name.toStdString() << " is cut" << (spark ? " beside its sparkline" : "");
    if (spark) {
        EXPECT_LT(right, spark->geometry().left());
    }
    w->close();
}

namespace {

// The gap, in window pixels, between the script row's text (its scroll bar included) and what stands
// right of it: the column of what each line did when it shows, else the inspector; and between the
// editor pane and the inspector.
struct EditorRowGaps {
    int textToNext = -1000, paneToInspector = -1000;
    bool column = false;
};

EditorRowGaps editorRowGaps(ProjectWindow* w, EditorPane* editor) {
    EditorRowGaps gaps;
    const auto left = [w](const QWidget* x) { return x->mapTo(w, QPoint(0, 0)).x(); };
    const auto right = [w](const QWidget* x) { return x->mapTo(w, QPoint(x->width(), 0)).x(); };
    QWidget* inspector = w->view()->inspector();
    gaps.column = editor->lineResults()->isVisible();
    gaps.textToNext = (gaps.column ? left(editor->lineResults()) : right(editor)) - right(editor->textView());
    gaps.paneToInspector = left(inspector) - right(editor);
    return gaps;
}

}  // namespace

// Closed after its window was resized, its inspector hidden and shown again and its results pane
// dragged, the project opens again with its script row filling the window: the text, the column of
// what each line did and the inspector stand edge to edge, with no empty band between them.
TEST_F(ProjectWindowTest, OpenedAgainTheScriptRowFillsTheWindowUpToTheInspector) {
    const fs::path folder = sample();
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // Opened at the window's first size, as the application opens a project.
        ProjectWindow* w = openStarted(folder, QSize(ProjectWindow::defaultWidth, ProjectWindow::defaultHeight));
        ASSERT_NE(w, nullptr);
        kit::ProjectModel& m = model(w);
        m.setSelection(kit::SidebarItem::script("rsi2_pullback.qlm"));
        EditorPane* editor = nullptr;
        // The column shows once the script's check brings its params.
        ASSERT_TRUE(test::spinUntil([&] {
            editor = qobject_cast<EditorPane*>(w->view()->pane()->source());
            return editor && editor->isVisible() && editor->lineResults()->isVisible() && w->view()->inspectorShown();
        }, 60000));
        QApplication::processEvents();
        const EditorRowGaps gaps = editorRowGaps(w, editor);
        EXPECT_TRUE(gaps.column);
        EXPECT_EQ(gaps.textToNext, 0) << "a band between the text and the column";
        EXPECT_GE(gaps.paneToInspector, 0);
        EXPECT_LE(gaps.paneToInspector, w->view()->splitter()->handleWidth()) << "a band between the editor and the inspector";
        EXPECT_EQ(w->view()->inspector()->mapTo(w, QPoint(w->view()->inspector()->width(), 0)).x(),
                  w->view()->mapTo(w, QPoint(w->view()->width(), 0)).x());
        if (round == 1) {
            w->close();
            break;
        }
        // What a session changes before it quits.
        w->resize(1500, 950);
        QApplication::processEvents();
        m.tabs().setShowsInspector(false);
        QApplication::processEvents();
        m.tabs().setShowsInspector(true);
        m.tabs().setResultsHeight(420);
        QApplication::processEvents();
        w->close();
        test::spinFor(50);
        ASSERT_TRUE(app->projectWindows().empty());
    }
}

// The data tab's "Open Data Library" row stands outside any section: it takes the list's whole
// width and draws its words whole rather than cut to the first column.
TEST_F(ProjectWindowTest, TheDataTabsOpenLibraryRowShowsItsWordsWhole) {
    ProjectWindow* w = windowWithRun(QSize(ProjectWindow::minimumWindowWidth, ProjectWindow::minimumWindowHeight));
    ASSERT_NE(w, nullptr);
    model(w).tabs().showNavigator(kit::NavigatorTab::data);
    auto* navigator = w->findChild<Navigator*>();
    ASSERT_NE(navigator, nullptr);
    QTreeWidget* list = navigator->list();
    QTreeWidgetItem* open = nullptr;
    ASSERT_TRUE(test::spinUntil([&] {
        for (QTreeWidgetItemIterator it(list); *it; ++it)
            if ((*it)->text(0) == "Open Data Library") open = *it;
        return open != nullptr;
    }, 5000));
    QApplication::processEvents();
    const QRect row = list->visualItemRect(open);
    const QImage picture = list->viewport()->grab().toImage();
    const int right = inkedRight(picture, row);
    ASSERT_GE(right, 0);
    const int left = inkedLeft(picture, row);
    // From its symbol (14 px) to its last letter the ink spans at least the symbol and the whole
    // words; cut to the first column they would end in an ellipsis far sooner.
    const QFontMetrics fm(list->font());
    EXPECT_GE(right - left + 3, fm.horizontalAdvance(open->text(0)) + 14)
        << "ink from " << left << " to " << right << " in a list " << list->viewport()->width() << " px wide";
    EXPECT_LT(right, list->viewport()->width());
    w->close();
}

// The sparkline of the selected row takes the selection's ink, light and dark: the gain and loss
// colours all but vanish on the selection's blue. Measured on what the list draws.
TEST_F(ProjectWindowTest, TheSelectedRowsSparklineStandsOutFromTheSelection) {
    ProjectWindow* w = windowWithRun(QSize(1280, 800));
    ASSERT_NE(w, nullptr);
    auto* navigator = w->findChild<Navigator*>();
    ASSERT_NE(navigator, nullptr);
    QTreeWidget* list = navigator->list();
    QTreeWidgetItem* ran = sparkRow(list, "rsi2_pullback");
    ASSERT_NE(ran, nullptr) << "the run's sparkline never came";
    // (Choosing may fill the list afresh: its rows are looked up again.)
    navigator->choose(ran);
    ASSERT_TRUE(test::spinUntil([&] {
        for (QTreeWidgetItemIterator it(list); *it; ++it)
            if ((*it)->text(0) == "rsi2_pullback" && (*it)->isSelected() && list->itemWidget(*it, 1)) return true;
        return false;
    })) << "the run's row is not selected with its sparkline";
    const QPalette saved = QApplication::palette();
    for (bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        if (dark) QApplication::setPalette(test::darkPalette());
        test::spinUntil([] { return false; }, 100);
        QWidget* spark = nullptr;
        for (QTreeWidgetItemIterator it(list); *it; ++it)
            if ((*it)->isSelected()) spark = list->itemWidget(*it, 1);
        ASSERT_NE(spark, nullptr) << "the selected row has no sparkline";
        const QImage picture = list->viewport()->grab().toImage();
        const QRect box = spark->geometry();
        const QColor ground = test::groundOf(picture, box);
        EXPECT_LT(test::contrast(ground, list->palette().color(QPalette::Active, QPalette::Highlight)), 1.1)
            << "the sparkline doesn't stand on the selection";
        EXPECT_GE(test::strongestContrast(picture, box, ground), 3.0);
    }
    QApplication::setPalette(saved);
    w->close();
}

namespace {

// The colour of an icon's most opaque pixel as drawn at 14 px.
QColor inkOf(const QIcon& icon) {
    const QImage image = icon.pixmap(14, 14).toImage().convertToFormat(QImage::Format_ARGB32);
    QColor best(Qt::transparent);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.alpha() > best.alpha()) best = c;
        }
    return best;
}

}  // namespace

// The desktop turns dark while the window is open: the navigator's row symbols and its foot's
// buttons take the dark palette's colours at once, not the light ones they were first drawn in.
TEST_F(ProjectWindowTest, TheNavigatorFollowsAChangeOfAppearance) {
    // The application's own style, as the application runs with it.
    const QString styleBefore = QApplication::style()->name();
    QApplication::setStyle(new DesignStyle(QStyleFactory::create(QStringLiteral("Fusion"))));
    ProjectWindow* w = openStarted(sample());
    ASSERT_NE(w, nullptr);
    Navigator* navigator = w->findChild<Navigator*>();
    ASSERT_NE(navigator, nullptr);
    ASSERT_TRUE(test::spinUntil([&] { return navigator->row("script:rsi2_pullback.qlm") != nullptr; }, 30000));
    const QPalette saved = QApplication::palette();
    for (bool dark : {true, false}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        QApplication::setPalette(dark ? test::darkPalette() : saved);
        test::spinUntil([] { return false; }, 200);
        const QPalette now = navigator->palette();
        ASSERT_EQ(Palette::isDark(now), dark);
        const auto near = [](const QColor& a, const QColor& b) {
            return std::abs(a.red() - b.red()) <= 8 && std::abs(a.green() - b.green()) <= 8 && std::abs(a.blue() - b.blue()) <= 8;
        };
        QTreeWidgetItem* row = navigator->row("script:rsi2_pullback.qlm");
        ASSERT_NE(row, nullptr);
        const QColor symbol = inkOf(row->icon(0)), secondary = Palette::secondary(now);
        EXPECT_TRUE(near(symbol, secondary)) << "the script's symbol " << symbol.name().toStdString() << ", the secondary ink "
                                             << secondary.name().toStdString();
        const QColor plus = inkOf(navigator->addButton()->icon()), primary = Palette::primary(now);
        EXPECT_TRUE(near(plus, primary)) << "the + button " << plus.name().toStdString() << ", the primary ink "
                                         << primary.name().toStdString();
        // The rows draw on the new appearance's ground: the list's style sheet is applied again over it.
        const QImage rows = navigator->list()->viewport()->grab().toImage();
        const QColor ground = test::groundOf(rows, rows.rect());
        EXPECT_EQ(ground.lightnessF() < 0.5, dark) << "the rows' ground " << ground.name().toStdString();
    }
    QApplication::setPalette(saved);
    w->close();
    QApplication::setStyle(QStyleFactory::create(styleBefore));
}

namespace {

// A value typed into a parameter field and not yet confirmed with Return is the value Run sends,
// from the toolbar's button and from the Run command alike: the run records it and the project
// keeps it.
TEST_F(ProjectWindowTest, RunSendsTheParameterValueStillBeingTyped) {
    const fs::path folder = sample();
    ProjectWindow* w = app->showProject(folder);
    ASSERT_NE(w, nullptr);
    w->setAttribute(Qt::WA_DontShowOnScreen);
    w->show();
    kit::ProjectModel& m = model(w);
    m.setSelection(kit::SidebarItem::script("rsi2_pullback.qlm"));
    auto* toolbar = w->findChild<ProjectToolbar*>();
    ASSERT_TRUE(test::spinUntil([&] { return toolbar->runButton()->isEnabled(); }, 120000));
    const auto stopField = [&]() -> QLineEdit* {
        for (auto* e : w->findChildren<QLineEdit*>())
            if (e->accessibleName() == QStringLiteral("stop_pct") && e->isVisibleTo(w)) return e;
        return nullptr;
    };
    ASSERT_TRUE(test::spinUntil([&] { return stopField() != nullptr; }, 60000));

    struct Case {
        const char* typed;
        double sent;
        bool fromMenu;
    };
    for (const Case& c : {Case{"16", 16, false}, Case{"12", 12, true}}) {
        QLineEdit* field = stopField();
        ASSERT_NE(field, nullptr) << c.typed;
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, QString::fromLatin1(c.typed));
        ASSERT_TRUE(field->isModified());
        ASSERT_TRUE(toolbar->runButton()->isEnabled());
        if (c.fromMenu) {
            QAction* run = MenuBar::of(*w)->action(kit::Command::run);
            ASSERT_NE(run, nullptr);
            run->trigger();
        } else {
            toolbar->runButton()->click();
        }
        ASSERT_TRUE(m.jobs().activeRun()) << c.typed;
        const std::string made = m.jobs().activeRun()->folder.filename().string();
        ASSERT_TRUE(test::spinUntil([&] { return !m.jobs().activeRun(); }, 300000));
        ASSERT_TRUE(test::spinUntil([&] { return m.selectedRun() && m.selectedRun()->id() == made; }, 60000));
        auto recipe = m.params().recipe(*m.selectedRun());
        ASSERT_TRUE(test::spinUntil([&] { return recipe.isFinished(); }, 60000));
        ASSERT_EQ(recipe.resultCount(), 1);
        double used = -1;
        for (const auto& p : recipe.result().params)
            if (p.name == "stop_pct") used = p.used;
        EXPECT_EQ(used, c.sent) << c.typed;
        EXPECT_EQ(m.params().savedParams(*m.running().runTarget()).at("stop_pct"), c.sent) << c.typed;
        ASSERT_TRUE(test::spinUntil([&] { return toolbar->runButton()->isEnabled(); }, 60000));
    }
}

}  // namespace

namespace {

// The detail for a selection that shows no script or result: its symbol, title and sentence.
TEST_F(ProjectWindowTest, ThePagesWithoutAnItemShowTheirSymbols) {
    const fs::path folder = project("Pages");
    core::writeFileAtomically(folder / "trend.qlm", "// trend\n");
    ProjectWindow* w = app->showProject(folder);
    ASSERT_NE(w, nullptr);
    w->setAttribute(Qt::WA_DontShowOnScreen);
    w->show();
    kit::ProjectModel& m = model(w);
    struct Case {
        std::optional<kit::SidebarItem> selection;
        QString title, symbol;
    };
    const Case cases[] = {
        {std::nullopt, QStringLiteral("Nothing Selected"), QStringLiteral("sidebar.left")},
        {kit::SidebarItem::live("gone"), QStringLiteral("This Live Account Is Gone"), QStringLiteral("questionmark.folder")},
    };
    for (const auto& c : cases) {
        m.setSelection(c.selection);
        auto* page = qobject_cast<Unavailable*>(w->view()->detail());
        ASSERT_NE(page, nullptr) << c.title.toStdString();
        EXPECT_EQ(page->title(), c.title);
        EXPECT_EQ(page->symbol(), c.symbol) << c.title.toStdString();
    }
    w->close();
}

}  // namespace

namespace {

// A project of one script, alpha.qlm, with what `fill` puts in its folder, and its model over an
// engine that is never started: for views that only read the model.
struct IdleProject {
    QTemporaryDir dir;
    fs::path root = fs::path(dir.path().toStdString());
    std::unique_ptr<kit::EngineClient> engine;
    std::unique_ptr<kit::ProjectModel> model;

    explicit IdleProject(const std::function<void(const fs::path&)>& fill = {}) {
        const fs::path folder = root / "P";
        kit::Project::create(folder, kit::ProjectFile{});
        core::writeFileAtomically(folder / "alpha.qlm", "language 1\nstrategy \"S\" {\n}\n");
        if (fill) fill(folder);
        engine = std::make_unique<kit::EngineClient>(QStringLiteral("/nonexistent/qlm"),
                                                     QString::fromStdString((root / "engine.log").string()));
        model = std::make_unique<kit::ProjectModel>(kit::Project::load(folder), kit::DataLibrary::inHome(root / "home"), *engine);
    }
};

// A run whose script has left the project shows the script as it ran under its warning: in the
// monospaced face at the callout size, padded 12 points on every side, its lines never wrapped.
TEST(RunOfAGoneScript, ShowsTheScriptAsItRanUnwrappedAndPadded) {
    const std::string longLine = "// " + std::string(400, 'x');
    IdleProject p([&](const fs::path& folder) {
        const fs::path run = folder / "runs" / "20240301-150700-gone-0000";
        fs::create_directories(run);
        core::writeFileAtomically(run / "manifest.json", "{}");
        core::writeFileAtomically(run / "script.qlm", "language 1\n" + longLine + "\n");
    });
    kit::ProjectModel& model = *p.model;
    ASSERT_EQ(model.runs().size(), 1u);
    model.setSelection(kit::SidebarItem::run(model.runs().front().id()));
    kit::ResultsCache cache;
    ProjectPane pane(model, cache);
    pane.resize(900, 600);
    pane.show();
    QCoreApplication::processEvents();
    auto* text = pane.findChild<QPlainTextEdit*>(QStringLiteral("sourceText"));
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(pane.sourceText().contains(QString::fromStdString(longLine)));
    EXPECT_EQ(text->lineWrapMode(), QPlainTextEdit::NoWrap);
    EXPECT_EQ(text->document()->documentMargin(), 12);
    EXPECT_EQ(text->font().pointSizeF(), Fonts::style(TextStyle::callout).pointSizeF());
    EXPECT_TRUE(QFontInfo(text->font()).fixedPitch());
}

// The selected script's issue counts in the toolbar's strip: the error symbol and count, the warning
// symbol and count, each group only when it counts something.
TEST(IssueCounts, ShowEachGroupsSymbolAndCount) {
    IdleProject p;
    kit::ProjectModel& model = *p.model;
    model.setSelection(kit::SidebarItem::script("alpha.qlm"));
    ActivityView strip(model);
    struct Case {
        int errors, warnings;
    };
    for (const Case c : {Case{2, 0}, Case{0, 1}, Case{1, 3}}) {
        core::ScriptCheck check;
        for (int i = 0; i < c.errors + c.warnings; ++i)
            check.diagnostics.push_back(core::Diagnostic{i < c.errors ? core::Severity::error : core::Severity::warning,
                                                         "X", "a problem", core::Span{0, 1, int64_t(i) + 1, 1}});
        model.scriptChecks().setCheck("alpha.qlm", check);
        const std::string name = std::to_string(c.errors) + " errors, " + std::to_string(c.warnings) + " warnings";
        EXPECT_EQ(strip.issuesButton()->accessibleName().toStdString(), name);
        ASSERT_NE(strip.errorCounts(), nullptr);
        ASSERT_NE(strip.warningCounts(), nullptr);
        EXPECT_EQ(strip.errorCounts()->isVisibleTo(strip.issuesButton()), c.errors > 0) << name;
        EXPECT_EQ(strip.warningCounts()->isVisibleTo(strip.issuesButton()), c.warnings > 0) << name;
        for (auto [group, count] : {std::pair{strip.errorCounts(), c.errors}, std::pair{strip.warningCounts(), c.warnings}}) {
            const auto labels = group->findChildren<QLabel*>();
            ASSERT_EQ(labels.size(), 2) << name;
            EXPECT_FALSE(labels[0]->pixmap().isNull()) << name << ": the group's symbol";
            EXPECT_EQ(labels[1]->text(), QString::number(count)) << name;
        }
        EXPECT_TRUE(strip.issuesButton()->text().isEmpty()) << "the counts are the groups', not the button's text";
    }
}

// The item that carries the check mark is what the results show: choosing it leaves the selection
// (the script, showing its newest run) as it is; another run's item selects that run.
TEST(ResultsMenuWalk, ChoosingTheCheckedItemChangesNothing) {
    IdleProject p([](const fs::path& folder) {
        for (int i = 0; i < 2; ++i) {
            const std::string name = "2024030" + std::to_string(1 + i) + "-150700-alpha-000" + std::to_string(i);
            fs::create_directories(folder / "runs" / name);
            core::writeFileAtomically(folder / "runs" / name / "manifest.json", "{}");
        }
    });
    kit::ProjectModel& model = *p.model;
    const auto script = kit::SidebarItem::script("alpha.qlm");
    model.setSelection(script);
    ASSERT_EQ(model.ownerRuns().size(), 2u);
    QToolButton button;
    ResultsMenu menu(model, &button);
    const auto item = [&](const QString& start) -> QAction* {
        menu.build();
        for (auto* a : button.menu()->actions())
            if (a->text().startsWith(start)) return a;
        return nullptr;
    };
    QAction* newest = item(QStringLiteral("Run 2"));
    ASSERT_NE(newest, nullptr);
    ASSERT_TRUE(newest->isChecked());
    newest->trigger();
    EXPECT_EQ(model.selection(), std::optional(script)) << "the checked run's item moved the selection";
    QAction* older = item(QStringLiteral("Run 1"));
    ASSERT_NE(older, nullptr);
    ASSERT_FALSE(older->isChecked());
    older->trigger();
    EXPECT_EQ(model.selection(), std::optional(kit::SidebarItem::run(model.ownerRuns().back().id())));
}

}  // namespace
