// The reference's inline Markdown as styled runs, source colouring, and the table columns that wrap.
#include <gtest/gtest.h>

#include "kit/App/DocText.h"

using namespace qm;
using namespace qm::kit;

namespace {

// Runs written compactly: plain text as it is, a styled run as {flags:text}, where the flags are
// b (bold), i (italic), s (strikethrough), c (code) and l=<address> (link).
std::string describe(const std::vector<DocRun>& runs) {
    // The flags come out in the fixed order b, i, s, c, l, so an expected string has to follow it:
    // a bold link is {bl=#the-lockbox:lockbox}, not {l=...}. Braces inside a run's text are not
    // escaped, so a case whose text holds them would be hard to tell from a styled run.
    std::string out;
    for (const DocRun& r : runs) {
        std::string flags = std::string(r.bold ? "b" : "") + (r.italic ? "i" : "") + (r.strike ? "s" : "") +
                            (r.code ? "c" : "") + (r.link.isEmpty() ? "" : "l=" + r.link.toStdString());
        out += flags.empty() ? r.text.toStdString() : "{" + flags + ":" + r.text.toStdString() + "}";
    }
    return out;
}

// Both strings are UTF-8 literals; runs is the result in the notation of describe().
struct InlineCase {
    const char* text;
    const char* runs;
};

// Carries no state of its own; it ties the table of cases below to the one test body.
class Inline : public ::testing::TestWithParam<InlineCase> {};

TEST_P(Inline, RendersAsExpected) {
    const InlineCase& c = GetParam();
    const auto runs = DocText::inlineRuns(QString::fromUtf8(c.text));
    EXPECT_EQ(describe(runs), c.runs) << "text: " << c.text;
    // Clearing the text of two copies leaves the style and the link to compare, so equal
    // neighbours mean a run was split without need. Starting at 1 and looking back keeps the loop
    // out of an empty list, where size() - 1 would wrap round.
    for (size_t i = 1; i < runs.size(); ++i) {
        DocRun a = runs[i - 1], b = runs[i];
        a.text.clear();
        b.text.clear();
        EXPECT_FALSE(a == b) << "neighbouring runs of one style are one run: " << c.text;
    }
}

// The cases are numbered by position in the test names, so one put in the middle renumbers those
// after it. Neighbouring literals such as "the }{bl=" show where a style changes inside one link:
// the address is repeated on each run.
INSTANTIATE_TEST_SUITE_P(
    DocText, Inline,
    ::testing::Values(
        InlineCase{"plain words", "plain words"},
        InlineCase{"use `sma` here", "use {c:sma} here"},
        InlineCase{"**strong** word", "{b:strong} word"},
        InlineCase{"*one* and _two_", "{i:one} and {i:two}"},
        InlineCase{"~~gone~~ and ~also~", "{s:gone} and {s:also}"},
        InlineCase{"[Quillmar](https://x.org/a_b)", "{l=https://x.org/a_b:Quillmar}"},
        InlineCase{"see [the **lockbox**](#the-lockbox).", "see {l=#the-lockbox:the }{bl=#the-lockbox:lockbox}."},
        InlineCase{"[a](<b c> \"title\")", "{l=b c:a}"},
        InlineCase{"<https://quillmar.app/help>", "{l=https://quillmar.app/help:https://quillmar.app/help}"},
        // Block syntax and white space stay as written.
        InlineCase{"# Not a heading", "# Not a heading"},
        InlineCase{"line one\n\nline  two", "line one\n\nline  two"},
        InlineCase{"- item\n> quote\n    indented", "- item\n> quote\n    indented"},
        // What is not emphasis.
        InlineCase{"snake_case_name", "snake_case_name"},
        InlineCase{"2 * 3 * 4", "2 * 3 * 4"},
        InlineCase{"**unclosed and *half", "**unclosed and *half"},
        InlineCase{"~~~three~~~", "~~~three~~~"},
        InlineCase{"\\*not em\\* and \\`tick\\`", "*not em* and `tick`"},
        InlineCase{"`**not bold**`", "{c:**not bold**}"},
        InlineCase{"``a ` b`` and ` c `", "{c:a ` b} and {c:c}"},
        InlineCase{"`never closed", "`never closed"},
        InlineCase{"[no link] (x) and [dangling", "[no link] (x) and [dangling"},
        // Nesting.
        InlineCase{"***both***", "{bi:both}"},
        InlineCase{"*a **b** c*", "{i:a }{bi:b}{i: c}"},
        InlineCase{"[outer [inner](#i)](#o)", "[outer {l=#i:inner}](#o)"},
        InlineCase{"", ""}));

// The engine's sentences quote code between backticks and are no Markdown: only the pairs of
// backticks make code, without their marks; stars, underscores and brackets stay as written.
TEST(DocText, AnEnginesSentenceShowsItsCodeSpansAsCodeAndNothingElseAsMarkdown) {
    // Two rules meet in "`a``b`": the marks pair from the left, giving the spans a and b, and as
    // both are code and touch they come back as the one run ab. A pair with nothing between, as in
    // "empty ``", stays in the text, and so does a mark without a partner.
    const std::vector<std::pair<QString, std::string>> cases = {
        {"the script has no `rank by`: they are taken in security id order",
         "the script has no {c:rank by}: they are taken in security id order"},
        {"`NO_RANK`", "{c:NO_RANK}"},
        {"use *close* or __open__ [here](x)", "use *close* or __open__ [here](x)"},
        {"a lone ` stays", "a lone ` stays"},
        {"empty `` is no code, `a` and `b`", "empty `` is no code, {c:a} and {c:b}"},
        {"`a``b`", "{c:ab}"},
        {"", ""},
    };
    for (const auto& [text, runs] : cases) {
        // The failure message then names the sentence, which the comparison of the runs alone
        // would not show.
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(describe(DocText::codeSpans(text)), runs);
    }
    // The backticks are already gone from the runs, so joining their texts gives the sentence
    // without marks.
    EXPECT_EQ(DocText::plainText(DocText::codeSpans("no `rank by` here")), "no rank by here");
    EXPECT_TRUE(DocText::codeSpans("").empty());
}

TEST(DocText, TextTheParserCannotTakeComesBackWholeAndPlain) {
    // 0xD800 is the first half of a surrogate pair with no second half, so the string is not valid
    // UTF-16. The good Markdown on both sides of it has to stay unrendered too: a half-parsed
    // result would lose or change characters of the source.
    const QString broken = QStringLiteral("**x** ") + QChar(0xD800) + QStringLiteral(" `y`");
    auto runs = DocText::inlineRuns(broken);
    ASSERT_EQ(runs.size(), 1u);
    // The expected run sets the text and leaves the style at its defaults, so this also checks
    // that no flag or link is set.
    EXPECT_EQ(runs[0], DocRun{broken});

    QString deep = QStringLiteral("x");
    // Each turn puts three characters on either side, so 100 turns make 601 characters with
    // emphasis nested 100 deep. The text must come back with its stars, in one run, instead of
    // partly rendered.
    for (int i = 0; i < 100; ++i) deep = QStringLiteral("*a ") + deep + QStringLiteral(" a*");
    runs = DocText::inlineRuns(deep);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].text, deep);
    EXPECT_FALSE(runs[0].italic);

    QString shallow = QStringLiteral("x");
    // Three turns give "*a *a *a x a* a* a*". Each level adds italic to text that is italic
    // already, so the seven words share one style and merge.
    for (int i = 0; i < 3; ++i) shallow = QStringLiteral("*a ") + shallow + QStringLiteral(" a*");
    runs = DocText::inlineRuns(shallow);
    ASSERT_EQ(runs.size(), 1u) << "nested italics are one italic run";
    EXPECT_TRUE(runs[0].italic) << "moderate nesting still renders";
    EXPECT_EQ(runs[0].text, QStringLiteral("a a a x a a a"));
}

TEST(DocText, RichTextKeepsWhiteSpaceAndEscapesMarkup) {
    // The one input mixes what must be escaped (<b>, &, the quotes in the address) with what must
    // survive (the line break and two spaces before the link). The second argument is the font
    // family for code.
    const QString html = DocText::html(DocText::inlineRuns(QStringLiteral("a <b> & `x`\n  [l](https://q.org?a=1&b=\"2\")")),
                                       QStringLiteral("Mono"));
    // Without pre-wrap, rich text would collapse the line break and the double spaces that the
    // runs keep.
    EXPECT_TRUE(html.contains(QStringLiteral("white-space:pre-wrap")));
    EXPECT_TRUE(html.contains(QStringLiteral("a &lt;b&gt; &amp; ")));
    EXPECT_TRUE(html.contains(QStringLiteral("font-family:'Mono'\">x</span>")));
    // The address sits in a double-quoted attribute, so a bare quote in it would end the attribute
    // early; & is escaped there as well.
    EXPECT_TRUE(html.contains(QStringLiteral("\n  <a href=\"https://q.org?a=1&amp;b=&quot;2&quot;\">l</a>")));
    EXPECT_EQ(DocText::plainText(DocText::inlineRuns(QStringLiteral("**a** `b`"))), QStringLiteral("a b"));
}

TEST(DocText, SourceTokensAreKeptOnlyWhereTheyFit) {
    // The emoji is two UTF-16 units in a QString but four bytes in UTF-8. Ranges counted in bytes
    // would overrun the end or cut the wrong text, so it stands inside the comment, near the end
    // of the source.
    const QString source = QStringLiteral("param entry_level = 10 in 5..30 step 5 // \U0001F600 note");
    const auto tokens = DocText::highlighted(source);
    ASSERT_FALSE(tokens.empty());
    // Each flag needs the kind and the text to agree on the same token. Further tokens are
    // allowed, so a change in how the rest of the line is coloured does not fail the test.
    bool keyword = false, number = false, comment = false;
    for (const auto& t : tokens) {
        // Both bounds are checked before mid(), which clips a range that is too long and would
        // hide the mistake.
        EXPECT_GE(t.range.location, 0);
        EXPECT_LE(t.range.end(), source.size());
        const QString text = source.mid(t.range.location, t.range.length);
        keyword = keyword || (t.kind == SyntaxKind::keyword && text == QStringLiteral("param"));
        number = number || (t.kind == SyntaxKind::number && text == QStringLiteral("10"));
        comment = comment || (t.kind == SyntaxKind::comment && text.startsWith(QStringLiteral("//")));
    }
    EXPECT_TRUE(keyword);
    EXPECT_TRUE(number);
    EXPECT_TRUE(comment);
    EXPECT_TRUE(DocText::highlighted(QString()).empty());
}

// Rows hold body cells and may differ in length; wrapping holds the zero-based indexes of the
// columns expected to wrap.
struct WrapCase {
    std::vector<std::vector<std::string>> rows;
    std::set<int> wrapping;
};

TEST(DocText, ColumnsWrapWhenABodyCellHoldsMoreThanSixtyCharacters) {
    // The two lengths lie on either side of the limit: 60 characters still fit, 61 wrap.
    const std::string sixty(60, 'x'), sixtyOne(61, 'x');
    std::string accents60, accents61;  // "é" as e and a combining accent: two code units, one character
    // Sixty of these are 180 bytes and 120 UTF-16 units, yet 60 characters as a reader sees them.
    // Counting bytes or units would wrap the column wrongly.
    for (int i = 0; i < 60; ++i) accents60 += "e\xCC\x81";
    accents61 = accents60 + "e\xCC\x81";
    // One long cell is enough for its column, in whichever row it stands: in the third case column
    // 2 exists in the second row alone. A table without rows gives an empty set.
    const std::vector<WrapCase> cases = {
        {{{"short", sixty}, {"a", "b"}}, {}},
        {{{"short", sixtyOne}, {"a", "b"}}, {1}},
        {{{"a"}, {"b", "c", sixtyOne}}, {2}},
        {{{sixtyOne, sixtyOne}}, {0, 1}},
        {{{accents60}}, {}},
        {{{accents61}}, {0}},
        {{}, {}},
    };
    // The cases have no names, so the index in the message tells which one failed.
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(DocText::wrappingColumns(cases[i].rows), cases[i].wrapping) << "case " << i;
}

}  // namespace
