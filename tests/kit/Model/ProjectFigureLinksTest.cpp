// The ways from a figure of a run to its Chart and Timeline tabs, on their own: what a range of
// days inspected on the Timeline leaves in the run's span and the inspector, and that a run whose
// folder cannot be read leaves the window as it was.
#include <gtest/gtest.h>

#include <QFuture>
#include <QPromise>
#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "kit/History/RunsViewState.h"
#include "kit/Model/ProjectComparisons.h"
#include "kit/Model/ProjectFigureLinks.h"
#include "kit/Model/ProjectFolders.h"
#include "kit/Run/PreviewState.h"
#include "support/ScratchDir.h"
#include "support/SpinUntil.h"

using namespace qm::kit;

namespace figurelinkstest {
namespace {

RunEntry runAt(const std::string& folder, const std::string& owner, int hour) {
    return {"/p/runs/" + folder, TimePoint{} + std::chrono::hours(hour), owner};
}

// Runs of "a" and "b" whose folders cannot be read, the window's inspector, and what the links ask
// of the window, recorded.
struct Linked {
    qm::test::ScratchDir dir{"figure-links"};
    std::vector<RunEntry> runs{runAt("a-2", "a", 5), runAt("b-1", "b", 9), runAt("a-1", "a", 1)};
    std::vector<SearchEntry> searches;
    PreviewState previews;
    ProjectFolders folders{ProjectFolders::Reads{runs, searches, previews}};
    RunsViewState runsView{dir.path()};
    InspectorTab inspectorTab = InspectorTab::settings;
    bool showsInspector = false;
    std::optional<SidebarItem> selection;
    std::vector<RunTab> tabs;
    std::vector<NavigatorTab> navigators;
    int foldersAsked = 0;
    ProjectComparisons comparisons{ProjectComparisons::Reads{runs, folders, runsView, inspectorTab}, comparisonAsks()};
    ProjectFigureLinks links{ProjectFigureLinks::Reads{runs, comparisons, inspectorTab, showsInspector}, linkAsks()};

    std::optional<RunEntry> selectedRun() const {
        if (!selection || selection->kind != SidebarItem::Case::run) return std::nullopt;
        return folders.runEntry(selection->payload);
    }

    ProjectComparisons::Asks comparisonAsks() {
        ProjectComparisons::Asks a;
        a.selectedRun = [this] { return selectedRun(); };
        a.chooseRuns = [](std::set<std::string>) {};
        a.setSelection = [this](std::optional<SidebarItem> item) { selection = std::move(item); };
        a.setInspectorTab = [this](InspectorTab tab) { inspectorTab = tab; };
        return a;
    }

    ProjectFigureLinks::Asks linkAsks() {
        ProjectFigureLinks::Asks a;
        a.runFolder = [this](const RunEntry&) {
            ++foldersAsked;
            QPromise<std::shared_ptr<const qm::core::RunFolder>> promise;
            promise.start();
            promise.setException(std::make_exception_ptr(std::runtime_error("unreadable")));
            promise.finish();
            return promise.future();
        };
        a.runEntry = [this](const std::string& name) { return folders.runEntry(name); };
        a.selectedRun = [this] { return selectedRun(); };
        a.setSelection = [this](std::optional<SidebarItem> item) { selection = std::move(item); };
        a.setRunTab = [this](RunTab tab) { tabs.push_back(tab); };
        a.showNavigator = [this](NavigatorTab tab) { navigators.push_back(tab); };
        a.setInspectorTab = [this](InspectorTab tab) { inspectorTab = tab; };
        a.setShowsInspector = [this](bool shows) { showsInspector = shows; };
        return a;
    }
};

}  // namespace

TEST(ProjectFigureLinks, AnInspectedRangeOpensTheTimelineWithTheRangeInspector) {
    struct Case {
        const char* name;
        std::optional<TimelineSpan> stored;
        ClosedSpan<int64_t> range;
        TimelineSpan left;
    };
    const TimelineSpan zoomed{ClosedSpan<int64_t>{10, 50}, ClosedSpan<int64_t>{1, 2}, 12};
    const std::vector<Case> cases{
        {"a run with no span", std::nullopt, {3, 8}, TimelineSpan{std::nullopt, ClosedSpan<int64_t>{3, 8}, std::nullopt}},
        {"the zoom holds the range", zoomed, {20, 50}, TimelineSpan{zoomed.zoom, ClosedSpan<int64_t>{20, 50}, 12}},
        {"the range passes the zoom", zoomed, {20, 51}, TimelineSpan{std::nullopt, ClosedSpan<int64_t>{20, 51}, 12}},
    };
    for (const auto& c : cases) {
        Linked l;
        if (c.stored) l.comparisons.setTimelines({{"a-2", *c.stored}, {"b-1", zoomed}});
        l.links.inspectOnTimeline(c.range, l.runs[0]);
        EXPECT_EQ(l.comparisons.timelines().at("a-2"), c.left) << c.name;
        if (c.stored) EXPECT_EQ(l.comparisons.timelines().at("b-1"), zoomed) << c.name;  // another run's stays
        EXPECT_EQ(l.tabs, (std::vector<RunTab>{RunTab::timeline})) << c.name;
        EXPECT_EQ(l.inspectorTab, InspectorTab::range) << c.name;
        EXPECT_TRUE(l.showsInspector) << c.name;
        EXPECT_FALSE(l.selection) << c.name;  // the caller shows the run
    }
}

TEST(ProjectFigureLinks, ARunThatCannotBeReadLeavesTheWindowAsItWas) {
    Linked l;
    l.selection = SidebarItem::run("a-1");
    l.links.showSecurityOfRun(l.runs[1], qm::core::SecurityID{7}, std::nullopt, qm::core::Day{}, qm::core::Day{});
    ASSERT_TRUE(qm::test::spinUntil([&] { return l.foldersAsked == 1; }, 5000));
    qm::test::spinUntil([] { return false; }, 50);  // the read's end is taken in
    EXPECT_EQ(l.selection, SidebarItem::run("a-1"));
    EXPECT_TRUE(l.tabs.empty());
}

TEST(ProjectFigureLinks, ASecurityOnTheChartShowsTheNewestRunWhenNoneIsShown) {
    Linked l;
    auto done = l.links.showSecurityOnChart(qm::core::SecurityID{7});
    EXPECT_EQ(l.navigators, (std::vector<NavigatorTab>{NavigatorTab::project}));
    // "b-1" has the latest moment in its folder's name.
    EXPECT_EQ(l.selection, SidebarItem::run("b-1"));
    ASSERT_TRUE(qm::test::spinUntil([&] { return done.isFinished(); }, 5000));
    EXPECT_TRUE(l.tabs.empty());  // its folder could not be read: no chart to show

    // A run shown already stays shown.
    Linked shown;
    shown.selection = SidebarItem::run("a-1");
    auto again = shown.links.showSecurityOnChart(qm::core::SecurityID{7});
    EXPECT_EQ(shown.selection, SidebarItem::run("a-1"));
    EXPECT_EQ(shown.foldersAsked, 1);
    ASSERT_TRUE(qm::test::spinUntil([&] { return again.isFinished(); }, 5000));
}

}  // namespace figurelinkstest
