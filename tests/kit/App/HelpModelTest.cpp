// What the help window shows: sections found by anchor, search results, the reference from the
// real engine and a failed load.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <fstream>

#include "../Engine/EngineTestSupport.h"
#include "kit/App/HelpModel.h"
#include "kit/Model/FirstSessionStep.h"
#include "support/ScratchDir.h"

using namespace qm;
using namespace qm::kit;
using namespace qm::kit::testing;
using core::DocBlock;

namespace {

// The heading levels matter to the tests: text under level 1 becomes the section "guide-intro",
// level 2 makes top-level sections, level 3 their children, and level 4 stays inside its child.
// "Risk" therefore has the children Sizing, which holds Deeper, and Stops, while Other has none.
core::ReferenceTopic guideTopic() {
    core::ReferenceTopic t{"guide", "The Guide", "", {}};
    t.blocks = {DocBlock::heading(1, "The Guide", "guide"),
                DocBlock::paragraph("An introduction."),
                DocBlock::heading(2, "Risk", "risk"),
                DocBlock::paragraph("All about risk parity."),
                DocBlock::heading(3, "Sizing", "sizing"),
                DocBlock::paragraph("Risk sets the size."),
                DocBlock::heading(4, "Deeper", "deeper"),
                DocBlock::paragraph("Risk in depth."),
                DocBlock::heading(3, "Stops", "stops"),
                DocBlock::paragraph("Stops cap the risk."),
                DocBlock::heading(2, "Other", "other"),
                DocBlock::paragraph("Nothing much.")};
    return t;
}

// Uses the anchor "risk" again, so an anchor alone does not name a section and the topic shown has
// to decide.
core::ReferenceTopic langTopic() {
    core::ReferenceTopic t{"lang", "Lang", "", {}};
    t.blocks = {DocBlock::heading(2, "Risk", "risk"), DocBlock::paragraph("The language's risk words.")};
    return t;
}

// Gives each test a fresh model over two example scripts. Most tests hand the topics to
// applyLoaded() directly, so their results do not depend on the engine's own reference.
class Help : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // Title and source are chosen to meet: "xab" followed by "cdq" contains "bc", which
        // neither holds by itself.
        std::ofstream(examples / "xab.qlm") << "cdq";
        // The strategy line supplies the title, so this example is "Trend Rider" while its id
        // stays "trend".
        std::ofstream(examples / "trend.qlm") << "// Follows a trend.\nlanguage 1\nstrategy \"Trend Rider\" {\n}\n";
        engine = fakeClient("echo");
        model = std::make_unique<HelpModel>(*engine, examples.path());
    }
    // The model was built on the engine client and the examples folder, so it goes while both
    // still exist.
    void TearDown() override { model.reset(); }
    void loaded() { model->applyLoaded({guideTopic(), langTopic()}); }

    test::ScratchDir examples{"help-examples"};
    std::unique_ptr<EngineClient> engine;
    std::unique_ptr<HelpModel> model;
};

// Puts title and context in one string, so that a comparison covers which results came, where they
// belong and their order.
std::vector<std::string> titles(const std::vector<HelpResult>& results) {
    std::vector<std::string> out;
    for (const auto& r : results) out.push_back(r.title + " | " + r.context);
    return out;
}

TEST_F(Help, ALoadSelectsTheFirstSectionUnlessSomethingWasChosenMeanwhile) {
    loaded();
    // The introduction under the level 1 heading comes before Risk and so is the first section.
    EXPECT_EQ(model->selection(), HelpItem::section("guide", "guide-intro"));

    HelpModel other(*engine, examples.path());
    // Chosen before the topics arrive, as when someone clicks while the reference is still
    // loading; the load must not take that choice away.
    other.setSelection(HelpItem::firstSession());
    other.applyLoaded({guideTopic()});
    EXPECT_EQ(other.selection(), HelpItem::firstSession());

    HelpModel empty(*engine, examples.path());
    // An empty reference is not a failure: nothing can be selected, and no problem is reported.
    empty.applyLoaded({});
    EXPECT_FALSE(empty.selection());
    EXPECT_FALSE(empty.problem());
}

TEST_F(Help, AnAnchorSelectsItsSectionAndScrollsOnlyToHeadingsFurtherDown) {
    loaded();
    // A query is set first to show that following an anchor ends the search.
    model->setQuery("risk");
    model->select("sizing");
    EXPECT_EQ(model->selection(), HelpItem::section("guide", "sizing"));
    // Sizing is a section in its own right and shows from its top, so there is nothing to scroll
    // to.
    EXPECT_FALSE(model->scrollTarget());
    EXPECT_TRUE(model->query().isEmpty());

    // A heading inside a child selects the top-level section and scrolls to it.
    model->select("deeper");
    // The nearest section above Deeper is Sizing, yet the selection goes to the parent, Risk.
    EXPECT_EQ(model->selection(), HelpItem::section("guide", "risk"));
    EXPECT_EQ(model->scrollTarget(), std::optional<std::string>("deeper"));

    // The same again changes nothing, so nothing scrolls again.
    int changes = 0;
    // Connected after the first jump to "deeper", so just the repeated call and the unknown anchor
    // below can raise the count.
    QObject::connect(model.get(), &HelpModel::changed, [&] { ++changes; });
    model->select("deeper");
    EXPECT_EQ(changes, 0);

    // An anchor no section holds leaves everything as it was.
    model->select("nowhere");
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(model->selection(), HelpItem::section("guide", "risk"));
}

TEST_F(Help, AnAnchorInTwoTopicsIsTakenFromTheTopicShown) {
    loaded();
    model->select("risk");
    // The load selected the guide's introduction, which makes the guide the topic shown and its
    // Risk the one meant.
    EXPECT_EQ(model->selection(), HelpItem::section("guide", "risk"));
    // Selecting by topic and id is exact; the same anchor then stays in this topic instead of
    // falling back to the first match.
    model->setSelection(HelpItem::section("lang", "risk"));
    model->select("risk");
    EXPECT_EQ(model->selection(), HelpItem::section("lang", "risk"));
}

TEST_F(Help, SearchFindsTheReferenceLoadedLastWhetherItsTextsAreMadeYetOrNot) {
    // Searched at once after a load, and again after the turns that make the search texts; then
    // a reference loaded anew, with other words, is the one searched.
    loaded();
    model->setQuery("parity");
    // The word stands in Risk's own paragraph and in neither child, so the section itself is the
    // result.
    EXPECT_EQ(titles(model->results()), (std::vector<std::string>{"Risk | The Guide"}));
    // The search texts are made in later turns of the event loop; these calls let them run.
    for (int turn = 0; turn < 5; ++turn) QCoreApplication::processEvents();
    model->setQuery("cap");
    EXPECT_EQ(titles(model->results()), (std::vector<std::string>{"Stops | The Guide \u25B8 Risk"}));

    core::ReferenceTopic renamed = langTopic();
    renamed.blocks = {DocBlock::heading(2, "Orders", "orders"), DocBlock::paragraph("Orders cap the size.")};
    model->applyLoaded({renamed});
    // The query "cap" is still set, so the results must follow the new reference at once: Stops is
    // gone and Orders has come.
    EXPECT_EQ(titles(model->results()), (std::vector<std::string>{"Orders | Lang"}));
    // Work left over from the earlier load would run here, and must not bring old texts back.
    for (int turn = 0; turn < 5; ++turn) QCoreApplication::processEvents();
    model->setQuery("parity");
    // Parity was a word of the replaced guide, so finding it would mean that old texts are still
    // searched.
    EXPECT_TRUE(model->results().empty());
    model->setQuery("size");
    EXPECT_EQ(titles(model->results()), (std::vector<std::string>{"Orders | Lang"}));
}

TEST_F(Help, SearchFindsEverySectionOfATopicWhoseTextsAreHalfMade) {
    // A long topic's texts take several turns: searched between them, the sections made and
    // those not yet made are found alike, each once, in order.
    core::ReferenceTopic big{"big", "Big", "", {}};
    const int sections = 8;
    for (int i = 0; i < sections; ++i) {
        const std::string id = "part-" + std::to_string(i);
        big.blocks.push_back(DocBlock::heading(2, "Part " + std::to_string(i), id));
        std::string text;
        while (text.size() < 6000) text += "filler words for the length of a long section ";
        // Odd sections get "zebra", even ones "okapi", and each of them "common", so one word
        // checks that the right half is found and another that none is missing or doubled. The
        // filler brings every section to at least 6000 characters.
        big.blocks.push_back(DocBlock::paragraph(text + (i % 2 ? " zebra" : " okapi") + " common"));
    }
    model->applyLoaded({big, langTopic()});
    QCoreApplication::processEvents();  // one turn: some of the texts
    model->setQuery("zebra");
    EXPECT_EQ(titles(model->results()), (std::vector<std::string>{"Part 1 | Big", "Part 3 | Big", "Part 5 | Big", "Part 7 | Big"}));
    model->setQuery("common");
    // The count covers made and unmade sections together: 8, with no section counted from both
    // sides.
    EXPECT_EQ(model->results().size(), size_t(sections));
    for (int turn = 0; turn < 10; ++turn) QCoreApplication::processEvents();
    EXPECT_EQ(model->results().size(), size_t(sections)) << "the turns after add no text twice";
    model->setQuery("risk");
    EXPECT_EQ(titles(model->results()), (std::vector<std::string>{"Risk | Lang"})) << "the topic after the long one";
}

TEST_F(Help, SearchListsMatchingSubsectionsInsteadOfTheirSectionThenExamples) {
    loaded();
    model->setQuery("risk");
    // Both children of the guide's Risk hold the word and replace it in the list. Risk in the
    // other topic has no children, so it appears itself.
    EXPECT_EQ(titles(model->results()),
              (std::vector<std::string>{"Sizing | The Guide \u25B8 Risk", "Stops | The Guide \u25B8 Risk",
                                        "Risk | Lang"}));
    // Words match as substrings in any letter case; a section whose children miss a word is listed itself.
    model->setQuery("RISK par");
    // Both words must be found: "par" is part of "parity" in Risk's own text, while neither child
    // has it.
    EXPECT_EQ(titles(model->results()), (std::vector<std::string>{"Risk | The Guide"}));
    // Examples: the title and the source joined with nothing between.
    model->setQuery("bc");
    ASSERT_EQ(model->results().size(), 1u);
    EXPECT_EQ(model->results()[0].item, HelpItem::example("xab"));
    EXPECT_EQ(model->results()[0].context, "Examples");
    // Spaces and tabs alone count as no query at all.
    model->setQuery(" \t ");
    EXPECT_TRUE(model->results().empty());
    // Not blank, yet no word: every child, every section without children, every example.
    model->setQuery("\n");
    // The sum is two children of Risk, two guide sections without children (the introduction and
    // Other), Risk of the second topic, and two examples: 7.
    EXPECT_EQ(model->results().size(), 2u + 2u + 1u + 2u) << ::testing::PrintToString(titles(model->results()));
}

TEST_F(Help, SearchReadsEitherApostropheAsTheOneAKeyboardTypes) {
    // The texts use curly marks in two topics' sections and a typed one in "isn't", so both
    // directions of the match are covered.
    core::ReferenceTopic topic{"words", "Words", "", {}};
    topic.blocks = {DocBlock::heading(2, "Threads", "threads"), DocBlock::paragraph("The run\u2019s threads can\u2019t be negative."),
                    DocBlock::heading(2, "Quotes", "quotes"), DocBlock::paragraph("The \u2018best\u2019 run isn't kept."),
                    DocBlock::heading(2, "Cant", "cant"), DocBlock::paragraph("A cant of words.")};
    model->applyLoaded({topic});
    struct Case {
        const char* query;
        std::vector<std::string> found;
    };
    // Apostrophes are made alike, not dropped: "can't" must not find "cant", nor the other way
    // round. The pair in 'best' shows that the opening mark U+2018 is read the same way.
    const Case cases[] = {
        {"can't", {"Threads | Words"}},
        {"CAN\u2019T", {"Threads | Words"}},
        {"run's threads", {"Threads | Words"}},
        {"isn\u2019t", {"Quotes | Words"}},
        {"'best'", {"Quotes | Words"}},
        {"cant", {"Cant | Words"}},
    };
    for (const auto& c : cases) {
        model->setQuery(QString::fromUtf8(c.query));
        EXPECT_EQ(titles(model->results()), c.found) << c.query;
    }
}

TEST_F(Help, SectionsAndExamplesAreFoundByTheirIds) {
    loaded();
    ASSERT_TRUE(model->section("guide", "stops"));
    // The lookup reaches children as well as top-level sections: Stops lies under Risk.
    EXPECT_EQ(model->section("guide", "stops")->title, "Stops");
    EXPECT_EQ(model->section("guide", "risk")->children.size(), 2u);
    // Topic and id must both fit; the anchor exists, but in the guide.
    EXPECT_FALSE(model->section("lang", "stops"));
    EXPECT_FALSE(model->section("nope", "risk"));
    ASSERT_NE(model->example("trend"), nullptr);
    EXPECT_EQ(model->example("trend")->title, QStringLiteral("Trend Rider"));
    // An unknown id gives a null pointer, so callers have to check before they use it.
    EXPECT_EQ(model->example("gone"), nullptr);
}

TEST_F(Help, TheEnginesReferenceHoldsEveryAnchorTheFirstSessionOpens) {
    // The real engine is needed here: the anchors are fixed in the application and the headings
    // come from the engine's reference, so a renamed heading shows up as a failure.
    auto client = realClient();
    HelpModel help(*client, examples.path());
    bool done = false;
    help.load([&] { done = true; });
    ASSERT_TRUE(spinUntil([&] { return done; }, 60000));
    // The message is read only when the assertion fails, which is when there is a problem to read.
    ASSERT_FALSE(help.problem()) << *help.problem();
    ASSERT_FALSE(help.topics().empty());
    for (auto step : allFirstSessionSteps) {
        // An unknown anchor leaves the selection as it was, so without this reset the previous
        // step's section could pass for this one.
        help.setSelection(std::nullopt);
        help.select(std::string(stepAnchor(step)));
        ASSERT_TRUE(help.selection()) << stepAnchor(step);
        auto section = help.section(help.selection()->topic, help.selection()->id);
        ASSERT_TRUE(section);
        // The selected section may be the parent of the heading, so its list of anchors is
        // searched instead of comparing its id.
        EXPECT_TRUE(section->anchors().contains(std::string(stepAnchor(step))));
    }
    // Showing a topic selects its first section; a second load asks nothing.
    help.show("research");
    EXPECT_EQ(help.selection()->topic, "research");
    stop(*client);
}

TEST_F(Help, AFailedLoadKeepsTheEnginesMessageAndTriesAgainNextTime) {
    // No program exists at this path, so the load fails before any reference can arrive.
    EngineClient missing(QStringLiteral("/nonexistent/qlm"), logPath());
    HelpModel help(missing, examples.path());
    // A count, not a flag, lets the same callback tell the second answer from the first.
    int answers = 0;
    help.load([&] { ++answers; });
    // A failed load must still call back, or whoever waits for it would wait for good.
    ASSERT_TRUE(spinUntil([&] { return answers == 1; }, 30000));
    ASSERT_TRUE(help.problem());
    EXPECT_FALSE(help.problem()->empty());
    EXPECT_TRUE(help.topics().empty());
    EXPECT_FALSE(help.selection());
    help.show("start");  // loads again, fails again, selects nothing
    help.load([&] { ++answers; });
    // The load begun by show() was given no callback, so the second answer belongs to the explicit
    // call after it. That call must be answered even if the other load is still under way.
    ASSERT_TRUE(spinUntil([&] { return answers == 2; }, 30000));
    EXPECT_FALSE(help.selection());
}

}  // namespace
