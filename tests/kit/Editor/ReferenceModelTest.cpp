// The reference grouped into sections, searched, and listed as help headings.
#include <gtest/gtest.h>

#include <algorithm>

#include "EditorPrint.h"
#include "kit/Editor/ReferenceModel.h"

using namespace qm;
using namespace qm::kit;
using core::DocBlock;

namespace {

// The headings go down from level 1 to 4 so that each depth is handled once. The first argument of
// the code block is its language tag, chosen to look like the start of "commission" so that a
// search that read the tag would be noticed.
core::ReferenceTopic ordersTopic() {
    core::ReferenceTopic t;
    t.id = "orders";
    t.title = "Orders for the next day";
    t.blocks = {DocBlock::heading(1, "Orders", "orders"), DocBlock::paragraph("P1"),
                DocBlock::heading(2, "Files", "files"),   DocBlock::paragraph("P2 commission and fees"),
                DocBlock::heading(3, "CSV", "csv"),       DocBlock::heading(4, "Quoting", "quoting"),
                DocBlock::code("commis", "C")};
    return t;
}

// Packs id, level and number of blocks into one string, so "files/2/5" is a level 2 section with
// five blocks.
std::vector<std::string> idsOf(const std::vector<DocSection>& ss) {
    std::vector<std::string> out;
    for (const auto& s : ss) out.push_back(s.id + "/" + std::to_string(s.level) + "/" + std::to_string(s.blocks.size()));
    return out;
}

}  // namespace

TEST(ReferenceModel, GroupsBlocksIntoSections) {
    auto ss = Reference::sections(ordersTopic());
    // The level 1 heading and the paragraph under it form the intro section. "files" counts the
    // blocks of its subsection too: two headings below its own, its own heading, a paragraph and
    // the code make 5.
    EXPECT_EQ(idsOf(ss), (std::vector<std::string>{"orders-intro/1/2", "files/2/5"}));
    EXPECT_EQ(ss[0].title, "Overview");
    ASSERT_EQ(ss[1].children.size(), 1u);
    EXPECT_EQ(idsOf(ss[1].children), (std::vector<std::string>{"csv/3/3"}));
    // Level 4 headings don't become sections, but their anchors can still be reached through the
    // section that holds them.
    EXPECT_EQ(ss[1].anchors(), (std::set<std::string>{"files", "csv", "quoting"}));
    core::ReferenceTopic loose;
    loose.id = "x";
    loose.blocks = {DocBlock::paragraph("first")};
    // Blocks without any heading still get an intro section named after the topic. A topic without
    // blocks gets none.
    EXPECT_EQ(idsOf(Reference::sections(loose)), (std::vector<std::string>{"x-intro/1/1"}));
    loose.blocks.clear();
    EXPECT_TRUE(Reference::sections(loose).empty());
}

TEST(ReferenceModel, ShortTitlesPlainTextAndMatching) {
    core::ReferenceTopic t = ordersTopic();
    EXPECT_EQ(Reference::shortTitle(t), "Next-Day Orders");
    // The short title is looked up by the exact id. With a capital letter it isn't found, and the
    // full title is used.
    t.id = "Orders";
    EXPECT_EQ(Reference::shortTitle(t), "Orders for the next day");
    DocBlock list;
    list.type = DocBlock::Type::list;
    list.items = {{DocBlock::paragraph("one")}, {DocBlock::paragraph("two")}};
    EXPECT_EQ(Reference::plainText(list), "one\ntwo");
    DocBlock table;
    table.type = DocBlock::Type::table;
    table.header = {"a", "b"};
    table.rows = {{"1", "2"}};
    EXPECT_EQ(Reference::plainText(table), "a b\n1 2");
    const auto files = Reference::sections(ordersTopic())[1];
    EXPECT_TRUE(files.matches(""));
    EXPECT_TRUE(files.matches("   "));
    // Each word of the query has to occur, in any case and as a part of a longer word: "commis" in
    // "commission", "FEE" in "fees". One word that isn't found, as below, is enough to fail.
    EXPECT_TRUE(files.matches("commis FEE"));
    EXPECT_FALSE(files.matches("commis video"));
    EXPECT_FALSE(files.children.at(0).matches("commis")) << "a code block's language tag";
}

TEST(HelpHeadings, ListsEverySectionAndDeeperHeading) {
    const std::string o = "Next-Day Orders", f = "Next-Day Orders \u25B8 Files", c = "Next-Day Orders \u25B8 CSV";
    // A heading is listed once for each section that holds it, so CSV and Quoting appear under
    // "files" and again under "csv". The last field says where the heading sits, which depends on
    // the section.
    EXPECT_EQ(HelpHeading::all({ordersTopic()}), (std::vector<HelpHeading>{
                                                     {"orders", "orders-intro", "orders-intro", "Overview", o},
                                                     {"orders", "files", "files", "Files", o},
                                                     {"orders", "files", "csv", "CSV", f},
                                                     {"orders", "files", "quoting", "Quoting", f},
                                                     {"orders", "csv", "csv", "CSV", f},
                                                     {"orders", "csv", "quoting", "Quoting", c},
                                                 }));
    EXPECT_TRUE(HelpHeading::all({}).empty());
}

// A subsection's heading and the headings under it are held by its section too: offered once,
// each opening the subsection that holds it, in the list's order.
TEST(HelpHeadings, EachPlaceIsOfferedOnce) {
    const std::string o = "Next-Day Orders", f = "Next-Day Orders \u25B8 Files", c = "Next-Day Orders \u25B8 CSV";
    // Of two entries for the same anchor the one in the deeper section stays, so "csv" and
    // "quoting" open the subsection and not "files". Six entries become four.
    EXPECT_EQ(HelpHeading::distinct(HelpHeading::all({ordersTopic()})), (std::vector<HelpHeading>{
                                                                             {"orders", "orders-intro", "orders-intro", "Overview", o},
                                                                             {"orders", "files", "files", "Files", o},
                                                                             {"orders", "csv", "csv", "CSV", f},
                                                                             {"orders", "csv", "quoting", "Quoting", c},
                                                                         }));
    // One anchor in two topics is two places.
    core::ReferenceTopic other = ordersTopic();
    other.id = "live";
    const auto both = HelpHeading::distinct(HelpHeading::all({ordersTopic(), other}));
    // Four places for each topic. Comparing anchors without the topic id would merge them into
    // four in all.
    EXPECT_EQ(both.size(), 8u);
    EXPECT_EQ(std::count_if(both.begin(), both.end(), [](const HelpHeading& h) { return h.anchor == "csv"; }), 2);
    EXPECT_TRUE(HelpHeading::distinct({}).empty());
}

TEST(HelpHeadings, Search) {
    const auto all = HelpHeading::all({ordersTopic()});
    // An empty query gives the head of the list, cut at the limit.
    EXPECT_EQ(HelpHeading::search("", all, 2), (std::vector<HelpHeading>{all[0], all[1]}));
    EXPECT_TRUE(HelpHeading::search("csv", all, 0).empty());
    EXPECT_TRUE(HelpHeading::search("csv", {}, 10).empty());
    auto quoting = HelpHeading::search("quot", all, 10);
    ASSERT_EQ(quoting.size(), 2u);
    // Entries 3 and 5 are the same heading in two sections and score alike, so their order can
    // only come from the list.
    EXPECT_EQ(quoting[0], all[3]) << "equal scores keep list order";
    EXPECT_EQ(quoting[1], all[5]);
    // "next" occurs in no title, only in the place "Next-Day Orders", so the entry is found by its
    // title and its place together.
    EXPECT_EQ(HelpHeading::search("next csv", all, 10).front().title, "CSV") << "a place word counts too";
}
