// Shifting, commenting and moving lines, soft tabs, closing braces and bracket matching.
#include <gtest/gtest.h>

#include "EditorPrint.h"

#include "kit/Editor/LineEdits.h"

using namespace qm::kit;

namespace {

// The text after the edit with the selection marked: "[" and "]" around it, "|" for a caret.
QString shown(const QString& text, const std::optional<LineEdit>& edit) {
    // An absent edit gets its own marker, so a test can tell "no edit" from an edit that leaves
    // the text as it was.
    if (!edit) return QStringLiteral("<nothing>");
    QString out = applied(text, *edit);
    const TextRange s = edit->selection;
    if (s.length == 0) return out.insert(s.location, u'|');
    // The end goes in first. Inserting the opening bracket first would push the end one character
    // to the right and misplace the closing one.
    out.insert(s.end(), u']');
    return out.insert(s.location, u'[');
}

}  // namespace

TEST(LineEdits, TouchedLines) {
    const QString text = "ab\ncd\nef";
    // Offset 4 lies in "cd", which starts at 3. The line's range is {3, 2}, without its line feed.
    EXPECT_EQ(LineEdits::lines(text, {4, 0}).lines, (std::vector<TextRange>{{3, 2}}));
    auto two = LineEdits::lines(text, {0, 6});  // both lines with the line feed: ends at the third's start
    EXPECT_EQ(two.lines, (std::vector<TextRange>{{0, 2}, {3, 2}}));
    EXPECT_EQ(two.range, (TextRange{0, 5}));
    // A caret after the final line feed touches the empty last line, which has a range of length
    // 0.
    EXPECT_EQ(LineEdits::lines("ab\n", {3, 0}).lines, (std::vector<TextRange>{{3, 0}}));
    // A carriage return and line feed make one break and belong to neither line: "a" keeps length
    // 1 and "b" starts at 3.
    EXPECT_EQ(LineEdits::lines("a\r\nb", {0, 4}).lines, (std::vector<TextRange>{{0, 1}, {3, 1}}));
}

TEST(LineEdits, ShiftRightAndLeft) {
    EXPECT_EQ(shown("ab\ncd", LineEdits::shiftRight("ab\ncd", {1, 0})), "  a|b\ncd");
    // The empty middle line gets no spaces, so no trailing blanks appear. The selection starts
    // before the inserted spaces and grows with the text, from 6 characters to 10.
    EXPECT_EQ(shown("ab\n\ncd", LineEdits::shiftRight("ab\n\ncd", {0, 6})), "[  ab\n\n  cd]");
    // An empty line alone still yields an edit, one that changes nothing, so the marker is a caret
    // and not "<nothing>".
    EXPECT_EQ(shown("\n", LineEdits::shiftRight("\n", {0, 0})), "|\n");
    struct Case {
        QString text;
        qsizetype caret;
        QString want;
    };
    // One shift removes a tab, or at most two spaces, and less when the line has less. In "   ab"
    // with the caret at 4, two spaces go and the caret moves to 2. A caret inside the removed part
    // lands at the line's start instead of going negative.
    for (const Case& c : std::vector<Case>{{"\tab", 2, "a|b"},
                                           {"   ab", 4, " a|b"},
                                           {" ab", 0, "|ab"},
                                           {"   ab", 1, "| ab"},  // between the removed spaces
                                           {"ab", 1, "<nothing>"}})
        EXPECT_EQ(shown(c.text, LineEdits::shiftLeft(c.text, {c.caret, 0})), c.want) << c.text.toStdString();
}

TEST(LineEdits, ToggleComment) {
    const QString text = "  a\n\n    b";
    auto on = LineEdits::toggleComment(text, {0, text.size()});
    const QString commented = applied(text, on);
    // The marker goes at the smallest indentation of the lines that aren't empty, here 2. The
    // deeper line keeps its two extra spaces after the marker, which is what lets the second
    // toggle restore the text exactly.
    EXPECT_EQ(commented, "  // a\n\n  //   b");
    EXPECT_EQ(applied(commented, LineEdits::toggleComment(commented, {0, commented.size()})), text);
    EXPECT_EQ(applied("//x", LineEdits::toggleComment("//x", {0, 0})), "x");
    // Lines are uncommented only when all of them are comments. In this mix both get a marker, so
    // "// x" becomes "// // x" and a second toggle can bring it back.
    EXPECT_EQ(applied("// x\nb", LineEdits::toggleComment("// x\nb", {0, 6})), "// // x\n// b");
    EXPECT_EQ(applied(" \n", LineEdits::toggleComment(" \n", {0, 0})), " \n");
}

TEST(LineEdits, MoveLines) {
    const QString text = "a\nbb\nc";
    // The caret keeps its place within the moved line: it is one character into "bb" before and
    // after the move.
    EXPECT_EQ(shown(text, LineEdits::moveLines(text, {3, 0}, true)), "b|b\na\nc");
    // The last line has no line feed, so the move has to rearrange the break too: the text must
    // not end in a new line feed or join "c" with "bb".
    EXPECT_EQ(shown(text, LineEdits::moveLines(text, {3, 0}, false)), "a\nc\nb|b");
    EXPECT_EQ(shown(text, LineEdits::moveLines(text, {0, 0}, true)), "<nothing>");
    EXPECT_EQ(shown(text, LineEdits::moveLines(text, {5, 1}, false)), "<nothing>");
    EXPECT_EQ(shown(text, LineEdits::moveLines(text, {0, 4}, false)), "c\n[a\nbb]");
}

TEST(LineEdits, SoftTabAndClosingBrace) {
    // Spaces fill up to the next even column: column 0 needs two, and column 3 in the next check
    // needs one.
    EXPECT_EQ(LineEdits::softTab("x\n", 2), "  ");
    EXPECT_EQ(LineEdits::softTab("x\nabc", 5), " ");
    const QString nested = "a {\n  b {\n    c\n    ";
    // The caret's line holds four spaces. The nearest open brace is the one after "b", indented by
    // 2, so the line shrinks to two spaces before the brace goes in. The outer brace after "a"
    // must not be chosen.
    EXPECT_EQ(shown(nested, LineEdits::closingBrace(nested, nested.size())), "a {\n  b {\n    c\n  }|");
    const QString atOpener = "a {\n  b {\n    c\n  ";
    EXPECT_FALSE(LineEdits::closingBrace(atOpener, atOpener.size())) << "already at the opener's indentation";
    EXPECT_FALSE(LineEdits::closingBrace("x {\n  y ", 8)) << "text before the caret";
    EXPECT_FALSE(LineEdits::closingBrace("x \"{\"\n  ", 8)) << "a brace in a string";
    EXPECT_FALSE(LineEdits::closingBrace("x // {\n  ", 9)) << "a brace in a comment";
    // Offset 9 lies beyond this three-character text, which has no open brace either. The answer
    // is no edit.
    EXPECT_FALSE(LineEdits::closingBrace("x\n ", 9));
}

TEST(LineEdits, MatchingOpener) {
    const QString call = "f(a[1], \"(\")";
    // The closing parenthesis is at 11 and its partner at 1. The parenthesis inside the string, at
    // 9, must be skipped or it would be taken as the partner.
    EXPECT_EQ(LineEdits::matchingOpener(call, call.size() - 1), 1);
    EXPECT_EQ(LineEdits::matchingOpener(call, 5), 3);
    // The kinds have to agree: a bracket doesn't close a parenthesis. The next two checks ask at a
    // character that closes nothing and at the end of the text.
    EXPECT_FALSE(LineEdits::matchingOpener("(]", 1));
    EXPECT_FALSE(LineEdits::matchingOpener("(a", 1));
    EXPECT_FALSE(LineEdits::matchingOpener("()", 2));
    // The brace at 5 is inside a comment. Counting it would leave the real one at 7 without a
    // partner.
    EXPECT_EQ(LineEdits::matchingOpener("{ // }\n}", 7), 0);
}
