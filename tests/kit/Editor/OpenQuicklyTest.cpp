// Fuzzy matching and ranking of typed queries.
#include <gtest/gtest.h>

#include "EditorPrint.h"
#include "kit/Editor/OpenQuickly.h"

using namespace qm::kit;
using OpenQuickly::Match;
using OpenQuickly::Ranked;

TEST(OpenQuickly, MatchesOneWord) {
    // The expected match holds the score, the offsets of the matched characters and a flag that is
    // false where letters are merely scattered, as for "ac" in "abc".
    struct Case {
        const char* word;
        const char* text;
        std::optional<Match> want;
    };
    // The scores are exact, so a change to any weight shows up here. "rs" takes the starts of two
    // words, and "RS" finds the capital inside "RunSettings" in the same way. An empty word
    // matches with score 0, while too few letters or letters in the wrong order give no match.
    const std::vector<Case> cases = {
        {"rs", "Run settings", Match{83, {0, 4}, true}},
        {"run", "Run settings", Match{170, {0, 1, 2}, true}},
        {"run", "run", Match{243, {0, 1, 2}, true}},
        {"RS", "RunSettings", Match{86, {0, 3}, true}},
        {"ac", "abc", Match{64, {0, 2}, false}},
        {"x", "abcdefghijklx", Match{9, {12}, false}},
        {"", "anything", Match{0, {}, true}},
        {"abcd", "abc", std::nullopt},
        {"ca", "abc", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(OpenQuickly::match(c.word, c.text), c.want) << c.word << " in " << c.text;
    // Offsets count user-perceived characters: é written as e and a combining mark is one.
    auto accented = OpenQuickly::match("x", QString::fromUtf8("e\u0301x"));
    ASSERT_TRUE(accented);
    // The x is at index 2 of the QString but is the second character a reader sees, so its offset
    // is 1.
    EXPECT_EQ(accented->offsets, std::vector<int>{1});
}

TEST(OpenQuickly, RanksCandidates) {
    const std::vector<OpenQuickly::Candidate> cs = {
        {1, "Run settings", "", false}, {2, "Reset", "runs", false}, {3, "Summary", "Run 12", false}};
    // Each word of the query must match somewhere, in the title or the detail. "Reset" gets "set"
    // from its title and "run" from its detail, but only title offsets are returned: 2, 3, 4.
    // "Summary" has no "set" and drops out.
    EXPECT_EQ(OpenQuickly::rank("run set", cs, 60),
              (std::vector<Ranked>{{1, 281, {0, 1, 2, 4, 5, 6}}, {2, 220, {2, 3, 4}}}));
    // Both words match the same letters, and the merged offsets list each position once.
    EXPECT_EQ(OpenQuickly::rank("ru run", cs, 60).at(0).titleOffsets, (std::vector<int>{0, 1, 2}));
    // A blank query keeps the caller's order, gives score 0 and still obeys the limit of 2.
    EXPECT_EQ(OpenQuickly::rank("  \n", cs, 2), (std::vector<Ranked>{{1, 0, {}}, {2, 0, {}}}));
    EXPECT_TRUE(OpenQuickly::rank("run", cs, 0).empty());
    // A scattered detail match never counts; a title by words needs word starts.
    EXPECT_TRUE(OpenQuickly::rank("rn", {{7, "Zzz", "rain", false}}, 10).empty());
    // The last field of the candidate asks for word starts in the title. The c of "abc" isn't one,
    // so this fails, while "all costs" in the next check matches through the detail.
    EXPECT_TRUE(OpenQuickly::rank("ac", {{7, "abc", "", true}}, 10).empty());
    EXPECT_EQ(OpenQuickly::rank("ac", {{7, "abc", "all costs", true}}, 10).size(), 1u);
    // Equal totals keep the caller's order.
    auto tie = OpenQuickly::rank("a", {{5, "a", "", false}, {4, "a", "", false}}, 10);
    ASSERT_EQ(tie.size(), 2u);
    // The ids run against the order, 5 before 4, so sorting ties by id would fail here.
    EXPECT_EQ(tie[0].id, 5);
}
