// What a project window compares a run with, on its own: the chosen comparison, the baseline and
// the run before it; the baselines kept in the run library's file; the Runs view opened on a run
// and the one before it; and the days picked on a run's Timeline, as they are announced.
#include <gtest/gtest.h>

#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "kit/History/RunsViewState.h"
#include "kit/Model/ProjectComparisons.h"
#include "kit/Model/ProjectFolders.h"
#include "kit/Run/PreviewState.h"
#include "support/ScratchDir.h"

using namespace qm::kit;

namespace comparisonstest {
namespace {

RunEntry runIn(const std::string& folder, const std::string& owner) { return {"/p/runs/" + folder, std::nullopt, owner}; }

std::optional<std::string> folderOf(const std::optional<RunEntry>& r) { return r ? std::optional(r->id()) : std::nullopt; }

// Runs of "a" and "b", newest first, with the run library's marks in a scratch project folder;
// what the comparisons ask of the window is recorded.
struct Compared {
    qm::test::ScratchDir dir{"comparisons"};
    std::vector<RunEntry> runs{runIn("a-3", "a"), runIn("b-1", "b"), runIn("a-2", "a"), runIn("a-1", "a")};
    std::vector<SearchEntry> searches;
    PreviewState previews;
    ProjectFolders folders{ProjectFolders::Reads{runs, searches, previews}};
    RunsViewState runsView{dir.path()};
    InspectorTab inspectorTab = InspectorTab::settings;
    std::optional<RunEntry> selected;
    std::vector<std::set<std::string>> chosen;
    std::vector<std::optional<SidebarItem>> selections;
    std::vector<InspectorTab> tabsAsked;
    QStringList announced;
    ProjectComparisons comparisons{ProjectComparisons::Reads{runs, folders, runsView, inspectorTab}, asks()};

    Compared() {
        QObject::connect(&comparisons, &ProjectComparisons::changed, [this](const QString& member) { announced << member; });
    }

    ProjectComparisons::Asks asks() {
        ProjectComparisons::Asks a;
        a.selectedRun = [this] { return selected; };
        a.chooseRuns = [this](std::set<std::string> runs) { chosen.push_back(std::move(runs)); };
        a.setSelection = [this](std::optional<SidebarItem> item) { selections.push_back(std::move(item)); };
        a.setInspectorTab = [this](InspectorTab tab) {
            tabsAsked.push_back(tab);
            inspectorTab = tab;
        };
        return a;
    }
};

}  // namespace

TEST(ProjectComparisons, ComparesWithTheChoiceElseTheBaselineElseThePreviousRun) {
    struct Case {
        const char* name;
        std::optional<std::string> baseline;  // of "a"
        std::optional<CompareChoice> choice;  // of the compared run
        std::string run;
        std::optional<std::string> compared;
        CompareChoice byDefault;
    };
    const std::vector<Case> cases{
        {"no baseline: the run before it", std::nullopt, std::nullopt, "a-3", "a-2", CompareChoice::previous()},
        {"the script's first run has none before it", std::nullopt, std::nullopt, "a-1", std::nullopt,
         CompareChoice::previous()},
        {"the baseline", "a-1", std::nullopt, "a-3", "a-1", CompareChoice::baseline()},
        {"the baseline itself: the run before it", "a-3", std::nullopt, "a-3", "a-2", CompareChoice::previous()},
        {"another script's baseline is not this one's", "a-1", std::nullopt, "b-1", std::nullopt,
         CompareChoice::previous()},
        {"a baseline no longer listed", "a-0", std::nullopt, "a-3", "a-2", CompareChoice::previous()},
        {"chosen: nothing", "a-1", CompareChoice::none(), "a-3", std::nullopt, CompareChoice::baseline()},
        {"chosen: the previous run over the baseline", "a-1", CompareChoice::previous(), "a-3", "a-2",
         CompareChoice::baseline()},
        {"chosen: the baseline when there is none", std::nullopt, CompareChoice::baseline(), "a-3", std::nullopt,
         CompareChoice::previous()},
        {"chosen: a run of another script", std::nullopt, CompareChoice::run("b-1"), "a-3", "b-1",
         CompareChoice::previous()},
        {"chosen: the run itself", std::nullopt, CompareChoice::run("a-3"), "a-3", std::nullopt, CompareChoice::previous()},
        {"chosen: a run no longer listed", std::nullopt, CompareChoice::run("a-9"), "a-3", std::nullopt,
         CompareChoice::previous()},
    };
    for (const auto& c : cases) {
        Compared p;
        if (c.baseline) p.runsView.mark([&](RunLibrary& l) { l.setBaseline(c.baseline, "a"); });
        if (c.choice) p.comparisons.setCompareChoices({{c.run, *c.choice}});
        const RunEntry run = *p.folders.runEntry(c.run);
        EXPECT_EQ(folderOf(p.comparisons.comparedRun(run)), c.compared) << c.name;
        EXPECT_EQ(p.comparisons.defaultCompareChoice(run), c.byDefault) << c.name;
    }
}

TEST(ProjectComparisons, ABaselineIsKeptInTheRunLibraryAndCleared) {
    Compared p;
    p.comparisons.setBaseline(p.runs[2], "a");
    EXPECT_EQ(folderOf(p.comparisons.baseline("a")), "a-2");
    EXPECT_FALSE(p.comparisons.baseline("b"));
    // Another window of the project reads it from the file.
    RunsViewState other(p.dir.path());
    other.reload();
    EXPECT_EQ(other.library().baselines.at("a"), "a-2");

    p.comparisons.setBaseline(std::nullopt, "a");
    EXPECT_FALSE(p.comparisons.baseline("a"));
    other.reload();
    EXPECT_EQ(other.library().baselines.count("a"), 0u);
}

TEST(ProjectComparisons, ComparingWithThePreviousRunOpensTheRunsViewOnBoth) {
    Compared p;
    p.comparisons.compareWithPrevious(p.runs[0]);
    ASSERT_EQ(p.chosen.size(), 1u);
    EXPECT_EQ(p.chosen[0], (std::set<std::string>{"a-3", "a-2"}));
    ASSERT_EQ(p.selections.size(), 1u);
    EXPECT_EQ(p.selections[0], SidebarItem::history());

    // The script's first run has none before it: nothing changes.
    p.comparisons.compareWithPrevious(p.runs[3]);
    EXPECT_EQ(p.chosen.size(), 1u);
    EXPECT_EQ(p.selections.size(), 1u);
}

TEST(ProjectComparisons, EveryDayPickedIsCountedAndOpensTheHoldings) {
    Compared p;
    EXPECT_FALSE(p.comparisons.timelineDay());  // no run selected
    p.comparisons.pickDay(12, "a-3");
    EXPECT_EQ(p.announced, (QStringList{"timelines", "dayPicks"}));
    EXPECT_EQ(p.tabsAsked, (std::vector<InspectorTab>{InspectorTab::holdings}));
    EXPECT_EQ(p.comparisons.timelines().at("a-3").day, 12);
    EXPECT_EQ(p.comparisons.dayPicks(), 1);

    // The same day again is a pick too; the Holdings inspector is open already.
    p.comparisons.pickDay(12, "a-3");
    EXPECT_EQ(p.comparisons.dayPicks(), 2);
    EXPECT_EQ(p.tabsAsked.size(), 1u);

    // The selected run's day and range, none for a run with neither.
    p.selected = p.runs[0];
    EXPECT_EQ(p.comparisons.timelineDay(), 12);
    EXPECT_FALSE(p.comparisons.inspectionRange());
    auto spans = p.comparisons.timelines();
    spans["a-3"].range = ClosedSpan<int64_t>{3, 9};
    p.comparisons.setTimelines(spans);
    EXPECT_EQ(p.comparisons.inspectionRange(), (ClosedSpan<int64_t>{3, 9}));
    p.selected = p.runs[2];
    EXPECT_FALSE(p.comparisons.timelineDay());
    EXPECT_FALSE(p.comparisons.inspectionRange());
}

}  // namespace comparisonstest
