// A project window's layout on its own: the run tab and the editor it hides, the navigator's tabs
// and what they show, and stepping between the runs of one owner.
#include <gtest/gtest.h>

#include <QString>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/run/RunFolder.h"
#include "kit/Model/ProjectTabs.h"

using namespace qm::kit;

namespace {

// The owner is "a" whatever the folder is called, so even the run "b-1" used below differs from
// the listed ones by its id alone.
RunEntry listedRun(const std::string& folder) { return {"/p/runs/" + folder, std::nullopt, "a"}; }

// A window showing the script "a" with the runs a-3, a-2 and a-1 (newest first).
struct LaidOut {
    // The tabs read this member, the next one and scripts through references, which is why a test
    // can assign to them after construction and have the tabs see it. All three must be declared
    // before tabs.
    std::optional<SidebarItem> selection = SidebarItem::script("a.qlm");
    std::optional<SidebarItem> lastProjectSelection;
    std::vector<ScriptFile> scripts{{"a.qlm", "/p/a.qlm"}, {"b.qlm", "/p/b.qlm"}};
    std::vector<RunEntry> runs{listedRun("a-3"), listedRun("a-2"), listedRun("a-1")};
    // Copied from runs, which therefore has to be declared earlier. The window starts on a-3, the
    // newest run, while the selected item is the script.
    std::optional<RunEntry> shownRun = runs.front();
    std::optional<SearchEntry> shownStudy;
    std::vector<QString> announced;
    std::vector<FirstSessionStep> steps;
    int placesNoted = 0;
    // asks() is called here while tabs itself is not built yet. That works because it only creates
    // lambdas holding this, and they touch the members above.
    ProjectTabs tabs{ProjectTabs::Reads{selection, lastProjectSelection, scripts}, asks()};

    LaidOut() {
        QObject::connect(&tabs, &ProjectTabs::changed, [this](const QString& member) { announced.push_back(member); });
    }

    ProjectTabs::Asks asks() {
        ProjectTabs::Asks a;
        // Works out shownRun again from the new item: a run shows itself when listed, anything
        // else shows no run. Without this a second step would start from the old run and never get
        // past a-2.
        a.setSelection = [this](std::optional<SidebarItem> item) {
            selection = std::move(item);
            shownRun.reset();
            if (selection && selection->kind == SidebarItem::Case::run)
                for (const auto& r : runs)
                    if (r.id() == selection->payload) shownRun = r;
        };
        a.selectedRun = [this] { return shownRun; };
        a.selectedSearch = [this] { return shownStudy; };
        a.ownerRuns = [this] { return runs; };
        // Only a step on the Chart tab may ask for a run's folder. A call from any test here is
        // recorded as a failure, and the empty future is there just to satisfy the return type.
        a.runFolder = [](const RunEntry& run) {
            ADD_FAILURE() << "read " << run.id() << " for a step off the Chart tab";
            return QFuture<std::shared_ptr<const qm::core::RunFolder>>();
        };
        a.notePlace = [this] { ++placesNoted; };
        a.firstSessionStep = [this](FirstSessionStep step) { steps.push_back(step); };
        return a;
    }
};

}  // namespace

TEST(ProjectTabs, TabsThatFillTheViewHideTheEditorUntilAnotherTabShows) {
    struct Case {
        const char* name;
        std::function<void(ProjectTabs&)> act;
        // The second flag tells who hid the editor. It is true while a tab did, and only then does
        // leaving for a smaller tab bring the editor back.
        bool editorHidden, hiddenByTab;
        RunTab tab;
    };
    // Timeline, Chart and Trades fill the view; Returns and Overview do not. In the last case
    // Timeline hides the editor and sets both flags, showing it by hand ends the tab's claim, and
    // hiding it again is now the user's doing. Moving to Overview therefore leaves it hidden, with
    // the second flag false.
    const std::vector<Case> cases{
        {"a full-view tab hides the editor", [](ProjectTabs& t) { t.setRunTab(RunTab::timeline); }, true, true,
         RunTab::timeline},
        {"another tab brings it back",
         [](ProjectTabs& t) {
             t.setRunTab(RunTab::chart);
             t.setRunTab(RunTab::returns);
         },
         false, false, RunTab::returns},
        {"from one full-view tab to another it stays hidden by the tab",
         [](ProjectTabs& t) {
             t.setRunTab(RunTab::trades);
             t.setRunTab(RunTab::chart);
         },
         true, true, RunTab::chart},
        {"an editor the user hid stays hidden",
         [](ProjectTabs& t) {
             // Hidden by hand first, so Timeline finds nothing to hide and must not take the
             // credit. Otherwise Overview would show an editor that the user had put away.
             t.setEditorHidden(true);
             t.setRunTab(RunTab::timeline);
             t.setRunTab(RunTab::overview);
         },
         true, false, RunTab::overview},
        {"the user showing the editor on a full-view tab takes it from the tab",
         [](ProjectTabs& t) {
             t.setRunTab(RunTab::timeline);
             t.setEditorHidden(false);
             t.setEditorHidden(true);
             t.setRunTab(RunTab::overview);
         },
         true, false, RunTab::overview},
    };
    for (const auto& c : cases) {
        LaidOut window;
        c.act(window.tabs);
        EXPECT_EQ(window.tabs.editorHidden(), c.editorHidden) << c.name;
        EXPECT_EQ(window.tabs.editorHiddenByTab(), c.hiddenByTab) << c.name;
        EXPECT_EQ(window.tabs.runTab(), c.tab) << c.name;
    }
}

TEST(ProjectTabs, AnewRunTabIsAnnouncedAndRecordedAsAPlace) {
    LaidOut window;
    // A new window starts on Overview, so this call changes nothing and must leave no trace in the
    // signals or the places.
    window.tabs.setRunTab(RunTab::overview);  // the tab already shown
    EXPECT_TRUE(window.announced.empty());
    EXPECT_EQ(window.placesNoted, 0);

    window.tabs.setRunTab(RunTab::trades);
    // The whole list is compared, so the order counts too: the tab is announced first, then the
    // two editor flags that follow from it.
    EXPECT_EQ(window.announced, (std::vector<QString>{"runTab", "editorHidden", "editorHiddenByTab"}));
    EXPECT_EQ(window.placesNoted, 1);
    EXPECT_EQ(window.steps, std::vector<FirstSessionStep>{FirstSessionStep::trade});

    // Emptied so that the next comparison sees the second change alone. The count of places is not
    // reset and goes on to 2.
    window.announced.clear();
    window.tabs.setRunTab(RunTab::overview);
    EXPECT_EQ(window.announced, (std::vector<QString>{"runTab", "editorHidden", "editorHiddenByTab"}));
    EXPECT_EQ(window.placesNoted, 2);
    EXPECT_EQ(window.steps.size(), 1u);  // only the Trades tab is a step of the first session
}

TEST(ProjectTabs, EachNavigatorTabShowsWhatItShows) {
    using O = std::optional<SidebarItem>;
    struct Case {
        const char* name;
        O selected, lastChosen;
        bool hasScripts;
        NavigatorTab tab;
        O shown;
    };
    const O history = SidebarItem::history(), data = SidebarItem::data(), run = SidebarItem::run("a-2");
    // The history and data pages are not items of the project, so the Project tab replaces them:
    // with the item chosen last, else with the first script, else with nothing. A run is an item
    // of the project and stays, even though b.qlm was chosen last. Runs and Data select their own
    // page, and Issues touches nothing.
    const std::vector<Case> cases{
        {"the Project tab puts back the item chosen last", history, SidebarItem::script("b.qlm"), true,
         NavigatorTab::project, SidebarItem::script("b.qlm")},
        {"else the first script", data, std::nullopt, true, NavigatorTab::project, SidebarItem::script("a.qlm")},
        {"else nothing", history, std::nullopt, false, NavigatorTab::project, std::nullopt},
        {"an item of the project stays", run, SidebarItem::script("b.qlm"), true, NavigatorTab::project, run},
        {"the Runs tab shows its page", run, std::nullopt, true, NavigatorTab::runs, history},
        {"the Data tab shows its page", run, std::nullopt, true, NavigatorTab::data, data},
        {"the Issues tab leaves the selection", run, std::nullopt, true, NavigatorTab::issues, run},
    };
    for (const auto& c : cases) {
        LaidOut window;
        // Assigned directly, not through the callback, so each case starts from exactly this state
        // with nothing worked out from it.
        window.selection = c.selected;
        window.lastProjectSelection = c.lastChosen;
        if (!c.hasScripts) window.scripts.clear();
        window.tabs.showNavigator(c.tab);
        EXPECT_EQ(window.selection, c.shown) << c.name;
        EXPECT_EQ(window.tabs.navigator(), c.tab) << c.name;
    }
}

TEST(ProjectTabs, StepsGoBetweenTheOwnersRunsInTheirOrder) {
    using O = std::optional<std::string>;
    struct Case {
        const char* name;
        std::optional<RunEntry> shown;
        bool studyShown;
        O newer, older;
    };
    // The list is newest first, so newer means one place towards the front: from a-2 at index 1,
    // newer is a-3 at index 0 and older is a-1 at index 2. The ends do not wrap around. A run
    // outside the list behaves as if it stood in front of the newest, so its only step is back to
    // a-3.
    const std::vector<Case> cases{
        {"the newest", listedRun("a-3"), false, std::nullopt, "a-2"},
        {"one between", listedRun("a-2"), false, "a-3", "a-1"},
        {"the oldest", listedRun("a-1"), false, "a-2", std::nullopt},
        {"a run not among them steps back to the newest", listedRun("b-1"), false, std::nullopt, "a-3"},
        {"no run shown", std::nullopt, false, std::nullopt, std::nullopt},
        {"a study shown", listedRun("a-2"), true, std::nullopt, std::nullopt},
    };
    const auto folder = [](const std::optional<RunEntry>& r) { return r ? O(r->id()) : std::nullopt; };
    for (const auto& c : cases) {
        LaidOut window;
        window.shownRun = c.shown;
        // The run stays set beside the study, so it is the study that rules out both steps.
        if (c.studyShown) window.shownStudy = SearchEntry{"/p/searches/a-S", std::nullopt, "a"};
        // Asking for a step must not take it: the second call still starts from the run of the
        // case, which is why a-2 can give a-3 here and a-1 below.
        EXPECT_EQ(folder(window.tabs.runStep(true)), c.newer) << c.name;
        EXPECT_EQ(folder(window.tabs.runStep(false)), c.older) << c.name;
    }
}

TEST(ProjectTabs, AStepOffTheChartSelectsTheRunOnTheSameTab) {
    LaidOut window;
    // Returns is not the Chart tab, so each step is done at once, without reading a run folder,
    // and leaves no pending step behind.
    window.tabs.setRunTab(RunTab::returns);
    // The script is still selected here, so the step starts from the run shown, a-3, and not from
    // the selected item.
    window.tabs.stepRun(false);
    EXPECT_EQ(window.selection, SidebarItem::run("a-2"));
    EXPECT_EQ(window.tabs.runTab(), RunTab::returns);
    EXPECT_FALSE(window.tabs.pendingRunStep().has_value());

    window.tabs.stepRun(false);
    EXPECT_EQ(window.selection, SidebarItem::run("a-1"));
    window.tabs.stepRun(false);  // the oldest: nowhere to go
    EXPECT_EQ(window.selection, SidebarItem::run("a-1"));
    window.tabs.stepRun(true);
    EXPECT_EQ(window.selection, SidebarItem::run("a-2"));
}
