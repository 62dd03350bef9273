// The values that steer a project window: items, tabs, results, comparisons, reveal requests.
#include <gtest/gtest.h>

#include <unordered_set>

#include "kit/Model/InspectorTab.h"
#include "kit/Model/NavigatorTab.h"
#include "kit/Model/ProjectPlace.h"
#include "kit/Model/RunTab.h"
#include "kit/Model/SidebarItem.h"

using namespace qm::kit;

TEST(SidebarItem, EqualityAndHashFollowCaseAndPayload) {
    EXPECT_EQ(SidebarItem::history(), SidebarItem::history());
    EXPECT_NE(SidebarItem::history(), SidebarItem::data());
    EXPECT_NE(SidebarItem::script("a/p.qlm"), SidebarItem::portfolio("a/p.qlm"));
    // Hashes may collide in general, but here the kind has to enter the hash, so that a script and
    // a portfolio with the same path differ.
    EXPECT_NE(SidebarItem::script("a/p.qlm").hash(), SidebarItem::portfolio("a/p.qlm").hash());
    EXPECT_EQ(SidebarItem::run("r1"), SidebarItem::run("r1"));
    EXPECT_NE(SidebarItem::run("Run"), SidebarItem::run("run"));
    // Canonically equivalent texts: "é" precomposed and as e + combining acute.
    SidebarItem composed = SidebarItem::script("caf\xC3\xA9.qlm"), decomposed = SidebarItem::script("cafe\xCC\x81.qlm");
    EXPECT_EQ(composed, decomposed);
    // Equal items must hash alike, or a hash set could hold both spellings as separate entries.
    EXPECT_EQ(composed.hash(), decomposed.hash());
    std::unordered_set<SidebarItem, SidebarItemHash> set{SidebarItem::history(), SidebarItem::history(),
                                                         SidebarItem::data(), composed, decomposed};
    // Five items go in; the repeated history and the two spellings of the same script each
    // collapse to one, leaving history, data and the script.
    EXPECT_EQ(set.size(), 3u);
}

TEST(SidebarItem, OnlyScriptsAndPortfoliosHaveARememberedText) {
    EXPECT_EQ(SidebarItem::script("s.qlm").rememberedText(), "script:s.qlm");
    EXPECT_EQ(SidebarItem::portfolio("x/p.qlmp").rememberedText(), "portfolio:x/p.qlmp");
    for (auto item : {SidebarItem::live("a"), SidebarItem::run("r"), SidebarItem::search("s"), SidebarItem::history(),
                      SidebarItem::data()})
        EXPECT_FALSE(item.rememberedText()) << int(item.kind);
    // A live item belongs to the project although it has no remembered text, so neither property
    // can stand in for the other.
    EXPECT_TRUE(SidebarItem::live("a").isProjectItem());
    EXPECT_FALSE(SidebarItem::data().isProjectItem());
}

TEST(WindowTabs, RawValuesTitlesAndTooltips) {
    // Navigator values start at 1, so 0 is refused like any number past the last tab.
    EXPECT_FALSE(NavigatorTabInfo::fromRawValue(0));
    EXPECT_FALSE(NavigatorTabInfo::fromRawValue(5));
    EXPECT_EQ(NavigatorTabInfo::fromRawValue(4), NavigatorTab::data);
    EXPECT_EQ(InspectorTabInfo::fromRawValue(5), InspectorTab::holdings);
    EXPECT_FALSE(InspectorTabInfo::fromRawValue(6));
    EXPECT_EQ(RunTabInfo::fromRawValue(1), RunTab::overview);
    // The title shown differs from the enumerator's name.
    EXPECT_STREQ(RunTabInfo::title(RunTab::overview), "Summary");
    EXPECT_FALSE(RunTabInfo::fromRawValue(9));
    EXPECT_FALSE(RunTabInfo::fromRawValue(-1));
    EXPECT_EQ(RunTabInfo::allCases.size(), 8u);
    EXPECT_FALSE(RunTabInfo::fillsView(RunTab::returns));
    EXPECT_TRUE(RunTabInfo::fillsView(RunTab::chart));
    int filling = 0;
    for (auto tab : RunTabInfo::allCases) filling += RunTabInfo::fillsView(tab);
    // Each true adds one. A new tab that fills the view changes this count as well as the number
    // of cases above.
    EXPECT_EQ(filling, 3);
    // Each tab set has its own modifiers before the digit: Command for run tabs, Control-Command
    // for the navigator and Option-Command for the inspector, so the same digit can serve in all
    // three.
    EXPECT_EQ(RunTabInfo::tooltip(RunTab::trades), "Trades (\u23184)");
    EXPECT_EQ(NavigatorTabInfo::tooltip(NavigatorTab::runs), "Runs (\u2303\u23182)");
    EXPECT_EQ(InspectorTabInfo::tooltip(InspectorTab::day), "The Day\u2019s Choices (\u2325\u23184)");
    EXPECT_STREQ(InspectorTabInfo::symbol(InspectorTab::range), "selection.pin.in.out");
}

TEST(WindowValues, ResultsComparisonsRevealsAndPlaces) {
    EXPECT_EQ(ResultsItem::preview(), ResultsItem::preview());
    // The same text under another kind is another item, as with sidebar items.
    EXPECT_NE(ResultsItem::run("a"), ResultsItem::search("a"));
    EXPECT_NE(CompareChoice::run("a"), CompareChoice::run("b"));
    EXPECT_EQ(CompareChoice::baseline(), CompareChoice::baseline());
    // Two requests for the same place still differ when only the last flag does.
    RevealRequest plain{"s.qlm", 3, 4, false}, explaining{"s.qlm", 3, 4, true};
    EXPECT_NE(plain, explaining);
    ProjectPlace a{SidebarItem::run("r"), std::string("r"), RunTab::chart, ChartSpot{}};
    ProjectPlace b = a;
    EXPECT_EQ(a, b);
    // Charts compare by content, so one changed field makes the places differ; below, a missing
    // chart also differs from one that is present.
    b.chart->strategy = 1;
    EXPECT_NE(a, b);
    b.chart.reset();
    EXPECT_NE(a, b);
    EXPECT_EQ(TimelineSpan{}, TimelineSpan{});
    // Setting the third field alone is enough to differ from an empty span, even with both
    // optional fields unset.
    EXPECT_NE(TimelineSpan{}, (TimelineSpan{std::nullopt, std::nullopt, 12}));
}
