// A new user's searches on the sample project, through a project window and the real engine: a grid
// search of down_days_overtuned over its own ranges started from the run panel, read on its
// Verdict, Stability and Trials tabs, one of its trials run and its values kept; a walk-forward of
// rsi2_pullback over the default windows on its three tabs; the data banner while other data is
// open; and a study moved to the Trash, or unreadable after its trials file was edited.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QTreeWidget>
#include <algorithm>
#include <cmath>

#include "app/Chart/ChartTab.h"
#include "app/Design/FigureList.h"
#include "app/Design/NoticeBar.h"
#include "app/Design/SignedValue.h"
#include "app/Design/Unavailable.h"
#include "app/Results/ResultsArea.h"
#include "app/Results/StudyPage.h"
#include "app/Run/PanelActions.h"
#include "app/Run/ScriptSection.h"
#include "app/Search/BestSetting.h"
#include "app/Search/FitnessLine.h"
#include "app/Search/LuckMapView.h"
#include "app/Search/SearchRow.h"
#include "app/Search/SearchVerdictTab.h"
#include "app/Search/StabilityHeatmap.h"
#include "app/Search/TrialsTab.h"
#include "app/Search/VerdictPieces.h"
#include "app/Shell/Navigator.h"
#include "app/Shell/ProjectDataView.h"
#include "app/Shell/ProjectSession.h"
#include "app/Shell/ProjectWindow.h"
#include "app/Shell/ProjectWindowPane.h"
#include "app/Shell/ProjectWindowView.h"
#include "app/Shell/ShellFixture.h"
#include "app/Trades/TradesPane.h"
#include "app/WalkForward/FoldRibbon.h"
#include "app/WalkForward/FoldStrip.h"
#include "app/WalkForward/FoldsTab.h"
#include "app/WalkForward/OutOfSampleTab.h"
#include "app/WalkForward/WalkForwardPage.h"
#include "app/WalkForward/WalkForwardVerdictTab.h"
#include "core/io/Files.h"
#include "core/records/LuckVerdict.h"
#include "kit/Model/DataLibraryModel.h"
#include "kit/Model/ProjectJobs.h"
#include "kit/Model/ProjectModel.h"
#include "kit/Model/ProjectStudies.h"
#include "kit/Model/ProjectTabs.h"
#include "kit/Model/RunEntry.h"
#include "kit/Model/RunFolderName.h"
#include "kit/Model/WalkForwardSetup.h"
#include "kit/Search/Neighbourhood.h"
#include "kit/Search/WalkForwardVerdict.h"
#include "support/ImportFolderWriter.h"
#include "support/RestampRun.h"

using namespace qm;
using namespace qm::app;
namespace fs = std::filesystem;

namespace {

// Drives one project window through a single long test whose stages feed each other. The run panel
// starts a job, and the name of the folder it writes is then the key for finding the navigator
// row, selecting the study and checking files on disk. The helpers start jobs, look up rows, wait
// for the study page and search widgets for labels. The model keeps its selection, tab choices and
// saved script values from stage to stage, so moving a stage changes what the next one starts
// from. Results that arrive later are polled with spinUntil, and pages and tabs are fetched again
// after the selection changes.
class StudyFlows : public test::TrashingShellTest {
protected:

    // Presses the run panel's action and waits for its job to end; the study's folder name.
    static std::string runPanelJob(kit::ProjectModel& m, const PanelAction& action) {
        // A function that returns a value can't use ASSERT, so a disabled action is recorded with
        // its note and an empty name is returned. The caller asserts that the name isn't empty,
        // which is what stops the test.
        EXPECT_TRUE(action.enabled) << action.note.toStdString();
        if (!action.enabled) return {};
        action.action();
        EXPECT_TRUE(m.jobs().activeRun().has_value());
        if (!m.jobs().activeRun()) return {};
        // The folder is copied while the job is active: activeRun() is empty once the job has
        // ended, and that is the very condition waited for next.
        const fs::path folder = m.jobs().activeRun()->folder;
        EXPECT_TRUE(test::spinUntil([&] { return !m.jobs().activeRun(); }, 900000));
        // The message after << is evaluated only when the expectation fails, so the failure is
        // dereferenced only when there is one.
        EXPECT_FALSE(m.jobs().runFailure()) << m.jobs().runFailure()->what();
        return folder.filename().string();
    }
    static SearchRow* rowOf(Navigator* navigator, const std::string& name) {
        // Grid searches and walk-forwards share the "search:" key, followed by the folder name.
        // The result is null when there is no such row or its widget is of another type, so
        // callers can poll with it, both for a row appearing and for one going away.
        QTreeWidgetItem* item = navigator->row(QString::fromStdString("search:" + name));
        return item ? qobject_cast<SearchRow*>(navigator->list()->itemWidget(item, 0)) : nullptr;
    }
    // The page on the selected study, once read.
    static StudyPage* studyPage(ProjectWindow* w) {
        // The page can exist before its study has been read, so both are waited for, and the page
        // is asked for anew on every pass instead of being held. An unreadable study is waited for
        // through failure() instead, as the edited copy below is.
        EXPECT_TRUE(test::spinUntil([&] { return area(w)->studyPage() && area(w)->studyPage()->study(); }, 60000));
        return area(w)->studyPage();
    }
    // The whole text must match, at any depth below the widget. Hidden labels count too, since
    // findChildren doesn't look at visibility.
    static bool hasLabel(QWidget* in, const QString& text) {
        const auto labels = in->findChildren<QLabel*>();
        return std::any_of(labels.begin(), labels.end(), [&](QLabel* l) { return l->text() == text; });
    }
    // For labels whose ending holds computed figures: only the fixed beginning is compared, and
    // the first match is returned.
    static QLabel* labelStarting(QWidget* in, const QString& start) {
        for (auto* l : in->findChildren<QLabel*>())
            if (l->text().startsWith(start)) return l;
        return nullptr;
    }
    // Looked up by object name, so other notice bars don't count. A null widget gives null, the
    // same answer as a widget without the banner.
    static NoticeBar* banner(QWidget* in) { return in ? in->findChild<NoticeBar*>(QStringLiteral("dataBanner")) : nullptr; }
};

}  // namespace

// The grid search must stay on disk until the end: its trials are run and kept, its tabs are
// visited again under other data, and the unreadable copy is made from its folder. Only then is it
// moved to the Trash, while the walk-forward stays to show that one row goes and the other
// doesn't.
TEST_F(StudyFlows, ASampleSearchAndWalkForwardAreJudgedShownRunKeptAndTrashed) {
    const fs::path folder = sample();
    ProjectWindow* w = openStarted(folder, QSize(1280, 860));
    ASSERT_NE(w, nullptr);
    kit::ProjectModel& m = model(w);
    Navigator* navigator = w->findChild<Navigator*>();
    ASSERT_NE(navigator, nullptr);

    // ---- A grid search over the script's own ranges, from the run panel.
    m.setSelection(kit::SidebarItem::script("down_days_overtuned.qlm"));
    // The plan comes with the script's check.
    ASSERT_TRUE(test::spinUntil([&] { return m.studies().searchPlan().has_value() && m.studies().canSearch(); }, 60000));
    // The grid's size is known before anything runs: the values of the two axes multiply to 50
    // settings. The same 50 is expected later in the folder's trials, the captions and the table.
    ASSERT_EQ(m.studies().searchPlan()->trialCount(), std::optional<int64_t>(50));
    const std::string searchName = runPanelJob(m, searchAction(m.studies(), m.projectData()));
    ASSERT_FALSE(searchName.empty());
    // The finished search is shown.
    EXPECT_TRUE(test::spinUntil([&] { return m.selection() == kit::SidebarItem::search(searchName); }, 10000));

    m.tabs().showNavigator(kit::NavigatorTab::runs);
    // The row can be there before its study is read, so the wait asks for both; the next lines
    // dereference the study.
    ASSERT_TRUE(test::spinUntil([&] { auto* r = rowOf(navigator, searchName); return r && r->study(); }, 60000));
    SearchRow* row = rowOf(navigator, searchName);
    const core::SearchFolder f = *row->study()->search();  // a copy: the navigator remakes its rows
    ASSERT_EQ(f.trials.size(), 50u);
    EXPECT_EQ(row->symbol(), QStringLiteral("square.grid.3x3"));
    EXPECT_TRUE(row->caption().startsWith(QStringLiteral("50 trials \u00b7 "))) << row->caption().toStdString();
    // The expected mark is worked out from the figures in the folder, not written down here, so
    // this checks that the row agrees with the core's verdict, whichever verdict that is.
    const core::LuckVerdict verdict = core::luckVerdictOf(f.luck);
    EXPECT_EQ(row->markTitle().toStdString(), core::luckVerdictTitle(verdict));

    // Fifty trials are enough for both statistics: the map of the two, the neighbours, the best setting.
    StudyPage* page = studyPage(w);
    ASSERT_NE(page, nullptr);
    auto* verdictTab = qobject_cast<SearchVerdictTab*>(page->searchTab());
    ASSERT_NE(verdictTab, nullptr);
    ASSERT_TRUE(f.luck.deflatedSharpe && f.luck.overfitting);
    ASSERT_NE(verdictTab->luckMap(), nullptr);
    EXPECT_EQ(verdictTab->luckBar(), nullptr);
    // A search need not have a neighbourhood, so the section must be present exactly when one can
    // be computed: present without one fails just as absent with one does.
    EXPECT_EQ(verdictTab->neighbours() != nullptr, kit::Neighbourhood::of(f).has_value());
    const core::TrialRow* best = f.best();
    ASSERT_NE(best, nullptr);
    EXPECT_TRUE(hasLabel(verdictTab, QStringLiteral("Is this result luck?")));
    EXPECT_TRUE(hasLabel(verdictTab, QStringLiteral("The best setting")));
    // Trials are numbered from 0 in the records and from 1 on screen: trial 0 reads "Trial 1 of
    // 50". The Trials table below follows the same rule.
    EXPECT_TRUE(hasLabel(verdictTab, QStringLiteral("Trial %1 of 50").arg(best->trial + 1)));
    ASSERT_NE(verdictTab->bestSetting(), nullptr);
    EXPECT_TRUE(verdictTab->bestSetting()->runButton()->isEnabled());
    EXPECT_TRUE(hasLabel(verdictTab, QStringLiteral("How it was judged")));
    ASSERT_NE(verdictTab->evidence(), nullptr);
    ASSERT_NE(verdictTab->evidence()->deflatedSharpe(), nullptr);
    ASSERT_NE(verdictTab->evidence()->overfitting(), nullptr);
    // These count the figure widgets in each piece of evidence, so adding or dropping a figure
    // there means changing the number here.
    EXPECT_EQ(verdictTab->evidence()->deflatedSharpe()->findChildren<SignedValue*>().size(), 9);
    EXPECT_EQ(verdictTab->evidence()->overfitting()->findChildren<SignedValue*>().size(), 6);

    // The sample's benchmark: the best setting against it, three figures and the explanation.
    ASSERT_TRUE(f.luck.realityCheck) << f.luck.realityCheckSkipped.value_or("");
    const QString benchmark = QString::fromStdString(f.luck.realityCheck->benchmarkName());
    EXPECT_EQ(benchmark, QStringLiteral("SYNSPY"));
    EXPECT_TRUE(hasLabel(verdictTab, QStringLiteral("Against ") + benchmark));
    ASSERT_NE(verdictTab->realityCheck(), nullptr);
    for (const QString& figure : {QStringLiteral("Best Sharpe"), benchmark + QStringLiteral("\u2019s Sharpe"), QStringLiteral("Luck alone")})
        EXPECT_TRUE(hasLabel(verdictTab->realityCheck(), figure)) << figure.toStdString();
    EXPECT_NE(labelStarting(verdictTab->realityCheck(), QStringLiteral("Luck alone would put the best of the 50 settings this far ahead of ") + benchmark),
              nullptr);

    // ---- Stability: both axes with the best outlined; the other axis across swaps them; Down
    // "None" gives one row, the fitness line and the held axis named with its value.
    m.tabs().setSearchTab(kit::ProjectTabs::SearchTab::stability);
    // Read with no wait in between: setSearchTab must have put the new tab in the page by the time
    // it returns.
    auto* stability = qobject_cast<StabilityTab*>(page->searchTab());
    ASSERT_NE(stability, nullptr);
    auto* heat = stability->findChild<StabilityHeatmap*>();
    ASSERT_NE(heat, nullptr);
    ASSERT_EQ(f.spec.space.size(), 2u);
    const std::string first = f.spec.space[0].name, second = f.spec.space[1].name;  // as search.json lists them
    EXPECT_EQ(heat->grid().x, first);
    EXPECT_EQ(heat->grid().y, std::optional<std::string>(second));
    ASSERT_TRUE(heat->grid().best);
    // The best cell is given as a column and a row, which are indexes into xValues and yValues.
    // Looking the values up and comparing them with the best trial's own params shows that the
    // outline is on the right cell, even if the axes were listed in another order.
    EXPECT_EQ(heat->grid().xValues.at(heat->grid().best->column), best->params.at(first));
    EXPECT_EQ(heat->grid().yValues.at(heat->grid().best->row), best->params.at(second));
    EXPECT_TRUE(heat->cellHelp(heat->grid().best->row, heat->grid().best->column).endsWith(QStringLiteral(" (the best)")));
    // The pickers are told apart only by the order in which findChildren returns them, Across
    // first and then Down. Another combo box on this tab, or a change in their order, breaks the
    // lines that follow.
    const auto pickers = stability->findChildren<QComboBox*>();
    ASSERT_EQ(pickers.size(), 2);
    QComboBox* across = pickers[0];
    QComboBox* down = pickers[1];
    const int secondAcross = across->findData(QString::fromStdString(second));
    ASSERT_GE(secondAcross, 0);
    across->setCurrentIndex(secondAcross);
    // setCurrentIndex doesn't emit activated, which Qt keeps for a choice made by the user, so the
    // signal is sent by hand to stand for the pick.
    Q_EMIT across->activated(secondAcross);
    // One axis can't be on both sides. Before the pick the sides are Across = first and Down =
    // second; picking second for Across hands first to Down.
    EXPECT_EQ(stability->across(), second);
    EXPECT_EQ(stability->down(), std::optional<std::string>(first));
    // Looked up again after each change of axis, so that no pointer from before the change is
    // used.
    heat = stability->findChild<StabilityHeatmap*>();
    ASSERT_NE(heat, nullptr);
    EXPECT_EQ(heat->grid().y, std::optional<std::string>(first));
    EXPECT_EQ(stability->findChild<FitnessLine*>(), nullptr);
    ASSERT_EQ(down->itemText(0), QStringLiteral("None"));
    down->setCurrentIndex(0);
    Q_EMIT down->activated(0);
    EXPECT_EQ(stability->down(), std::nullopt);
    heat = stability->findChild<StabilityHeatmap*>();
    ASSERT_NE(heat, nullptr);
    // With no Down axis the grid has a single row of cells, and the fitness line, absent a moment
    // ago, appears with it.
    EXPECT_EQ(heat->grid().cells.size(), 1u);
    EXPECT_NE(stability->findChild<FitnessLine*>(), nullptr);
    // Across still carries the second axis, so the first is the one left out. The row shown is the
    // slice of the grid where that axis has the best trial's value, and the subtitle must say so.
    const QString held = QStringLiteral("with %1 %2 held at the best\u2019s values").arg(QString::fromStdString(first)).arg(best->params.at(first));
    QLabel* subtitle = labelStarting(stability, QStringLiteral("Sharpe of every setting, "));
    ASSERT_NE(subtitle, nullptr);
    EXPECT_TRUE(subtitle->text().contains(held)) << subtitle->text().toStdString();

    // ---- Trials: fifty rows, the best first with its star; sorted by Max DD; a double-click runs
    // the trial, which joins the runs; its values kept for the run panel.
    m.tabs().setSearchTab(kit::ProjectTabs::SearchTab::trials);
    auto* trials = qobject_cast<TrialsTab*>(page->searchTab());
    ASSERT_NE(trials, nullptr);
    kit::TrialsTable* table = trials->model();
    ASSERT_EQ(table->rowCount(), 50);
    EXPECT_TRUE(table->line(0).isBest);
    EXPECT_EQ(table->line(0).row.trial, best->trial);
    const int trialColumn = table->columnOf(kit::TrialsTable::Kind::trial);
    EXPECT_TRUE(table->data(table->index(0, trialColumn), kit::TrialsTable::bestRole).toBool());
    EXPECT_FALSE(table->data(table->index(1, trialColumn), kit::TrialsTable::bestRole).toBool());
    EXPECT_EQ(table->data(table->index(0, trialColumn)).toString(), QString::number(best->trial + 1));
    const int drawdown = table->columnOf(kit::TrialsTable::Kind::maxDrawdown);
    ASSERT_GE(drawdown, 0);
    EXPECT_EQ(table->headerData(drawdown, Qt::Horizontal).toString(), QStringLiteral("Max DD"));
    trials->table()->sortByColumn(drawdown, Qt::DescendingOrder);
    // Each row is compared with the one above it, 49 pairs for 50 rows. Equal drawdowns may stand
    // next to each other, hence GE and not GT.
    for (int r = 1; r < table->rowCount(); ++r) EXPECT_GE(table->line(r - 1).drawdownKey(), table->line(r).drawdownKey()) << r;

    const size_t runsBefore = m.runs().size();
    const QModelIndex topRow = table->index(0, 0);
    // The top row is now the one with the largest drawdown key, which need not be the best trial.
    // The signal is emitted directly, without any mouse events.
    Q_EMIT trials->table()->doubleClicked(topRow);
    ASSERT_TRUE(m.jobs().activeRun().has_value());
    const std::string trialRun = m.jobs().activeRun()->folder.filename().string();
    {
        // Opened while the trial's job is still active, when a second run can't be started: the
        // action is there but disabled. The same action is checked again after the job, when it
        // must be enabled.
        auto menu = trials->menuFor(0);
        ASSERT_GE(menu->actions().size(), 2);
        EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("Run This Setting"));
        EXPECT_FALSE(menu->actions()[0]->isEnabled());
    }
    ASSERT_TRUE(test::spinUntil([&] { return !m.jobs().activeRun(); }, 300000));
    ASSERT_FALSE(m.jobs().runFailure()) << m.jobs().runFailure()->what();
    // The list of runs may catch up after the job has ended, so it has a wait of its own, for
    // exactly one run more than before.
    ASSERT_TRUE(test::spinUntil([&] { return m.runs().size() == runsBefore + 1; }, 30000));
    EXPECT_TRUE(std::any_of(m.runs().begin(), m.runs().end(), [&](const kit::RunEntry& r) { return r.id() == trialRun; }));
    EXPECT_TRUE(test::spinUntil([&] { return m.selection() == kit::SidebarItem::run(trialRun); }, 10000));  // the finished run is shown
    // The finished run took over the selection, so the search is selected again and its page
    // fetched anew. No tab is chosen here: the Trials tab picked earlier must still be the one
    // shown.
    m.setSelection(kit::SidebarItem::search(searchName));
    page = studyPage(w);
    trials = qobject_cast<TrialsTab*>(page->searchTab());
    ASSERT_NE(trials, nullptr);
    // Copied from the same line the menu is opened for, whatever the order of the table is now,
    // because the values are still compared after this page has been left.
    const core::TrialRow kept = trials->model()->line(0).row;
    {
        auto menu = trials->menuFor(0);
        EXPECT_TRUE(menu->actions()[0]->isEnabled());
        ASSERT_EQ(menu->actions()[1]->text(), QStringLiteral("Use These Values"));
        menu->actions()[1]->trigger();
    }
    // The values are kept in the project file under the script's file name, which is why selecting
    // the script again brings them back.
    const auto saved = m.file().scripts.find("down_days_overtuned.qlm");
    ASSERT_NE(saved, m.file().scripts.end());
    for (const auto& [name, value] : kept.params) EXPECT_EQ(saved->second.params.at(name), value) << name;
    EXPECT_EQ(m.runPanel().settingsProblem(), std::nullopt);
    // The run panel on the script shows them, in the order the script declares its params.
    m.setSelection(kit::SidebarItem::script("down_days_overtuned.qlm"));
    // Rows hidden within the window are skipped, so only the params on show are compared.
    const auto shownValues = [&] {
        QStringList texts;
        for (auto* r : w->findChildren<ParamRow*>())
            if (r->isVisibleTo(w)) texts << r->field()->text();
        return texts;
    };
    // The two params are named one by one, because the order in which kept.params would list them
    // need not be the order of the script.
    const QStringList keptTexts{QString::number(kept.params.at("streak")), QString::number(kept.params.at("hold"))};
    EXPECT_TRUE(test::spinUntil([&] { return shownValues() == keptTexts; }, 30000)) << shownValues().join(", ").toStdString();

    // ---- A walk-forward of rsi2_pullback over the default windows, from the run panel.
    m.setSelection(kit::SidebarItem::script("rsi2_pullback.qlm"));
    ASSERT_TRUE(test::spinUntil([&] { return m.studies().searchPlan().has_value() && m.studies().canWalkForward(); }, 60000))
        << m.studies().walkForwardBlocker(m.studies().searchPlan()).value_or("");
    // Equal to a default-constructed setup, so no earlier stage has changed the windows; the seven
    // folds expected below depend on that.
    EXPECT_EQ(m.studies().walkForwardSetup(), kit::WalkForwardSetup{});
    const std::string walkName = runPanelJob(m, walkForwardAction(m.studies(), m.projectData()));
    ASSERT_FALSE(walkName.empty());
    // Walk-forwards are written under "searches" like grid searches, and so are found and selected
    // by the same kind of key.
    EXPECT_TRUE(fs::exists(folder / "searches" / walkName / "folds.csv"));
    m.tabs().showNavigator(kit::NavigatorTab::runs);
    ASSERT_TRUE(test::spinUntil([&] { auto* r = rowOf(navigator, walkName); return r && r->study(); }, 60000));
    SearchRow* walkRow = rowOf(navigator, walkName);
    const core::WalkForwardFolder wf = *walkRow->study()->walkForward();
    ASSERT_EQ(wf.folds.size(), 7u);
    EXPECT_EQ(walkRow->symbol(), QStringLiteral("calendar.day.timeline.right"));
    EXPECT_TRUE(walkRow->caption().startsWith(QStringLiteral("7 folds \u00b7 "))) << walkRow->caption().toStdString();

    m.setSelection(kit::SidebarItem::search(walkName));
    page = studyPage(w);
    WalkForwardPage* walk = page->walkForwardPage();
    ASSERT_NE(walk, nullptr);
    // Waits for settled() and not for run(), so that a failed load ends the wait too; the next
    // line then prints its reason.
    ASSERT_TRUE(test::spinUntil([&] { return walk->settled(); }, 60000));
    ASSERT_NE(walk->run(), nullptr) << walk->failure().value_or(QString()).toStdString();
    auto* wfVerdict = qobject_cast<WalkForwardVerdictTab*>(walk->content());
    ASSERT_NE(wfVerdict, nullptr);
    // As with the grid search, the expected title is derived from the figures in the folder, so
    // the label is checked against the verdict's own wording.
    EXPECT_EQ(wfVerdict->verdictLabel()->text().toStdString(), kit::WalkForwardVerdict(wf.luck).title());
    ASSERT_NE(wfVerdict->ribbon()->equityLines(), nullptr);
    EXPECT_FALSE(wfVerdict->ribbon()->equityLines()->runLabel().isEmpty());
    ASSERT_NE(wfVerdict->ribbon()->falls(), nullptr);
    EXPECT_FALSE(wfVerdict->ribbon()->falls()->worstLabel().isEmpty());
    EXPECT_EQ(wfVerdict->ribbon()->strip()->cells().size(), 7u);
    ASSERT_TRUE(wf.luck.deflatedSharpe);
    EXPECT_NE(wfVerdict->chanceMeter(), nullptr);
    ASSERT_NE(wfVerdict->keptBars(), nullptr);
    EXPECT_TRUE(wfVerdict->keptBars()->hasBars());
    EXPECT_TRUE(wfVerdict->findings().performance);
    EXPECT_TRUE(wfVerdict->findings().sharpeTest);
    EXPECT_TRUE(wfVerdict->findings().keptFitness);
    EXPECT_TRUE(hasLabel(wfVerdict, QString::fromStdString(*wfVerdict->findings().sharpeTest)));

    wfVerdict->foldsButton()->click();
    auto* folds = qobject_cast<FoldsTab*>(walk->content());
    ASSERT_NE(folds, nullptr);
    // Each of the 7 folds takes 28 in height and a fixed 50 is added: 7 * 28 + 50 = 246.
    EXPECT_EQ(folds->timeline()->height(), 7 * 28 + 50);
    EXPECT_EQ(folds->table()->rowCount(), 7);

    // ---- Other data imported into the library and opened from the project's Data menu: the banner
    // on each tab that takes it, none on the out-of-sample run; the sample's own data chosen again
    // takes it away.
    ASSERT_TRUE(m.file().data);
    // Copied now, because opening other data from the menu changes what the project file names,
    // and this name is needed to go back.
    const std::string own = *m.file().data;
    EXPECT_EQ(banner(walk->content()), nullptr);
    const fs::path otherFolder = home() / "exports" / "Other prices";
    test::writeImportFolder(otherFolder, {{1, "OTHER", 1000}}, QDate(2015, 1, 5), QDate(2016, 12, 30));
    const auto other = imported(otherFolder);
    ASSERT_TRUE(other);
    openDataFromMenu(w, other->name, kit::SidebarItem::search(walkName));
    // A fatal assertion inside a helper ends only that helper, so the test has to stop itself here
    // instead of going on with the wrong data open.
    if (HasFatalFailure()) return;
    page = studyPage(w);
    walk = page->walkForwardPage();
    ASSERT_NE(walk, nullptr);
    ASSERT_TRUE(test::spinUntil([&] { return walk->settled(); }, 60000));
    for (auto tab : {kit::ProjectTabs::WalkForwardTab::verdict, kit::ProjectTabs::WalkForwardTab::folds}) {
        m.tabs().setWalkForwardTab(tab);
        EXPECT_NE(banner(walk->content()), nullptr) << int(tab);
    }
    m.tabs().setWalkForwardTab(kit::ProjectTabs::WalkForwardTab::outOfSample);
    // The out-of-sample tab is the exception: it shows no banner though the other data is still
    // open.
    EXPECT_EQ(banner(walk->content()), nullptr);
    m.setSelection(kit::SidebarItem::search(searchName));
    page = studyPage(w);
    for (auto tab : {kit::ProjectTabs::SearchTab::verdict, kit::ProjectTabs::SearchTab::stability,
                     kit::ProjectTabs::SearchTab::trials}) {
        m.tabs().setSearchTab(tab);
        // Searched from the page's top widget, so the banner is found wherever a tab places it.
        EXPECT_NE(banner(page->page()), nullptr) << int(tab);
    }
    openDataFromMenu(w, own, kit::SidebarItem::search(searchName));
    if (HasFatalFailure()) return;
    page = studyPage(w);
    // The same three tabs as before, now expecting no banner: a tab that kept its old one would be
    // caught here.
    for (auto tab : {kit::ProjectTabs::SearchTab::verdict, kit::ProjectTabs::SearchTab::stability,
                     kit::ProjectTabs::SearchTab::trials}) {
        m.tabs().setSearchTab(tab);
        EXPECT_EQ(banner(page->page()), nullptr) << int(tab);
    }
    m.tabs().setSearchTab(kit::ProjectTabs::SearchTab::verdict);
    m.setSelection(kit::SidebarItem::search(walkName));
    page = studyPage(w);
    walk = page->walkForwardPage();
    ASSERT_NE(walk, nullptr);
    ASSERT_TRUE(test::spinUntil([&] { return walk->settled(); }, 60000));
    for (auto tab : {kit::ProjectTabs::WalkForwardTab::verdict, kit::ProjectTabs::WalkForwardTab::folds}) {
        m.tabs().setWalkForwardTab(tab);
        EXPECT_EQ(banner(walk->content()), nullptr) << int(tab);
    }

    // ---- The walk-forward's out-of-sample run, with the run tab picker.
    m.setSelection(kit::SidebarItem::search(walkName));
    page = studyPage(w);
    walk = page->walkForwardPage();
    ASSERT_NE(walk, nullptr);
    ASSERT_TRUE(test::spinUntil([&] { return walk->settled(); }, 60000));
    // The loop above left the Folds tab chosen, and the button for the out-of-sample run is on the
    // Verdict tab.
    m.tabs().setWalkForwardTab(kit::ProjectTabs::WalkForwardTab::verdict);
    wfVerdict = qobject_cast<WalkForwardVerdictTab*>(walk->content());
    ASSERT_NE(wfVerdict, nullptr);
    wfVerdict->outOfSampleButton()->click();
    auto* oos = qobject_cast<OutOfSampleTab*>(walk->content());
    ASSERT_NE(oos, nullptr);
    ASSERT_NE(oos->picker(), nullptr);
    EXPECT_EQ(oos->picker()->tab(), m.tabs().runTab());
    EXPECT_NE(oos->pane(), nullptr);
    // The run tab is the window's: Trades shows the joined run's trades, Chart its chart, and the
    // choice made here stays for ordinary runs.
    m.tabs().setRunTab(kit::RunTab::trades);
    EXPECT_TRUE(test::spinUntil([&] { return oos->findChild<TradesPane*>() != nullptr; }, 10000));
    // The picker's signal stands for the user's click. The model must have the new tab at once,
    // while the chart itself may take a moment and is waited for.
    Q_EMIT oos->picker()->tabChosen(kit::RunTab::chart);
    EXPECT_EQ(m.tabs().runTab(), kit::RunTab::chart);
    EXPECT_TRUE(test::spinUntil([&] { return oos->findChild<ChartTab*>() != nullptr; }, 10000));
    m.tabs().setRunTab(kit::RunTab::overview);

    // ---- A copy whose trials header was edited can't be read, and says why.
    const std::string copyName = kit::runFolderName("down_days_overtuned", std::chrono::system_clock::from_time_t(1770000000), 0);
    fs::copy(folder / "searches" / searchName, folder / "searches" / copyName, fs::copy_options::recursive);
    std::string text = core::readFile(folder / "searches" / copyName / "trials.csv");
    text.replace(0, text.find('\n'), "trial,edited");
    core::writeFileAtomically(folder / "searches" / copyName / "trials.csv", text);
    test::restampStudyFolder(folder / "searches" / copyName);
    // The copy was put on disk behind the model's back, so the searches are read again before it
    // is selected.
    m.contents().reloadSearches();
    m.setSelection(kit::SidebarItem::search(copyName));
    ASSERT_TRUE(test::spinUntil([&] { return area(w)->studyPage() && area(w)->studyPage()->failure(); }, 60000));
    auto* unavailable = qobject_cast<Unavailable*>(area(w)->studyPage()->page());
    ASSERT_NE(unavailable, nullptr);
    EXPECT_EQ(unavailable->title(), QStringLiteral("Can\u2019t Read This Search"));
    EXPECT_TRUE(unavailable->description().startsWith(QStringLiteral("trials.csv, line 1: expected the header `trial,")))
        << unavailable->description().toStdString();

    // ---- "Delete Search…": "Cancel" changes nothing; "Move to Trash" moves the folder to the
    // desktop's Trash, drops the row and shows the history.
    m.setSelection(kit::SidebarItem::search(searchName));
    const kit::SearchEntry entry = kit::entryForFolder<kit::SearchEntry>(folder / "searches" / searchName);
    // confirm() gives access to the function that asks the user, shared by all callers. The
    // original is copied here and put back after the two deletions, because the replacement refers
    // to the local variable pressed and must not outlive this test.
    const auto asked = SearchMenu::confirm();
    QString pressed;
    const auto answer = [&pressed](QWidget* parent, const kit::SearchEntry& e) {
        // The real message box is built but never shown, so nothing blocks. The answer is yes only
        // if the button named by pressed has the destructive role; if no button has that text, the
        // test fails and the answer is no, so nothing is deleted.
        std::unique_ptr<QMessageBox> box(SearchMenu::confirmation(parent, e));
        for (auto* b : box->buttons())
            if (b->text() == pressed) return box->buttonRole(b) == QMessageBox::DestructiveRole;
        ADD_FAILURE() << "no button " << pressed.toStdString();
        return false;
    };
    SearchMenu::confirm() = answer;
    {
        std::unique_ptr<QMessageBox> box(SearchMenu::confirmation(nullptr, entry));
        for (auto* b : box->buttons())
            if (box->buttonRole(b) == QMessageBox::RejectRole) pressed = b->text();
    }
    // The first call is refused by the cancel button, so the folder and the selection must be
    // untouched; the same entry is then used for the call that goes through.
    EXPECT_FALSE(SearchMenu::deleteStudy(entry, {m.contents(), m.selectionState(), m.reproChecks(), m.moveToTrash}, w));
    EXPECT_TRUE(fs::exists(folder / "searches" / searchName));
    EXPECT_EQ(*m.selection(), kit::SidebarItem::search(searchName));
    pressed = QStringLiteral("Move to Trash");
    EXPECT_TRUE(SearchMenu::deleteStudy(entry, {m.contents(), m.selectionState(), m.reproChecks(), m.moveToTrash}, w));
    SearchMenu::confirm() = asked;
    EXPECT_FALSE(fs::exists(folder / "searches" / searchName));
    EXPECT_TRUE(fs::exists(trashFiles() / searchName / "trials.csv"));
    EXPECT_EQ(*m.selection(), kit::SidebarItem::history());
    // The row goes when the navigator is next rebuilt, which may come after deleteStudy has
    // returned, so its absence is waited for.
    ASSERT_TRUE(test::spinUntil([&] { return rowOf(navigator, searchName) == nullptr; }, 5000));
    EXPECT_NE(rowOf(navigator, walkName), nullptr);
    w->close();
}
