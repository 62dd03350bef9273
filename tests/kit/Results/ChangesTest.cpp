/*
 * Checks the short phrases that describe how two runs differ, and a cache of comparisons with a
 * fixed bound. The phrases are tested by filling a RunChanges step by step and reading its parts
 * in order.
 */
#include <gtest/gtest.h>

#include "kit/History/ChangePart.h"
#include "kit/Results/CompareCache.h"

using namespace qm::kit;
using qm::core::RunChanges;

namespace {

std::vector<std::string> words(const RunChanges& c) {
    std::vector<std::string> out;
    for (const auto& p : ChangePart::parts(c)) out.push_back(p.words());
    return out;
}

}  // namespace

TEST(ChangePartTest, WordsOfEachPart) {
    RunChanges c;
    EXPECT_TRUE(ChangePart::parts(c).empty());
    c.params = {{"stop_pct", 8.0, 6.0}, {"entry_level", std::nullopt, 10.0}};
    EXPECT_EQ(words(c), (std::vector<std::string>{"stop_pct 8 \u2192 6", "entry_level none \u2192 10"}));
    c.params.push_back({"a", 1.0, 2.0});
    c.params.push_back({"b", 1.0, 2.0});
    c.params.push_back({"c", 1.5, 2.0});
    // The benchmark is listed twice but named once in the phrase below.
    c.settings = {{"run.benchmark", {}, {}}, {"run.initial_cash", {}, {}}, {"run.benchmark", {}, {}}};
    RunChanges::Script s;
    // The unchanged line does not count, which leaves two.
    s.lines = {{RunChanges::Script::Line::Kind::same, "x", 1, 1},
               {RunChanges::Script::Line::Kind::removed, "y", 2, std::nullopt},
               {RunChanges::Script::Line::Kind::added, "z", std::nullopt, 2}};
    c.scripts = {s};
    c.sameData = false;
    auto w = words(c);
    ASSERT_EQ(w.size(), 7u);
    // Three params are spelled out and the remaining two are counted.
    EXPECT_EQ(w[3], "2 more params");
    EXPECT_EQ(w[4], "benchmark, initial cash");
    EXPECT_EQ(w[5], "2 script lines");
    EXPECT_EQ(w[6], "other data");
    c.params.pop_back();
    EXPECT_EQ(words(c)[3], "1 more param");
}

TEST(CompareCacheTest, OrderedPairsAndItsBound) {
    CompareCache cache;
    RunChanges c;
    c.headline = "ab";
    cache.store({"/a", "/b"}, c);
    EXPECT_TRUE(cache.find({"/a", "/b"}));
    // The order of the pair matters, as a comparison has a direction.
    EXPECT_FALSE(cache.find({"/b", "/a"}));
    // Sixteen more pairs join the first, which makes seventeen.
    for (int i = 0; i < 16; ++i) cache.store({"/x" + std::to_string(i), "/y"}, c);
    EXPECT_EQ(cache.size(), 17u);
    cache.store({"/new", "/y"}, c);  // full: emptied first
    EXPECT_EQ(cache.size(), 1u);
    EXPECT_TRUE(cache.find({"/new", "/y"}));
}
