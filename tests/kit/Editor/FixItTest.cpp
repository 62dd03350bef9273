// Fixes from the engine's "did you mean" messages.
#include <gtest/gtest.h>

#include "EditorPrint.h"

#include "kit/Editor/FixIt.h"

using namespace qm::kit;

namespace {
const QString kClsoe = "unknown name `clsoe`; did you mean `close`?";
}

TEST(FixIt, ReadsOnlyTheTwoSuggestionSentences) {
    EXPECT_EQ(FixIt::suggestion(kClsoe), (FixSuggestion{"clsoe", "close"}));
    EXPECT_EQ(FixIt::suggestion("unknown function `smaa`; did you mean `sma`?"), (FixSuggestion{"smaa", "sma"}));
    // The whole message must match: another opening, a trailing full stop, an empty name or a
    // second suggestion each rule it out, as does a message that merely quotes a word.
    for (const char* m : {"no such name `clsoe`; did you mean `close`?", "unknown name `clsoe`; did you mean `close`?.",
                          "unknown name ``; did you mean `close`?", "unknown name `a`; did you mean `b` or `c`?",
                          "no `size`: every position gets equal weight"})
        EXPECT_FALSE(FixIt::suggestion(QString::fromLatin1(m))) << m;
}

TEST(FixIt, ReplacesOnlyAWholeWordInTheRange) {
    const QString text = "x = clsoe + 1";
    auto e = FixIt::edit(kClsoe, {4, 5}, text);
    ASSERT_TRUE(e);
    EXPECT_EQ(applied(text, *e), "x = close + 1");
    // An empty selection puts the caret right after the new word: 4 + 5 = 9.
    EXPECT_EQ(e->selection, (TextRange{9, 0}));
    const QString inside = "y = max_x + x";
    // The range covers the whole expression. An underscore counts as part of a word, so the x's in
    // `max_x` are skipped and the one at 12 is replaced.
    auto x = FixIt::edit("unknown name `x`; did you mean `z`?", {4, 9}, inside);
    ASSERT_TRUE(x);
    EXPECT_EQ(applied(inside, *x), "y = max_x + z");
    EXPECT_FALSE(FixIt::edit("unknown name `x`; did you mean `z`?", {4, 5}, inside)) << "only x inside max_x";
    // The accented letter counts as a letter too, so the word is really "éclsoe" and doesn't
    // match.
    EXPECT_FALSE(FixIt::edit(kClsoe, {3, 9}, QString::fromUtf8("x = \u00e9clsoe"))) << "a letter before it";
    EXPECT_TRUE(FixIt::edit(kClsoe, {4, 100}, text)) << "clipped to the text";
    // A range that starts past the end of the text has nothing left after clipping, unlike the one
    // above that merely runs over it.
    EXPECT_FALSE(FixIt::edit(kClsoe, {40, 5}, text));
    EXPECT_FALSE(FixIt::edit("unknown name `x`", {0, 1}, "x"));
}

TEST(FixIt, AllAtOnceIsOneChangeFromTheEnd) {
    const QString text = "a = clsoe\nb = smaa(clsoe, 2)\n";
    const QString fn = "unknown function `smaa`; did you mean `sma`?";
    // Five diagnostics give three edits: the repeated one is folded into its twin, and the last
    // has no suggestion.
    std::vector<FixableDiagnostic> ds = {{kClsoe, {4, 5}}, {fn, {14, 4}}, {kClsoe, {19, 5}},
                                         {kClsoe, {19, 5}},  // the same word twice: one edit
                                         {"unknown name `q`", {0, 1}}};
    auto edits = FixIt::edits(ds, text);
    ASSERT_EQ(edits.size(), 3u);
    // Working from the end keeps the remaining offsets valid. Replacing `smaa` at 14 first would
    // shorten the text by one and move the `clsoe` at 19 to 18.
    EXPECT_GT(edits[0].range.location, edits[1].range.location);
    EXPECT_GT(edits[1].range.location, edits[2].range.location);
    QString out = text;
    for (const LineEdit& e : edits) out = applied(out, e);
    EXPECT_EQ(out, "a = close\nb = sma(close, 2)\n");
}
