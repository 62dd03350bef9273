// The Back and Forward history of a project window on its own: places recorded as the window
// moves, returned to without being recorded again, places whose item went skipped, renames and
// steps of the security chart.
#include <gtest/gtest.h>

#include <QString>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "kit/Model/ProjectNavigation.h"

using namespace qm::kit;

namespace {

// A window that shows one place at a time: going to a place shows it, and showing a place notes
// it, as the project window's selection and run tab do.
struct NavigatedWindow {
    std::vector<ScriptFile> scripts{{"a.qlm", "/p/a.qlm"}, {"b.qlm", "/p/b.qlm"}, {"c.qlm", "/p/c.qlm"}};
    std::vector<PortfolioFile> portfolios{{"mix.qlmp", "/p/mix.qlmp"}};
    std::vector<LiveAccountEntry> liveAccounts{{"/p/live/acct", "Account"}};
    std::vector<RunEntry> runs{{"/p/runs/a 2024-01-02 10.00.00", std::nullopt, "a"}};
    std::vector<SearchEntry> searches{{"/p/searches/a 2024-01-03 10.00.00", std::nullopt, "a"}};
    std::optional<ProjectPlace> shown;
    std::vector<ProjectPlace> wentTo;
    std::vector<QString> announced;
    ProjectNavigation navigation{
        ProjectNavigation::Reads{scripts, portfolios, runs, searches},
        ProjectNavigation::Asks{[this] { return shown; },
                                [this](const std::string& folderName) -> std::optional<RunEntry> {
                                    for (const auto& r : runs)
                                        if (r.id() == folderName) return r;
                                    return std::nullopt;
                                },
                                [this](const ProjectPlace& place) {
                                    wentTo.push_back(place);
                                    show(place);
                                },
                                [this]() -> const std::vector<LiveAccountEntry>& { return liveAccounts; }}};

    NavigatedWindow() {
        QObject::connect(&navigation, &ProjectNavigation::changed,
                         [this](const QString& member) { announced.push_back(member); });
    }
    void show(const ProjectPlace& place) {
        shown = place;
        navigation.notePlace();
    }
    void show(const SidebarItem& item, RunTab tab = RunTab::overview) { show(ProjectPlace{item, std::nullopt, tab, {}}); }
    size_t historyNotices() const { return size_t(std::count(announced.begin(), announced.end(), QStringLiteral("history"))); }
};

ProjectPlace placeOf(const SidebarItem& item, RunTab tab = RunTab::overview) { return ProjectPlace{item, std::nullopt, tab, {}}; }

}  // namespace

TEST(ProjectNavigation, BackAndForwardReturnWithoutRecordingTheReturn) {
    NavigatedWindow w;
    EXPECT_FALSE(w.navigation.canGoBack());
    w.show(SidebarItem::script("a.qlm"));
    w.show(SidebarItem::script("b.qlm"));
    w.show(SidebarItem::script("c.qlm"));
    EXPECT_EQ(w.historyNotices(), 3u);
    ASSERT_EQ(w.navigation.history().back().size(), 2u);
    EXPECT_FALSE(w.navigation.canGoForward());

    ASSERT_TRUE(w.navigation.canGoBack());
    w.navigation.goBack();
    ASSERT_EQ(w.wentTo.size(), 1u);
    EXPECT_EQ(w.wentTo.back(), placeOf(SidebarItem::script("b.qlm")));
    // Showing the place gone back to is not a new step: c.qlm is still ahead.
    EXPECT_FALSE(w.navigation.retracing);
    EXPECT_EQ(w.navigation.history().back().size(), 1u);
    ASSERT_EQ(w.navigation.history().forward().size(), 1u);
    EXPECT_EQ(w.navigation.history().current(), placeOf(SidebarItem::script("b.qlm")));
    EXPECT_EQ(w.historyNotices(), 4u);

    w.navigation.goBack();
    EXPECT_EQ(w.wentTo.back(), placeOf(SidebarItem::script("a.qlm")));
    EXPECT_FALSE(w.navigation.canGoBack());
    w.navigation.goForward();
    w.navigation.goForward();
    EXPECT_EQ(w.wentTo.back(), placeOf(SidebarItem::script("c.qlm")));
    EXPECT_FALSE(w.navigation.canGoForward());

    // A new place after going back drops what was ahead.
    w.navigation.goBack();
    w.show(SidebarItem::history());
    EXPECT_FALSE(w.navigation.canGoForward());
    w.navigation.goBack();
    EXPECT_EQ(w.wentTo.back(), placeOf(SidebarItem::script("b.qlm")));
}

TEST(ProjectNavigation, PlacesWhoseItemWentAreSkipped) {
    struct Case {
        const char* name;
        SidebarItem gone;
        std::function<void(NavigatedWindow&)> remove;
    };
    const std::vector<Case> cases{
        {"script", SidebarItem::script("b.qlm"), [](NavigatedWindow& w) { w.scripts.erase(w.scripts.begin() + 1); }},
        {"portfolio", SidebarItem::portfolio("mix.qlmp"), [](NavigatedWindow& w) { w.portfolios.clear(); }},
        {"live account", SidebarItem::live("acct"), [](NavigatedWindow& w) { w.liveAccounts.clear(); }},
        {"run", SidebarItem::run("a 2024-01-02 10.00.00"), [](NavigatedWindow& w) { w.runs.clear(); }},
        {"search", SidebarItem::search("a 2024-01-03 10.00.00"), [](NavigatedWindow& w) { w.searches.clear(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NavigatedWindow w;
        w.show(SidebarItem::script("a.qlm"));
        w.show(c.gone);
        w.show(SidebarItem::script("c.qlm"));
        EXPECT_TRUE(w.navigation.isUsable(placeOf(c.gone)));
        c.remove(w);
        EXPECT_FALSE(w.navigation.isUsable(placeOf(c.gone)));
        ASSERT_TRUE(w.navigation.canGoBack());
        w.navigation.goBack();
        EXPECT_EQ(w.wentTo.back(), placeOf(SidebarItem::script("a.qlm")));
        EXPECT_FALSE(w.navigation.canGoBack());
    }
    // Pages of the window are always there to return to; nothing usable behind: Back can't.
    NavigatedWindow w;
    EXPECT_TRUE(w.navigation.isUsable(placeOf(SidebarItem::history())));
    EXPECT_TRUE(w.navigation.isUsable(placeOf(SidebarItem::data())));
    w.show(SidebarItem::script("b.qlm"));
    w.show(SidebarItem::data());
    w.scripts.clear();
    EXPECT_FALSE(w.navigation.canGoBack());
    w.navigation.goBack();
    EXPECT_TRUE(w.wentTo.empty());
}

TEST(ProjectNavigation, QuickTabChangesOfOneItemMergeAndRewritesRenamePlaces) {
    NavigatedWindow w;
    w.show(SidebarItem::script("a.qlm"));
    w.show(SidebarItem::script("b.qlm"));
    w.show(SidebarItem::script("b.qlm"), RunTab::trades);  // the same item at once: one step
    ASSERT_EQ(w.navigation.history().back().size(), 1u);
    EXPECT_EQ(w.navigation.history().current(), placeOf(SidebarItem::script("b.qlm"), RunTab::trades));

    const size_t before = w.historyNotices();
    w.navigation.rewrite([](const ProjectPlace& place) {
        ProjectPlace moved = place;
        if (moved.selection == SidebarItem::script("a.qlm")) moved.selection = SidebarItem::script("z.qlm");
        return moved;
    });
    EXPECT_EQ(w.historyNotices(), before + 1);
    ASSERT_EQ(w.navigation.history().back().size(), 1u);
    EXPECT_EQ(w.navigation.history().back().front(), placeOf(SidebarItem::script("z.qlm")));
}

TEST(ProjectNavigation, AChartStepIsAStepOfItsOwnWithWhatTheChartShowedBefore) {
    const SidebarItem run = SidebarItem::run("a 2024-01-02 10.00.00");
    NavigatedWindow w;
    w.show(run, RunTab::chart);
    const ChartSpot before{qm::core::SecurityID{7}, std::nullopt, ClosedSpan<int64_t>{2, 5}};
    // The chart moved to another security: the place is the same as far as the window knows.
    w.navigation.noteChartStep(before);
    ASSERT_EQ(w.navigation.history().back().size(), 1u);
    EXPECT_EQ(w.navigation.history().back().front().chart, before);
    EXPECT_EQ(w.navigation.history().back().front().selection, run);
    w.navigation.goBack();
    ASSERT_FALSE(w.wentTo.empty());
    EXPECT_EQ(w.wentTo.back().chart, before);

    // Off the Chart tab a chart step is an ordinary place, merging with a quick change.
    NavigatedWindow other;
    other.show(SidebarItem::script("a.qlm"));
    other.show(run, RunTab::trades);
    other.navigation.noteChartStep(before);
    EXPECT_EQ(other.navigation.history().back().size(), 1u);

    // While a place is returned to, chart steps are not recorded.
    NavigatedWindow back;
    back.show(run, RunTab::chart);
    back.navigation.retracing = true;
    back.navigation.noteChartStep(before);
    back.navigation.retracing = false;
    EXPECT_TRUE(back.navigation.history().back().empty());
}
