// Tokens, word tables, names and renaming of script text.
#include <gtest/gtest.h>

#include "EditorPrint.h"

#include <QFile>
#include <nlohmann/json.hpp>

#include "kit/Editor/ScriptSyntax.h"
#include "kit/Editor/SourceText.h"

using namespace qm::kit;

namespace {

// Checks the script scanner from raw tokens up to renaming, with positions counted in UTF-16 units
// of a QString. The word lists and the token boundaries are compared with a JSON fixture, whose
// offsets are in bytes and must be converted first. Colouring, symbols and renames are checked on
// short scripts written out in the tests. Helpers turn tokens and rename results into plain
// strings, so a whole case is compared at once and a failure shows all of it.
nlohmann::json boundaryTable() {
    QFile f(QString(QM_FIXTURES_DIR) + "/lang-tokens/tokens.json");
    // An ASSERT can't be used in a function that returns a value. If the file doesn't open, the
    // empty text makes parse throw, so the test still stops here.
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return nlohmann::json::parse(f.readAll().toStdString());
}

// The names must match the kinds spelled in the fixture, so operator_ drops the underscore it
// needs in C++.
const char* rawKindName(ScriptSyntax::RawKind k) {
    switch (k) {
    case ScriptSyntax::RawKind::word: return "word";
    case ScriptSyntax::RawKind::number: return "number";
    case ScriptSyntax::RawKind::string: return "string";
    case ScriptSyntax::RawKind::comment: return "comment";
    case ScriptSyntax::RawKind::operator_: return "operator";
    }
    return "";
}

std::vector<QString> fromJson(const nlohmann::json& j) {
    std::vector<QString> out;
    for (const auto& s : j) out.push_back(QString::fromStdString(s.get<std::string>()));
    return out;
}

// "kind:text" for each coloured token, to compare whole lines at once.
QStringList coloured(const QString& text) {
    QStringList out;
    for (const SyntaxToken& t : ScriptSyntax::tokens(text))
        out << QString::fromLatin1(syntaxKindName(t.kind)) + u':' + text.mid(t.range.location, t.range.length);
    return out;
}

// Gives the three outcomes of a rename as text: no result at all, a refusal with its message, or
// the script after the edit is applied.
QString renamed(const QString& text, qsizetype at, const QString& to) {
    RenameResult r = ScriptSyntax::rename(at, text, to);
    if (!r) return QStringLiteral("<nothing>");
    if (auto* refused = std::get_if<RenameRefusal>(&*r)) return QStringLiteral("<refused> ") + refused->message;
    return applied(text, std::get<RenameDone>(*r).edit);
}

}  // namespace

TEST(ScriptSyntax, WordTablesAreTheSharedOnes) {
    auto table = boundaryTable();
    // The lists are compared as vectors, so the order of the words counts as well as the words
    // themselves.
    EXPECT_EQ(ScriptSyntax::keywordList(), fromJson(table["keywords"]));
    EXPECT_EQ(ScriptSyntax::functionList(), fromJson(table["functions"]));
    EXPECT_EQ(ScriptSyntax::seriesList(), fromJson(table["series"]));
    // Fixed counts catch a word added to or dropped from both the code and the fixture, which the
    // comparisons above would let through.
    EXPECT_EQ(ScriptSyntax::keywords().size(), 43);
    EXPECT_EQ(ScriptSyntax::functions().size(), 73);
    EXPECT_EQ(ScriptSyntax::series().size(), 10);
}

// The scanner cuts where the engine's lexer does: the same table, its byte offsets brought to the
// text view's units through SourceText.
TEST(ScriptSyntax, ScannerCutsWhereTheEngineDoes) {
    auto table = boundaryTable();
    // With an empty table the loop would check nothing and the test would pass.
    ASSERT_GT(table["cases"].size(), 20u);
    for (const auto& c : table["cases"]) {
        const QString text = QString::fromStdString(c["text"].get<std::string>());
        QStringList want, got;
        for (const auto& t : c["tokens"]) {
            // A fixture token is its kind, start byte and end byte, while a TextRange holds a
            // location and a length. In "aéb" the bytes 1 to 3 become location 1, length 1. Both
            // sides are then written as kind@location+length.
            TextRange r = SourceText::range(t[1].get<int64_t>(), t[2].get<int64_t>(), text);
            want << QString::fromStdString(t[0].get<std::string>()) + u'@' + QString::number(r.location) + u'+' +
                        QString::number(r.length);
        }
        for (const auto& t : ScriptSyntax::rawTokens(text))
            got << QString::fromLatin1(rawKindName(t.kind)) + u'@' + QString::number(t.range.location) + u'+' +
                       QString::number(t.range.length);
        EXPECT_EQ(got, want) << text.toStdString();
    }
}

TEST(ScriptSyntax, ClassifiesWordsByContext) {
    struct Case {
        QString text;
        QStringList want;
    };
    // A word such as max is a function only when a bracket follows on the same line; spaces may
    // come between, a line break may not. Otherwise it's a keyword if it can be one, and sma gets
    // no colour at all. Params hold for the whole text, so len is coloured even above its
    // declaration, but declaring a param named max doesn't take the keyword away. A percent sign
    // directly after a param joins its token. Unknown names, brackets and commas give no token.
    const std::vector<Case> cases = {
        {"", {}},
        {"  \n\n \t", {}},
        {"max(a, b)", {"function:max"}},
        {"max 3", {"keyword:max", "number:3"}},
        {"series (x)", {"function:series"}},
        {"series", {}},
        {"sma (close, 5)", {"function:sma", "series:close", "number:5"}},
        {"sma\n(close)", {"series:close"}},
        {"param len = 20\nenter when close > len", {"keyword:param", "param:len", "operator:=", "number:20",
                                                     "keyword:enter", "keyword:when", "series:close", "operator:>",
                                                     "param:len"}},
        {"x = len\nparam len = 2", {"operator:=", "param:len", "keyword:param", "param:len", "operator:=", "number:2"}},
        {"param max = 3\nmax 3", {"keyword:param", "keyword:max", "operator:=", "number:3", "keyword:max",
                                  "number:3"}},
        {"param w\nw% > 5", {"keyword:param", "param:w", "param:w%", "operator:>", "number:5"}},
        {"trend = sma(close, 50) // slow", {"operator:=", "function:sma", "series:close", "number:50",
                                            "comment:// slow"}},
    };
    for (const Case& c : cases) EXPECT_EQ(coloured(c.text), c.want) << c.text.toStdString();
}

TEST(ScriptSyntax, SymbolsAreParamsAndStatementBindings) {
    const QString text = "param len = 20\ntrend = sma(close, len)\nx, y = 1\nenter when trend > len // trend\n"
                         "\"trend\"\nclose = 1\nz = trend(1)\n";
    // Finds the nth match counting from 0, by plain text search, so matches in comments and
    // strings count too: at("trend", 1) is the one after "when", at("trend", 2) the one in the
    // comment.
    auto at = [&](const char* word, int nth = 0) {
        qsizetype p = -1;
        for (int i = 0; i <= nth; ++i) p = text.indexOf(QString::fromLatin1(word), p + 1);
        return p;
    };
    auto len = ScriptSyntax::symbol(at("len", 1), text);
    ASSERT_TRUE(len);
    EXPECT_TRUE(len->isParam);
    // Asked from a use inside the call, the answer also includes the declaration before it and the
    // comparison after it.
    EXPECT_EQ(len->uses.size(), 3u);
    auto trend = ScriptSyntax::symbol(at("trend") + 5, text);  // just after the name
    ASSERT_TRUE(trend);
    EXPECT_FALSE(trend->isParam);
    // Not in the comment, the string or the call trend(1).
    EXPECT_EQ(trend->uses, (std::vector<TextRange>{{at("trend"), 5}, {at("trend", 1), 5}}));
    EXPECT_TRUE(ScriptSyntax::symbol(at("x"), text));
    EXPECT_FALSE(ScriptSyntax::symbol(at("y"), text)) << "only the first name of a statement binds";
    EXPECT_FALSE(ScriptSyntax::symbol(at("close", 1), text)) << "a series word is never a symbol";
    EXPECT_FALSE(ScriptSyntax::symbol(at("enter"), text));
    // An offset outside the text at either end gets no symbol, so a caret that no longer fits the
    // text is answered like one on no name.
    EXPECT_FALSE(ScriptSyntax::symbol(-1, text));
    EXPECT_FALSE(ScriptSyntax::symbol(text.size() + 1, text));
    EXPECT_EQ(ScriptSyntax::occurrences(at("trend"), text).size(), 2u);
    EXPECT_TRUE(ScriptSyntax::occurrences(at("x"), text).empty()) << "used once: no occurrences";
}

// An answer remembered by the string's address or length alone would be wrong here, since
// replacing five characters with five others can leave both as they were.
TEST(ScriptSyntax, AnswersFollowATextChangedInPlace) {
    // The same string, changed in place to a text of the same length, is read anew each time.
    QString text = "param len = 20\ntrend = sma(close, len)\nenter when trend > len\n";
    const qsizetype trendAt = text.indexOf("trend");
    ASSERT_EQ(ScriptSyntax::occurrences(trendAt, text).size(), 2u);
    const auto before = ScriptSyntax::tokens(text);
    text.replace(trendAt, 5, "tremd");  // the binding is now used once
    // Built from pointer and size, so the characters are copied. A plain assignment would share
    // the same buffer and prove nothing about another string.
    const QString fresh = QString(text.constData(), text.size());  // another string of the same text
    EXPECT_EQ(ScriptSyntax::tokens(text), ScriptSyntax::tokens(fresh));
    EXPECT_TRUE(ScriptSyntax::occurrences(trendAt, text).empty());
    EXPECT_EQ(ScriptSyntax::symbol(trendAt, text)->name, "tremd");
    text.replace(trendAt, 5, "trend");
    EXPECT_EQ(ScriptSyntax::tokens(text), before);
    EXPECT_EQ(ScriptSyntax::occurrences(trendAt, text).size(), 2u);
    // A text of another length, then the first again.
    const QString other = text + "x = 1\n";
    EXPECT_GT(ScriptSyntax::tokens(other).size(), before.size());
    EXPECT_EQ(ScriptSyntax::tokens(text), before);
}

TEST(ScriptSyntax, RenameRewritesEveryUseOnly) {
    const QString text = "param len = 20\nx = sma(close, len) // len\nenter when len(2) > len\n";
    // Offset 7 is inside the first len. The comment and the call len(2) keep the old word, since
    // neither is a use of the param.
    EXPECT_EQ(renamed(text, 7, "n"), "param n = 20\nx = sma(close, n) // len\nenter when len(2) > n\n");
    // Renaming to the same name gives no result, neither an edit nor a refusal.
    EXPECT_EQ(renamed(text, 7, "len"), "<nothing>");
    // Assigning to close doesn't bind it, as it's a series word, so there's nothing to rename at
    // offset 0.
    EXPECT_EQ(renamed("close = 1\ny = close\n", 0, "c"),
              "<refused> Put the insertion point on a param or a binding to rename it.");
}

TEST(ScriptSyntax, RenameRefusesBadNames) {
    const QString text = "trend = 1\nother = trend\n// mention\n";
    // The messages are cut around the typed name, so each row below joins the opening quote, the
    // name and the reason. An empty name leaves the quotes with nothing between them.
    const QString notName = QString::fromUtf8("\u201D isn\u2019t a name: it starts with a letter or _, then has only "
                                              "letters, digits and _.");
    const QString own = QString::fromUtf8("\u201D is one of the language\u2019s own words.");
    const QString taken = QString::fromUtf8("\u201D is already a name in this script.");
    const QString open = QString::fromUtf8("<refused> \u201C");
    struct Case {
        QString to, want;
    };
    // Only ASCII letters count, which is why café is refused. Function, series and keyword names
    // are all reserved. A word found only in a comment is still free, so "mention" is accepted and
    // the comment stays as it is.
    for (const Case& c : std::vector<Case>{{"2x", open + "2x" + notName},
                                           {"my-name", open + "my-name" + notName},
                                           {"", open + notName},
                                           {QString::fromUtf8("caf\u00e9"), open + QString::fromUtf8("caf\u00e9") + notName},
                                           {"close", open + "close" + own},
                                           {"sma", open + "sma" + own},
                                           {"max", open + "max" + own},
                                           {"scan", open + "scan" + own},
                                           {"other", open + "other" + taken},
                                           {"mention", "mention = 1\nother = mention\n// mention\n"}})
        EXPECT_EQ(renamed(text, 0, c.to), c.want)
            << c.to.toStdString();
}

TEST(ScriptSyntax, RenameMovesTheCaret) {
    const QString text = "abc = 1\ny = abc + abc\n";  // uses at 0, 12, 18
    // The caret comes back as a position in the new text. Each use before it shifts it by the
    // difference in length, and within its own use it keeps its distance from the start, but no
    // further than the new name's end.
    auto caretAfter = [&](qsizetype at, const char* to) {
        RenameResult r = ScriptSyntax::rename(at, text, QString::fromLatin1(to));
        return std::get<RenameDone>(*r).edit.selection;
    };
    EXPECT_EQ(caretAfter(3, "abcde"), (TextRange{5, 0}));    // end of a 3-unit name → end of the new one
    EXPECT_EQ(caretAfter(3, "q"), (TextRange{1, 0}));        // after the one unit
    // The second use ends at 15. The first use grew by 2, so the second now starts at 14 and its
    // five units end at 19.
    EXPECT_EQ(caretAfter(15, "abcde"), (TextRange{19, 0}));  // at the end of the second use
    EXPECT_EQ(caretAfter(1, "abcde"), (TextRange{1, 0}));
    // Two earlier uses grew by 2 each, moving the third from 18 to 22; the caret stays one unit
    // inside it, at 23.
    EXPECT_EQ(caretAfter(19, "abcde"), (TextRange{23, 0}));  // inside the third use
    RenameResult r = ScriptSyntax::rename(19, text, "abcde");
    EXPECT_EQ(std::get<RenameDone>(*r).old, "abc");
    EXPECT_EQ(applied(text, std::get<RenameDone>(*r).edit), "abcde = 1\ny = abcde + abcde\n");
}
