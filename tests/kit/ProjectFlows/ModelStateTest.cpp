// The project model's own state without an engine at work: selection follow-ups, comparisons,
// Back and Forward, parameter actions with undo, and a parameter's earlier tries.
#include <QElapsedTimer>
#include <thread>

#include "ProjectFlowsSupport.h"
#include "kit/Model/PortfolioFile.h"
#include "kit/Model/ProjectComparisons.h"
#include "kit/Model/ProjectData.h"
#include "kit/Model/ProjectRefresh.h"
#include "kit/Model/ProjectScriptChecks.h"
#include "kit/Model/ProjectScripts.h"
#include "kit/Model/ProjectRuns.h"
#include "kit/Model/ProjectStudies.h"
#include "kit/Model/ProjectTabs.h"
#include "kit/Results/ChartModel.h"
#include "kit/Run/ParamTries.h"
#include "support/RunFolderFixture.h"
#include "support/ScratchDir.h"

using namespace qm;
using namespace qm::kit;
using namespace qm::kit::testing;
using namespace std::chrono_literals;

namespace {

const char* const twoParams =
    "language 1\nstrategy \"S\" {\n  universe stocks\n  enter long when close > sma(close, fast)\n"
    "  param fast = 10 in 5..50 step 5\n  param slow = 50 in 20..200 step 10\n}\n";

// A project with scripts a…i and runs of "alpha" (oldest first as given) written as finished folders.
struct Folder {
    test::ScratchDir dir{"model"};
    fs::path root = dir / "P";
    Folder() {
        ProjectFile file;
        Project::create(root, file);
        for (char c = 'a'; c <= 'i'; ++c) core::writeFileAtomically(root / (std::string(1, c) + ".qlm"), twoParams);
        core::writeFileAtomically(root / "alpha.qlm", twoParams);
    }
    std::string run(const std::string& name) {
        fs::create_directories(root / "runs" / name);
        core::writeFileAtomically(root / "runs" / name / "manifest.json", "{}");
        return name;
    }
};

struct UndoStack {
    std::vector<std::pair<std::string, std::function<void()>>> actions;
    void attach(ProjectModel& m) {
        m.undo().registrar = [this](const std::string& name, std::function<void()> undo) {
            actions.emplace_back(name, std::move(undo));
        };
    }
    // The last step, taken off the stack.
    std::function<void()> takeLast() {
        auto action = actions.back().second;
        actions.pop_back();
        return action;
    }
    void undoLast() { takeLast()(); }
};

class ModelState : public ProjectFlowTest {
protected:
    ProjectModel& model(Folder& f) { return open(f.root); }
    // The folder's model with its undo steps kept in `undo`, its previews scheduled but never
    // started here, and its Trash a folder beside the project.
    ProjectModel& modelWithTrash(Folder& f, UndoStack& undo) {
        ProjectModel& m = model(f);
        undo.attach(m);
        m.previews().previewDelay = 10h;
        m.moveToTrash = trashInto(f.dir / "trash");
        return m;
    }
};

}  // namespace

TEST_F(ModelState, SelectionFollowUps) {
    Folder f;
    const std::string r1 = f.run("20240101-000000-alpha-0001"), r2 = f.run("20240102-000000-alpha-0001");
    ProjectModel& m = model(f);
    ASSERT_EQ(*m.selection(), SidebarItem::script("a.qlm"));
    std::vector<QString> changes;
    QObject listening;
    QObject::connect(&m, &ProjectModel::changed, &listening, [&](const QString& c) { changes.push_back(c); });
    m.setSelection(SidebarItem::script("a.qlm"));
    EXPECT_TRUE(changes.empty());  // the same item again changes nothing

    for (char c = 'a'; c <= 'i'; ++c) m.setSelection(SidebarItem::script(std::string(1, c) + ".qlm"));
    ASSERT_EQ(m.navigation().visited().size(), 8u);
    EXPECT_EQ(m.navigation().visited().front(), SidebarItem::script("i.qlm"));
    EXPECT_EQ(m.navigation().visited().back(), SidebarItem::script("b.qlm"));
    m.setSelection(SidebarItem::script("e.qlm"));
    EXPECT_EQ(m.navigation().visited().front(), SidebarItem::script("e.qlm"));
    EXPECT_EQ(m.navigation().visited().size(), 8u);

    m.setSelection(SidebarItem::history());
    EXPECT_EQ(m.tabs().navigator(), NavigatorTab::runs);
    m.setSelection(SidebarItem::run(r1));
    EXPECT_EQ(m.tabs().navigator(), NavigatorTab::project);
    m.tabs().showNavigator(NavigatorTab::issues);
    m.setSelection(SidebarItem::data());
    EXPECT_EQ(m.tabs().navigator(), NavigatorTab::issues);
    m.tabs().showNavigator(NavigatorTab::project);
    EXPECT_EQ(*m.selection(), SidebarItem::run(r1));  // the last project item comes back

    // The run chosen for a script is what the script shows; its newest run otherwise.
    m.setSelection(SidebarItem::script("alpha.qlm"));
    ASSERT_TRUE(m.selectedRun());
    EXPECT_EQ(m.selectedRun()->id(), r1);
    m.selectionState().setChosenResults({});
    EXPECT_EQ(m.selectedRun()->id(), r2);
    EXPECT_EQ(m.runNumber(*m.runEntry(r2)), 2);
    EXPECT_EQ(m.runNumber(*m.runEntry(r1)), 1);

    // A full-view tab hides a shown editor; an ordinary tab shows it again; a user's choice stays.
    m.tabs().setRunTab(RunTab::timeline);
    EXPECT_TRUE(m.tabs().editorHidden());
    m.tabs().setRunTab(RunTab::returns);
    EXPECT_FALSE(m.tabs().editorHidden());
    m.tabs().setEditorHidden(true);
    m.tabs().setRunTab(RunTab::chart);
    m.tabs().setRunTab(RunTab::overview);
    EXPECT_TRUE(m.tabs().editorHidden());
}

// The editor a full-view tab hid comes back when the selection moves to a script or portfolio
// that shows no run; one whose run shows keeps the results filling the pane, and an editor the
// user hid stays hidden.
TEST_F(ModelState, AnEditorHiddenByATabComesBackWhereNoRunShows) {
    Folder f;
    f.run("20240101-000000-alpha-0001");
    f.run("20240102-000000-b-0001");
    PortfolioFile pair{"pair.qlmp", f.root / "pair.qlmp"};
    core::PortfolioSpec spec;
    spec.strategies.push_back(core::PortfolioSpec::Strategy{"c.qlm", {}, 1'000'000, std::nullopt});
    pair.write(spec);
    ProjectModel& m = model(f);
    auto chartHidesTheEditor = [&] {
        m.setSelection(SidebarItem::script("alpha.qlm"));
        ASSERT_TRUE(m.selectedRun());
        m.tabs().setRunTab(RunTab::overview);
        m.tabs().setEditorHidden(false);
        m.tabs().setRunTab(RunTab::chart);
        ASSERT_TRUE(m.tabs().editorHidden());
    };
    struct Case {
        SidebarItem to;
        bool hidden;
    };
    for (const Case& c : {Case{SidebarItem::script("a.qlm"), false}, Case{SidebarItem::portfolio("pair.qlmp"), false},
                          Case{SidebarItem::script("b.qlm"), true}}) {
        SCOPED_TRACE(c.to.payload);
        chartHidesTheEditor();
        m.setSelection(c.to);
        EXPECT_EQ(m.tabs().editorHidden(), c.hidden);
        EXPECT_EQ(m.tabs().runTab(), RunTab::chart);
    }
    // The user's own hiding, over the same tab, is kept.
    chartHidesTheEditor();
    m.tabs().setEditorHidden(false);
    m.tabs().setEditorHidden(true);
    m.setSelection(SidebarItem::script("a.qlm"));
    EXPECT_TRUE(m.tabs().editorHidden());
}

// A portfolio made or duplicated is shown at once: an editor the user hid comes back for it, as it
// does for a new script.
TEST_F(ModelState, ANewOrDuplicatedPortfolioIsShownInItsEditor) {
    Folder f;
    ProjectModel& m = model(f);
    m.setSelection(SidebarItem::script("a.qlm"));
    m.tabs().setEditorHidden(true);
    m.portfolioActions().newPortfolio();
    ASSERT_EQ(m.selection(), SidebarItem::portfolio("untitled.qlmp"));
    EXPECT_FALSE(m.tabs().editorHidden());

    m.tabs().setEditorHidden(true);
    ASSERT_EQ(m.portfolios().size(), 1u);
    const PortfolioFile copy = m.portfolioActions().duplicatePortfolio(m.portfolios().front());
    EXPECT_EQ(m.selection(), SidebarItem::portfolio(copy.relativePath));
    EXPECT_FALSE(m.tabs().editorHidden());
}

TEST_F(ModelState, ComparisonsAndDayPicks) {
    Folder f;
    const std::string r1 = f.run("20240101-000000-alpha-0001"), r2 = f.run("20240102-000000-alpha-0001"),
                      r3 = f.run("20240103-000000-alpha-0001");
    ProjectModel& m = model(f);
    const RunEntry e1 = *m.runEntry(r1), e2 = *m.runEntry(r2), e3 = *m.runEntry(r3);
    EXPECT_EQ(m.comparisons().defaultCompareChoice(e3), CompareChoice::previous());
    EXPECT_EQ(m.comparisons().comparedRun(e3), e2);
    EXPECT_FALSE(m.comparisons().comparedRun(e1));
    m.comparisons().setBaseline(e1, "alpha");
    EXPECT_EQ(m.comparisons().baseline("alpha"), e1);
    EXPECT_EQ(m.comparisons().comparedRun(e3), e1);
    EXPECT_EQ(m.comparisons().defaultCompareChoice(e1), CompareChoice::previous());  // the baseline itself
    EXPECT_TRUE(fs::exists(f.root / "library.json"));
    m.comparisons().setCompareChoices({{r3, CompareChoice::none()}, {r2, CompareChoice::run(r2)}});
    EXPECT_FALSE(m.comparisons().comparedRun(e3));
    EXPECT_FALSE(m.comparisons().comparedRun(e2));
    fs::remove_all(e1.url);
    m.refresh().refresh({ProjectArea::runs}, {});
    EXPECT_FALSE(m.comparisons().baseline("alpha"));
    m.comparisons().setCompareChoices({});
    EXPECT_EQ(m.comparisons().defaultCompareChoice(*m.runEntry(r3)), CompareChoice::previous());

    m.comparisons().compareWithPrevious(*m.runEntry(r3));
    EXPECT_EQ(m.runLibrary().selectedRunIDs(), (std::set<std::string>{r2, r3}));
    EXPECT_EQ(*m.selection(), SidebarItem::history());
    m.setSelection(SidebarItem::run(r3));
    m.comparisons().pickDay(12, r3);
    m.comparisons().pickDay(12, r3);
    EXPECT_EQ(m.comparisons().dayPicks(), 2);
    EXPECT_EQ(m.comparisons().timelineDay(), 12);
    EXPECT_EQ(m.tabs().inspectorTab(), InspectorTab::holdings);
}

TEST_F(ModelState, BackAndForwardMergeQuickChangesAndSkipGonePlaces) {
    Folder f;
    ProjectModel& m = model(f);
    const std::string run = f.run("20240101-000000-alpha-0001");
    m.refresh().refresh({ProjectArea::runs}, {});
    m.setSelection(SidebarItem::run(run));
    m.tabs().setRunTab(RunTab::timeline);
    m.tabs().setRunTab(RunTab::overview);  // a quick change and its undo leave one entry
    const size_t back = m.navigation().history().back().size();
    std::this_thread::sleep_for(1100ms);
    m.tabs().setRunTab(RunTab::trades);
    EXPECT_EQ(m.navigation().history().back().size(), back + 1);

    m.setSelection(SidebarItem::script("b.qlm"));
    m.setSelection(SidebarItem::script("c.qlm"));
    fs::remove(f.root / "b.qlm");
    m.refresh().refresh({ProjectArea::files}, {});
    ASSERT_TRUE(m.navigation().canGoBack());
    m.navigation().goBack();
    EXPECT_EQ(*m.selection(), SidebarItem::run(run));
    EXPECT_EQ(m.tabs().runTab(), RunTab::trades);
    m.navigation().goForward();
    EXPECT_EQ(*m.selection(), SidebarItem::script("c.qlm"));
}

// A script or portfolio renamed keeps its places: Back returns to it under its new name, Open
// Quickly still counts it as visited, and the runs library that showed or searched for its runs
// still does.
TEST_F(ModelState, ARenamedItemIsStillWhereBackAndTheRunsLibraryLeadTo) {
    Folder f;
    f.run("20240101-000000-alpha-0001");
    PortfolioFile pair{"pair.qlmp", f.root / "pair.qlmp"};
    core::PortfolioSpec spec;
    spec.strategies.push_back(core::PortfolioSpec::Strategy{"c.qlm", {}, 1'000'000, std::nullopt});
    pair.write(spec);
    ProjectModel& m = model(f);
    struct Case {
        SidebarItem before, after;
        std::function<void()> rename;
    };
    const std::vector<Case> cases{
        {SidebarItem::script("alpha.qlm"), SidebarItem::script("omega.qlm"), [&] { m.scriptActions().renameScript(script(m, "alpha"), "omega"); }},
        {SidebarItem::portfolio("pair.qlmp"), SidebarItem::portfolio("couple.qlmp"),
         [&] { m.portfolioActions().renamePortfolio(m.portfolios().front(), "couple"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.after.payload);
        m.setSelection(c.before);
        std::this_thread::sleep_for(1100ms);
        m.setSelection(SidebarItem::script("b.qlm"));
        std::this_thread::sleep_for(1100ms);
        m.setSelection(SidebarItem::script("d.qlm"));
        c.rename();
        ASSERT_TRUE(m.navigation().canGoBack());
        m.navigation().goBack();
        EXPECT_EQ(m.selection(), std::optional(SidebarItem::script("b.qlm")));
        ASSERT_TRUE(m.navigation().canGoBack()) << "the renamed item's place was dropped";
        m.navigation().goBack();
        EXPECT_EQ(m.selection(), std::optional(c.after));
        EXPECT_EQ(std::count(m.navigation().visited().begin(), m.navigation().visited().end(), c.before), 0);
        EXPECT_EQ(std::count(m.navigation().visited().begin(), m.navigation().visited().end(), c.after), 1);
    }

    // The runs library on the script's folder lists its run under the new name.
    m.setSelection(SidebarItem::script("omega.qlm"));
    m.runsView().setFolder(LibraryFolder::script("omega"));
    // A search for its runs (the token matches whatever the letter case) goes on finding them;
    // free words typed are the user's own and stay.
    m.runsView().setSearchTokens({RunFilter::script("Omega"), RunFilter::words("omega"), RunFilter::script("b")});
    m.setSelection(SidebarItem::history());
    m.scriptActions().renameScript(script(m, "omega"), "theta");
    EXPECT_EQ(m.runsView().folder(), LibraryFolder::script("theta"));
    EXPECT_EQ(m.runLibrary().runs(m.runsView().folder()).size(), 1u);
    EXPECT_EQ(m.runsView().searchTokens(),
              (std::vector<RunFilter>{RunFilter::script("theta"), RunFilter::words("omega"), RunFilter::script("b")}));
    // Back on the project page returns to the script under its last name.
    m.tabs().showNavigator(NavigatorTab::project);
    EXPECT_EQ(m.selection(), std::optional(SidebarItem::script("theta.qlm")));
}

// The run panel's memory of a script goes with it when renamed: the script that takes the old
// name is not given the renamed one's declared parameters (nor runs with them) before its own
// check comes.
TEST_F(ModelState, TheRunPanelsMemoryOfAScriptGoesWithItsRename) {
    Folder f;
    ProjectModel& m = model(f);
    core::ScriptCheck check;
    core::ParamInfo entry;
    entry.name = "entry_level";
    entry.defaultValue = 10;
    entry.lo = 5;
    entry.hi = 30;
    entry.step = 5;
    check.params = std::vector<core::ParamInfo>{entry};
    m.runPanel().storeLastGood("alpha.qlm", check);
    m.runPanel().storeParamProblem("alpha.qlm", std::string("entry_level must lie in 5…30."));

    m.scriptActions().renameScript(script(m, "alpha"), "omega");
    m.scriptActions().renameScript(script(m, "b"), "alpha");
    ASSERT_TRUE(m.params().goodCheck(script(m, "omega")));
    EXPECT_EQ(m.params().goodCheck(script(m, "omega"))->params->front().name, "entry_level");
    const auto newcomer = m.params().goodCheck(script(m, "alpha"));
    EXPECT_FALSE(newcomer && newcomer->params && !newcomer->params->empty() &&
                 newcomer->params->front().name == "entry_level")
        << "the script now named alpha is given the renamed script's parameters";
    EXPECT_EQ(m.runPanel().paramProblems().count("alpha.qlm"), 0u);
    EXPECT_EQ(m.runPanel().paramProblems().count("omega.qlm"), 1u);

    // Moved to the Trash and its name taken by another script: that one starts afresh too.
    trashBeside(m, f.root);
    m.scriptActions().trashScript(script(m, "omega"));
    m.scriptActions().renameScript(script(m, "c"), "omega");
    const auto taker = m.params().goodCheck(script(m, "omega"));
    EXPECT_FALSE(taker && taker->params && !taker->params->empty() && taker->params->front().name == "entry_level")
        << "the script that took a trashed script's name is given its parameters";
    EXPECT_EQ(m.runPanel().paramProblems().count("omega.qlm"), 0u);
}

// An edit of a portfolio that another program renamed meanwhile is saved in it under its new
// name; one that another program removed is refused, and the old file does not come back.
TEST_F(ModelState, AnEditOfAPortfolioGoneFromDiskNeverBringsItsOldFileBack) {
    Folder f;
    PortfolioFile pair{"pair.qlmp", f.root / "pair.qlmp"};
    core::PortfolioSpec spec;
    spec.strategies.push_back(core::PortfolioSpec::Strategy{"b.qlm", {}, 500'000, std::nullopt});
    spec.strategies.push_back(core::PortfolioSpec::Strategy{"c.qlm", {}, 500'000, std::nullopt});
    pair.write(spec);
    ProjectModel& m = model(f);
    core::PortfolioSpec edited = spec;
    edited.strategies[0].weight = 400'000;

    fs::rename(f.root / "pair.qlmp", f.root / "couple.qlmp");
    m.refresh().refresh({ProjectArea::files}, {});
    m.contents().setSpec(edited, pair);
    EXPECT_FALSE(fs::exists(f.root / "pair.qlmp")) << "the renamed portfolio came back under its old name";
    EXPECT_EQ((PortfolioFile{"couple.qlmp", f.root / "couple.qlmp"}.read()), edited);
    EXPECT_EQ(m.portfolioSpecs().at("couple.qlmp"), edited);

    fs::remove(f.root / "couple.qlmp");
    m.refresh().refresh({ProjectArea::files}, {});
    edited.strategies[0].weight = 300'000;
    EXPECT_THROW(m.contents().setSpec(edited, pair), ProjectError);
    EXPECT_FALSE(fs::exists(f.root / "pair.qlmp"));
    EXPECT_FALSE(fs::exists(f.root / "couple.qlmp"));
}

// A script that another program renames or moves while the window is open (one script went, one
// came holding its text) keeps its runs, studies and saved parameters, recorded in the project file
// as a rename made here records them. Anything else leaves them under the name they had.
TEST_F(ModelState, AScriptRenamedByAnotherProgramKeepsItsRunsStudiesAndParameters) {
    struct Case {
        const char* name;
        std::string to;  // where alpha.qlm goes
        std::function<void(const fs::path& root)> meanwhile;
        bool carried;
    };
    const std::vector<Case> cases{
        {"renamed", "omega.qlm", nullptr, true},
        {"moved into a folder", "older/alpha.qlm", nullptr, true},
        {"edited earlier, then renamed", "omega.qlm", nullptr, true},
        {"a copy came too", "omega.qlm", [](const fs::path& root) { core::writeFileAtomically(root / "copy.qlm", twoParams); },
         false},
        {"its text changed as it moved", "omega.qlm",
         [](const fs::path& root) { core::writeFileAtomically(root / "omega.qlm", std::string(twoParams) + "\n"); }, false},
        {"another went too", "omega.qlm", [](const fs::path& root) { fs::remove(root / "b.qlm"); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Folder f;
        const std::string run = f.run("20240101-000000-alpha-0001");
        const std::string study = "20240102-000000-alpha-0002";
        fs::create_directories(f.root / "searches" / study);
        core::writeFileAtomically(f.root / "searches" / study / Project::manifestName, "{}");
        ProjectModel& m = model(f);
        m.params().setParam("fast", 15, script(m, "alpha"));
        m.setSelection(SidebarItem::script("b.qlm"));
        std::set<std::string> touched{"alpha.qlm", c.to};
        if (std::string(c.name).starts_with("edited")) {
            // The text changed on disk and was noticed: that text is the one looked for.
            core::writeFileAtomically(f.root / "alpha.qlm", std::string(twoParams) + "# slower\n");
            m.refresh().refresh({ProjectArea::files}, {"alpha.qlm"});
        }
        fs::create_directories((f.root / c.to).parent_path());
        fs::rename(f.root / "alpha.qlm", f.root / c.to);
        if (c.meanwhile) c.meanwhile(f.root);
        touched.insert({"copy.qlm", "b.qlm"});
        m.refresh().refresh({ProjectArea::files}, touched);

        const ScriptFile moved{c.to, f.root / c.to};
        const std::string owner = c.carried ? moved.name() : "alpha";
        ASSERT_TRUE(m.runEntry(run));
        EXPECT_EQ(m.runEntry(run)->script, owner);
        ASSERT_TRUE(m.folders().searchEntry(study));
        EXPECT_EQ(m.folders().searchEntry(study)->script, owner);
        const std::string settings = c.carried ? c.to : "alpha.qlm";
        const ProjectFile saved = Project::load(f.root).file;
        for (const ProjectFile* file : {&m.file(), &saved}) {
            ASSERT_EQ(file->scripts.count(settings), 1u);
            EXPECT_EQ(file->scripts.at(settings).params.at("fast"), 15);
            EXPECT_EQ(file->scripts.count(c.carried ? "alpha.qlm" : c.to), 0u);
        }
        const std::map<std::string, std::string> owners =
            c.carried && owner != "alpha" ? std::map<std::string, std::string>{{run, owner}, {study, owner}}
                                          : std::map<std::string, std::string>{};
        EXPECT_EQ(saved.runOwners, owners);
        if (!c.carried) continue;
        // The script shows them as its own, and another window on the project reads the same.
        m.setSelection(SidebarItem::script(c.to));
        ASSERT_EQ(m.ownerRuns().size(), 1u);
        EXPECT_EQ(m.ownerRuns()[0].id(), run);
        ASSERT_EQ(m.ownerSearches().size(), 1u);
        EXPECT_EQ(m.ownerSearches()[0].id(), study);
        EXPECT_EQ(m.studies().studySubject(*m.folders().searchEntry(study)), SearchSubject::script(script(m, moved.name())));
        ProjectModel& other = model(f);
        ASSERT_TRUE(other.runEntry(run));
        EXPECT_EQ(other.runEntry(run)->script, owner);
    }
}

TEST_F(ModelState, ParameterActionsWithUndo) {
    Folder f;
    PortfolioFile pair{"pair.qlmp", f.root / "pair.qlmp"};
    core::PortfolioSpec spec;
    spec.strategies.push_back(core::PortfolioSpec::Strategy{"b.qlm", {{"fast", 15}}, 500'000, std::nullopt});
    spec.strategies.push_back(core::PortfolioSpec::Strategy{"c.qlm", {{"fast", 20}}, 500'000, std::nullopt});
    pair.write(spec);
    ProjectModel& m = model(f);
    UndoStack undo;
    undo.attach(m);
    const ScriptFile b = script(m, "b");
    m.previews().previewDelay = 10h;  // scheduled, never started here

    m.params().setParam("fast", 10, b);
    m.params().setParam("slow", 70, b);
    EXPECT_EQ(Project::load(f.root).file.scripts.at("b.qlm").params, (std::map<std::string, double>{{"fast", 10}, {"slow", 70}}));
    const auto written = fs::last_write_time(f.root / "quillmar-project.json");
    m.params().setParam("fast", 10, b);
    EXPECT_EQ(fs::last_write_time(f.root / "quillmar-project.json"), written);
    EXPECT_TRUE(m.previews().timer.isActive());

    // Renaming fast (10) to slow (70): slow takes 10, fast goes, in the portfolio strategy of b too.
    m.params().renameParam("fast", "slow", b, m.undo().registrar);
    EXPECT_EQ(m.file().scripts.at("b.qlm").params, (std::map<std::string, double>{{"slow", 10}}));
    EXPECT_EQ(m.portfolioSpecs().at("pair.qlmp").strategies[0].params, (std::map<std::string, double>{{"slow", 15}}));
    EXPECT_EQ(m.portfolioSpecs().at("pair.qlmp").strategies[1].params.at("fast"), 20);
    ASSERT_EQ(undo.actions.size(), 1u);
    undo.undoLast();
    EXPECT_EQ(m.file().scripts.at("b.qlm").params, (std::map<std::string, double>{{"fast", 10}, {"slow", 70}}));
    EXPECT_EQ(pair.read().strategies[0].params, (std::map<std::string, double>{{"fast", 15}}));
    ASSERT_EQ(undo.actions.size(), 1u);  // the redo
    undo.undoLast();
    EXPECT_EQ(m.file().scripts.at("b.qlm").params, (std::map<std::string, double>{{"slow", 10}}));

    m.params().forgetParams({"slow", "nothing"}, b);
    EXPECT_EQ(m.file().scripts.count("b.qlm"), 0u);  // the empty entry goes

    // A run's values back into the project: a value equal to the declared default is removed.
    m.params().setParam("fast", 35, b);
    core::ScriptCheck check;
    check.params = std::vector<core::ParamInfo>{};
    core::ParamInfo fast;
    fast.name = "fast";
    fast.defaultValue = 10;
    fast.lo = 5;
    fast.hi = 50;
    fast.step = 5;
    check.params->push_back(fast);
    RunRecipe recipe({}, std::map<std::string, double>{{"fast", 10}}, core::RunSettings{}, check.params,
                     m.params().savedParams(b));
    ASSERT_EQ(recipe.changedParams().size(), 1u);
    m.params().useRunParams(recipe, *check.params, b);
    EXPECT_EQ(m.file().scripts.count("b.qlm"), 0u);

    // A run's script back into another script: the file, the notice and its undo.
    const std::string before = core::readFile(b.url);
    m.params().useRunScript("language 1\n// the run's text\n", b);
    EXPECT_EQ(core::readFile(b.url), "language 1\n// the run's text\n");
    ASSERT_TRUE(m.undo().undoNotice());
    EXPECT_EQ(m.undo().undoNotice()->message, "Put the run\u2019s script in b.");
    EXPECT_EQ(m.undo().undoNotice()->action, "Use Run\u2019s Script");
    const QUuid first = m.undo().undoNotice()->id;
    undo.undoLast();
    EXPECT_EQ(core::readFile(b.url), before);
    EXPECT_NE(m.undo().undoNotice()->id, first);

    // A refused run setting changes nothing.
    EXPECT_THROW(m.params().setRunSetting(RunSettingsField::initialCash, core::Decimal::fromInt(0)), RunSettingsError);
    m.params().setRunSetting(RunSettingsField::slippage, core::Decimal::fromInt(5));
    EXPECT_EQ(Project::load(f.root).file.run.slippage, core::Ppm{500});
}

// The undo of a run's script put into a script goes to that script where it is now: renamed since,
// its earlier text goes back under the new name and the old file never comes back; moved to the
// Trash and its name taken by another script, the other script is left as it is and the undo says
// why; put back from the Trash, it takes its earlier text again.
TEST_F(ModelState, UndoOfARunsScriptFollowsTheScript) {
    Folder f;
    const std::string own = "language 1\n// d's own text\n";
    core::writeFileAtomically(f.root / "d.qlm", own);
    UndoStack undo;
    ProjectModel& m = modelWithTrash(f, undo);
    const std::string runText = "language 1\n// the run's text\n";

    m.params().useRunScript(runText, script(m, "b"));
    const auto undoInB = undo.takeLast();
    m.scriptActions().renameScript(script(m, "b"), "beta");
    undoInB();
    EXPECT_FALSE(fs::exists(f.root / "b.qlm")) << "the renamed script came back under its old name";
    EXPECT_EQ(core::readFile(f.root / "beta.qlm"), twoParams);

    m.params().useRunScript(runText, script(m, "c"));
    const auto undoInC = undo.takeLast();
    m.scriptActions().trashScript(script(m, "c"));
    undo.actions.clear();
    m.scriptActions().renameScript(script(m, "d"), "c");
    undoInC();
    EXPECT_EQ(core::readFile(f.root / "c.qlm"), own) << "the script that took the name was written over";
    ASSERT_TRUE(m.undo().undoNotice());
    EXPECT_EQ(m.undo().undoNotice()->message, "\u201cc\u201d is no longer in the project, so its earlier text wasn\u2019t put back.");

    m.params().useRunScript(runText, script(m, "e"));
    const auto undoInE = undo.takeLast();
    m.scriptActions().trashScript(script(m, "e"));
    undo.takeLast()();  // puts it back from the Trash
    ASSERT_TRUE(fs::exists(f.root / "e.qlm"));
    undoInE();
    EXPECT_EQ(core::readFile(f.root / "e.qlm"), twoParams);
}

// Each script moved to the Trash is away under a mark of its own: the undo of a run's script put
// into one still in the Trash stays that script's when another script comes back from the Trash,
// and never writes into the one that came back.
TEST_F(ModelState, UndoOfARunsScriptStaysWithItsScriptWhileAnotherComesBackFromTheTrash) {
    Folder f;
    const std::string own = "language 1\n// f's own text\n";
    core::writeFileAtomically(f.root / "f.qlm", own);
    UndoStack undo;
    ProjectModel& m = modelWithTrash(f, undo);

    m.params().useRunScript("language 1\n// the run's text\n", script(m, "g"));
    const auto undoInG = undo.takeLast();
    m.scriptActions().trashScript(script(m, "f"));
    const auto putBackF = undo.takeLast();
    m.scriptActions().trashScript(script(m, "g"));
    undo.actions.clear();
    putBackF();
    ASSERT_EQ(core::readFile(f.root / "f.qlm"), own);
    ASSERT_FALSE(fs::exists(f.root / "g.qlm"));
    undoInG();
    EXPECT_EQ(core::readFile(f.root / "f.qlm"), own) << "the script put back took the undo of another";
    EXPECT_FALSE(fs::exists(f.root / "g.qlm"));
    ASSERT_TRUE(m.undo().undoNotice());
    EXPECT_EQ(m.undo().undoNotice()->message, "\u201cg\u201d is no longer in the project, so its earlier text wasn\u2019t put back.");
}

// A portfolio put back from the Trash runs its strategies' scripts as they are named now: one
// renamed while the portfolio was away is run under its new name, not looked for under the old.
TEST_F(ModelState, APortfolioPutBackFollowsItsScriptsRenamedMeanwhile) {
    Folder f;
    fs::create_directories(f.root / "legs");
    core::writeFileAtomically(f.root / "legs" / "x.qlm", twoParams);
    PortfolioFile pair{"pair.qlmp", f.root / "pair.qlmp"};
    core::PortfolioSpec spec;
    spec.strategies.push_back(core::PortfolioSpec::Strategy{"b.qlm", {{"fast", 15}}, 400'000, std::nullopt});
    spec.strategies.push_back(core::PortfolioSpec::Strategy{"legs/x.qlm", {}, 300'000, std::nullopt});
    spec.strategies.push_back(core::PortfolioSpec::Strategy{"c.qlm", {}, 300'000, std::nullopt});
    pair.write(spec);
    ProjectModel& m = model(f);
    UndoStack undo;
    undo.attach(m);
    const auto toTrash = trashInto(f.dir / "trash");

    m.portfolioActions().trashPortfolio(pair, toTrash);
    m.scriptActions().renameScript(script(m, "b"), "beta");
    m.scriptActions().renameScript(script(m, "x"), "y");
    undo.undoLast();
    ASSERT_TRUE(fs::exists(pair.url));
    const auto scripts = [](const core::PortfolioSpec& s) {
        std::vector<std::string> out;
        for (const auto& strategy : s.strategies) out.push_back(strategy.script);
        return out;
    };
    const std::vector<std::string> expected{"beta.qlm", "legs/y.qlm", "c.qlm"};
    EXPECT_EQ(scripts(pair.read()), expected);
    EXPECT_EQ(scripts(m.portfolioSpecs().at("pair.qlmp")), expected);
    // Nothing else of the portfolio changes.
    core::PortfolioSpec followed = spec;
    for (size_t i = 0; i < followed.strategies.size(); ++i) followed.strategies[i].script = expected[i];
    EXPECT_EQ(pair.read(), followed);
    ASSERT_TRUE(m.selectedPortfolio());
    EXPECT_TRUE(m.portfolioActions().problems(*m.selectedPortfolio()).empty())
        << m.portfolioActions().problems(*m.selectedPortfolio()).front();
}

// The undo of a parameter's rename puts its saved value back in the script where it is now:
// renamed since, under the new name, never in an entry of the old path that a script taking that
// name would inherit.
TEST_F(ModelState, UndoOfAParameterRenameFollowsTheScript) {
    Folder f;
    ProjectModel& m = model(f);
    UndoStack undo;
    undo.attach(m);
    m.previews().previewDelay = 10h;  // scheduled, never started here
    m.params().setParam("fast", 10, script(m, "b"));
    m.params().renameParam("fast", "quick", script(m, "b"), m.undo().registrar);
    ASSERT_EQ(undo.actions.size(), 1u);
    m.scriptActions().renameScript(script(m, "b"), "beta");
    ASSERT_EQ(m.file().scripts.at("beta.qlm").params, (std::map<std::string, double>{{"quick", 10}}));
    undo.undoLast();
    EXPECT_EQ(m.file().scripts.count("b.qlm"), 0u) << "the settings went back to the old path";
    ASSERT_EQ(m.file().scripts.count("beta.qlm"), 1u);
    EXPECT_EQ(m.file().scripts.at("beta.qlm").params, (std::map<std::string, double>{{"fast", 10}}));
    // Its redo renames the parameter of the renamed script again.
    ASSERT_EQ(undo.actions.size(), 1u);
    undo.undoLast();
    EXPECT_EQ(m.file().scripts.at("beta.qlm").params, (std::map<std::string, double>{{"quick", 10}}));
    EXPECT_EQ(m.file().scripts.count("b.qlm"), 0u);
}

TEST(ParamTries, KeepsRunsThatDifferInThisParameterAlone) {
    auto digest = [](const char* name, std::map<std::string, double> params, std::optional<double> sharpe = 1.0) {
        RunDigest d;
        d.url = fs::path("/runs") / name;
        d.manifest.dataFingerprint = "fp";
        d.manifest.scriptHash = "h";
        d.params = std::move(params);
        d.metrics = core::Metrics{};
        d.metrics->sharpe = sharpe;
        return d;
    };
    std::vector<RunDigest> runs{digest("r5", {{"fast", 10}, {"slow", 50}}, 2.0), digest("r4", {{"fast", 20}, {"slow", 50}}),
                                digest("r3", {{"fast", 10}, {"slow", 50}}, 0.5), digest("r2", {{"fast", 30}, {"slow", 60}}),
                                digest("r1", {{"slow", 50}})};
    RunDigest otherData = digest("r0", {{"fast", 40}, {"slow", 50}});
    otherData.manifest.dataFingerprint = "other";
    runs.push_back(otherData);
    RunDigest portfolio = digest("p", {{"fast", 50}, {"slow", 50}});
    portfolio.portfolio = RunDigest::Shape{};
    runs.push_back(portfolio);
    ParamTries t("fast", runs, {{"fast", 15}, {"slow", 50}});
    ASSERT_EQ(t.tries.size(), 2u);
    EXPECT_EQ(t.tries[0].value, 10);
    EXPECT_EQ(t.tries[0].run, "r5");  // the newest run stands for its value
    EXPECT_EQ(t.tries[0].sharpe, 2.0);
    EXPECT_EQ(t.tries[1].value, 20);
    EXPECT_EQ(t.others, 3);  // r2 (slow differs), r1 (no fast), r0 (other data)
    EXPECT_TRUE(ParamTries("fast", {}, {}).tries.empty());
    EXPECT_EQ(ParamTries("fast", {}, {}).others, 0);
}

TEST_F(ModelState, SearchSubjectsPlansAndWalkForwardBlockers) {
    Folder f;
    PortfolioFile pair{"pair.qlmp", f.root / "pair.qlmp"};
    core::PortfolioSpec spec;
    spec.strategies.push_back(core::PortfolioSpec::Strategy{"b.qlm", {}, 500'000, std::string("Trend")});
    spec.strategies.push_back(core::PortfolioSpec::Strategy{"c.qlm", {}, 500'000, std::nullopt});
    pair.write(spec);
    ProjectModel& m = model(f);
    EXPECT_EQ(m.studies().searchSubject(), SearchSubject::script(script(m, "a")));
    EXPECT_FALSE(m.studies().searchPlan());
    EXPECT_TRUE(m.studies().searchedSettings().empty());

    // Checks with parameters, as the engine would give them.
    core::ScriptCheck check;
    core::ParamInfo fast;
    fast.name = "fast";
    fast.defaultValue = 10;
    fast.lo = 5;
    fast.hi = 50;
    fast.step = 5;
    fast.whole = std::vector<int64_t>{5, 50};
    check.params = std::vector<core::ParamInfo>{fast};
    check.settingParams = std::vector<core::SettingParam>{{"fast", "max positions fast"}};
    m.scriptChecks().setCheck("a.qlm", check);
    m.scriptChecks().setCheck("b.qlm", check);
    ASSERT_TRUE(m.studies().searchPlan());
    EXPECT_EQ(m.studies().searchedSettings(), (std::vector<std::string>{"fast"}));
    // A later check with errors and no parameters keeps the earlier parameters for the plan.
    core::ScriptCheck broken;
    broken.diagnostics.push_back(core::Diagnostic{});
    broken.diagnostics.back().severity = core::Severity::error;
    m.scriptChecks().setCheck("a.qlm", broken);
    EXPECT_TRUE(m.studies().searchPlan());
    EXPECT_EQ(m.studies().subjectProblem(*m.studies().searchSubject()), "Fix the script first.");
    m.scriptChecks().setCheck("a.qlm", check);

    // A portfolio wins over a script; its second strategy's script has no check yet: no plan.
    m.setSelection(SidebarItem::portfolio("pair.qlmp"));
    ASSERT_EQ(m.studies().searchSubject(), SearchSubject::portfolio(pair));
    EXPECT_FALSE(m.studies().searchPlan());
    m.scriptChecks().setCheck("c.qlm", check);
    ASSERT_TRUE(m.studies().searchPlan());
    EXPECT_EQ(m.studies().paramLabel("0.fast"), "Trend \u00b7 fast");
    EXPECT_EQ(m.studies().paramLabel("1.fast"), "c \u00b7 fast");
    EXPECT_EQ(m.studies().paramLabel("9.fast"), "9.fast");
    EXPECT_EQ(m.studies().paramLabel("fast"), "fast");
    const StudyInput input = m.studies().studyInput(*m.studies().searchSubject());
    ASSERT_TRUE(input.portfolio);
    EXPECT_FALSE(input.source);
    EXPECT_EQ(input.portfolio->strategies[1].name, "c");  // the script's name stands in
    fs::remove(f.root / "c.qlm");
    m.refresh().refresh({ProjectArea::files}, {});
    try {
        m.studies().studyInput(*m.studies().searchSubject());
        ADD_FAILURE() << "read a missing script";
    } catch (const ProjectError& e) {
        EXPECT_STREQ(e.what(), "c.qlm can\u2019t be read.");
    }

    // The walk-forward's windows against the open data's trading days.
    m.setSelection(SidebarItem::script("a.qlm"));
    core::OpenInfo data;
    data.firstDate = core::Day{2020, 1, 1};
    data.firstTradableDate = core::Day{2020, 1, 2};
    data.lastDate = core::Day{2024, 12, 31};
    auto blockerFor = [&](int64_t days, int64_t in, int64_t out) {
        data.tradableDates = days;
        m.projectData().setOpenData(data);
        m.studies().setWalkForwardSetup(WalkForwardSetup{WalkForwardScheme::rolling, in, out},
                                        *m.studies().searchSubject());
        return m.studies().walkForwardBlocker(m.studies().searchPlan()).value_or("");
    };
    EXPECT_EQ(blockerFor(775, 756, 252), "The data has 775 trading days; these windows need at least 776.");
    EXPECT_EQ(blockerFor(776, 756, 252), "");
    EXPECT_EQ(blockerFor(2000, 10, 300), "Each window needs at least 20 trading days.");
    EXPECT_EQ(WalkForwardSetup{}.folds(1279).count, 2);
    EXPECT_EQ(WalkForwardSetup{}.folds(1280).count, 3);
    EXPECT_EQ(m.studies().runTradingDays(), (ProjectStudies::TradingDays{2000, true}));
    // A run period inside the data makes the count an estimate from calendar days.
    ProjectFile copy = m.file();
    copy.run.start = core::Day{2023, 1, 1};
    copy.run.end = core::Day{2023, 12, 31};
    Project{f.root, copy}.save();
    m.contents().setFile(copy);
    EXPECT_EQ(m.studies().runTradingDays(), (ProjectStudies::TradingDays{252, false}));
}

TEST_F(ModelState, AReadingBegunBeforeTheFolderWasForgottenNeverFillsTheCache) {
    Folder f;
    const std::string name = "20240101-000000-alpha-0001";
    test::writeFolder(f.root / "runs" / name, test::runFolderFiles());
    ProjectModel& m = model(f);
    const auto run = m.runEntry(name);
    ASSERT_TRUE(run);

    // A check writes into the run while it is being read: the reading still answers, but the
    // window reads the folder again rather than keep what was read before the change.
    auto early = m.runFolder(*run);
    m.forgetRunFolder(name);
    await(early);
    ASSERT_TRUE(early.result());
    EXPECT_EQ(early.result()->url, run->url);
    EXPECT_FALSE(m.folders().loadedRunFolder(name));

    auto fresh = m.runFolder(*run);
    await(fresh);
    EXPECT_EQ(m.folders().loadedRunFolder(name), fresh.result());
    // Once kept, it is answered from the cache.
    auto again = m.runFolder(*run);
    ASSERT_TRUE(again.isFinished());
    EXPECT_EQ(again.result(), fresh.result());
}

TEST_F(ModelState, AChartStepCarriesTheSecurityAndItsDaysToTheRunSteppedTo) {
    Folder f;
    const std::vector<std::string> names = {"20240101-000000-alpha-0001", "20240102-000000-alpha-0001",
                                            "20240103-000000-alpha-0001"};
    for (const auto& n : names) test::writeFolder(f.root / "runs" / n, test::runFolderFiles());
    ProjectModel& m = model(f);
    std::vector<std::string> selected;
    QObject listening;
    QObject::connect(&m, &ProjectModel::changed, &listening, [&](const QString& member) {
        if (member == "selection" && m.selectedRun()) selected.push_back(m.selectedRun()->id());
    });
    auto chartOf = [&](const std::string& name) { return ChartModel::existing(m.runEntry(name)->url); };

    // Another tab: a plain step, at once, keeping the tab.
    m.setSelection(SidebarItem::run(names[1]));
    m.tabs().setRunTab(RunTab::trades);
    m.tabs().stepRun(true);
    EXPECT_EQ(*m.selection(), SidebarItem::run(names[2]));
    EXPECT_EQ(m.tabs().runTab(), RunTab::trades);
    EXPECT_FALSE(m.tabs().pendingRunStep());

    // The newest run's chart shows security 20 with days still to bring into view.
    auto newest = m.runFolder(*m.runEntry(names[2]));
    await(newest);
    const ChartModel::Days days{*core::Day::fromIso("2024-03-07"), *core::Day::fromIso("2024-03-08")};
    ChartModel::model(*newest.result())->carry(core::SecurityID{20}, std::nullopt, days);
    m.tabs().setRunTab(RunTab::chart);
    // A run whose folder was read before is stepped to at once; this one is read first.
    for (const auto& n : names) m.forgetRunFolder(n);
    m.tabs().stepRun(false);
    // Nothing is selected until the run stepped to has been read.
    EXPECT_EQ(*m.selection(), SidebarItem::run(names[2]));
    ASSERT_TRUE(m.tabs().pendingRunStep());
    EXPECT_EQ(m.tabs().pendingRunStep()->to.id(), names[1]);
    EXPECT_EQ(m.tabs().runStep(false)->id(), names[0]);  // a further step goes on from the pending one
    ASSERT_TRUE(spinUntil([&] { return !m.tabs().pendingRunStep(); }, 10000));
    EXPECT_EQ(*m.selection(), SidebarItem::run(names[1]));
    EXPECT_EQ(m.tabs().runTab(), RunTab::chart);
    ASSERT_TRUE(chartOf(names[1]));
    EXPECT_EQ(chartOf(names[1])->security(), core::SecurityID{20});
    EXPECT_EQ(chartOf(names[1])->keep(), days);

    // Choosing something else while the step loads: the step ends without selecting.
    for (const auto& n : names) m.forgetRunFolder(n);
    m.tabs().stepRun(true);
    m.setSelection(SidebarItem::history());
    ASSERT_TRUE(spinUntil([&] { return !m.tabs().pendingRunStep(); }, 10000));
    EXPECT_EQ(*m.selection(), SidebarItem::history());

    // Two quick steps end two runs older; the run between is never selected.
    m.setSelection(SidebarItem::run(names[2]));
    m.tabs().setRunTab(RunTab::chart);
    selected.clear();
    for (const auto& n : names) m.forgetRunFolder(n);
    m.tabs().stepRun(false);
    m.tabs().stepRun(false);
    ASSERT_TRUE(m.tabs().pendingRunStep());
    EXPECT_EQ(m.tabs().pendingRunStep()->to.id(), names[0]);
    EXPECT_EQ(m.tabs().pendingRunStep()->from, SidebarItem::run(names[2]));
    ASSERT_TRUE(spinUntil([&] { return !m.tabs().pendingRunStep(); }, 10000));
    spinUntil([] { return false; }, 100);  // the earlier step's reading ends too
    EXPECT_EQ(*m.selection(), SidebarItem::run(names[0]));
    EXPECT_EQ(m.tabs().runTab(), RunTab::chart);
    EXPECT_EQ(selected, std::vector<std::string>{names[0]});
    ASSERT_TRUE(chartOf(names[0]));
    EXPECT_EQ(chartOf(names[0])->security(), core::SecurityID{20});
}

TEST_F(ModelState, GoingBackToAChartReturnsToTheSecurityAndZoomLastShownThere) {
    Folder f;
    const std::string name = "20240105-000000-alpha-0001";
    test::writeFolder(f.root / "runs" / name, test::runFolderFiles());
    ProjectModel& m = model(f);
    auto read = m.runFolder(*m.runEntry(name));
    await(read);
    auto chart = ChartModel::model(*read.result());
    chart->carry(core::SecurityID{20}, std::nullopt, std::nullopt);

    m.setSelection(SidebarItem::run(name));
    m.tabs().setRunTab(RunTab::chart);
    ASSERT_TRUE(m.currentPlace());
    EXPECT_EQ(m.currentPlace()->chart, (ChartSpot{core::SecurityID{20}, std::nullopt, std::nullopt}));
    // The user zooms after the place was recorded, then looks elsewhere and comes back.
    chart->setZoom(DayWindow{0, 1});
    m.setSelection(SidebarItem::history());
    m.navigation().goBack();
    EXPECT_EQ(*m.selection(), SidebarItem::run(name));
    EXPECT_EQ(m.tabs().runTab(), RunTab::chart);
    EXPECT_EQ(m.navigation().returningChart(), (ChartSpot{core::SecurityID{20}, std::nullopt, ClosedSpan<int64_t>{0, 1}}));

    // On another tab a place carries no chart spot.
    m.tabs().setRunTab(RunTab::trades);
    EXPECT_FALSE(m.currentPlace()->chart);
}

TEST_F(ModelState, AChartStepToARunThatCantBeReadStillShowsItsChartTab) {
    Folder f;
    const std::string unreadable = f.run("20240101-000000-alpha-0001");  // a manifest and nothing else
    const std::string newer = "20240102-000000-alpha-0001";
    test::writeFolder(f.root / "runs" / newer, test::runFolderFiles());
    ProjectModel& m = model(f);
    auto read = m.runFolder(*m.runEntry(newer));
    await(read);
    ChartModel::model(*read.result())->carry(core::SecurityID{20}, std::nullopt, std::nullopt);
    m.setSelection(SidebarItem::run(newer));
    m.tabs().setRunTab(RunTab::chart);
    m.tabs().stepRun(false);
    ASSERT_TRUE(spinUntil([&] { return !m.tabs().pendingRunStep(); }, 10000));
    EXPECT_EQ(*m.selection(), SidebarItem::run(unreadable));
    EXPECT_EQ(m.tabs().runTab(), RunTab::chart);
    EXPECT_FALSE(ChartModel::existing(m.runEntry(unreadable)->url));  // nothing carried
}
