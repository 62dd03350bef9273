// Completions, quick help, call tips, definitions, the fitness language and the reference topics.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>

#include "core/run/FillReasonWords.h"
#include "engine/lang/Assist.h"
#include "engine/lang/Checker.h"
#include "engine/lang/Condition.h"
#include "engine/lang/Docs.h"
#include "engine/lang/Fitness.h"
#include "engine/lang/Reference.h"
#include "engine/lang/ReferenceText.h"

using namespace qm::engine::lang;

namespace {

// Holds two half-typed words, `tr` and `next_o`, and uses `lookback` before the line that declares
// it. The tests find their places by searching for text, but some also expect line numbers, such
// as 3 for `trend` and 6 for the param, so a line added above those breaks them.
const std::string kScript =
    "strategy \"T\" {\n"                 // 0
    "  universe all\n"                   // 15
    "  trend sma(close, lookback)\n"     // 30
    "  enter long when close > tr\n"     // 61
    "  fill next_o\n"                    // 91
    "  param lookback = 50 in 20..200\n" // 106
    "}\n";

// Keeps the order of the items, so comparing the result checks the ranking as well as the choice.
std::vector<std::string> labels(const qm::core::ScriptCompletion& c) {
    std::vector<std::string> out;
    for (const auto& i : c.items) out.push_back(i.label);
    return out;
}

}  // namespace

// Asks for completions at different kinds of place and checks that the place decides what is
// offered.
TEST(LangAssist, CompletesNamesWordsAndStatements) {
    // After `close > tr`: the binding `trend` first, and the function `true_range(`.
    size_t at = kScript.find("> tr") + 4;
    auto c = complete(kScript, static_cast<int64_t>(at));
    EXPECT_EQ(c.prefix, "tr");
    // The range to replace begins where the typed prefix does, two bytes back, so accepting an
    // item overwrites `tr` instead of adding to it.
    EXPECT_EQ(c.replace.start, static_cast<int64_t>(at - 2));
    ASSERT_GE(c.items.size(), 2u);
    EXPECT_EQ(c.items[0].label, "trend");
    EXPECT_EQ(c.items[0].kind, qm::core::CompletionKind::binding);
    EXPECT_EQ(c.items[0].detail, "Price · line 3");
    bool fn = false;
    // A function's inserted text carries the opening bracket, which its label leaves out.
    for (const auto& i : c.items) fn |= i.label == "true_range" && i.insert == "true_range(";
    EXPECT_TRUE(fn);
    // After `fill`: the three timings, filtered by the prefix.
    auto f = complete(kScript, static_cast<int64_t>(kScript.find("next_o") + 6));
    EXPECT_EQ(labels(f), (std::vector<std::string>{"next_open"}));
    // At the start of a statement inside the block.
    std::string blank = "strategy \"T\" {\n  \n}\n";
    // The first line takes 15 bytes and the indent two more, so offset 17 is where a statement
    // would begin.
    auto s = complete(blank, 17);
    EXPECT_GT(s.items.size(), 20u);
    EXPECT_EQ(s.items[0].kind, qm::core::CompletionKind::statement);
    // Outside any block.
    auto o = complete("", 0);
    // With no block open, only what may stand at the top level is offered, in this order.
    EXPECT_EQ(labels(o), (std::vector<std::string>{"language 1", "scan \"\" {", "strategy \"\" {"}));
    // Inside a comment: nothing.
    auto k = complete("// sm", 5);
    EXPECT_TRUE(k.items.empty());
    // The range is empty at the caret: inside a comment `sm` isn't treated as a prefix to replace.
    EXPECT_EQ(k.replace.start, 5);
}

// Inside quotes the call around them decides what is offered: `members(` gives indexes and
// `close(` gives tickers.
TEST(LangAssist, CompletesDataNamesInsideQuotes) {
    AssistData data;
    // Listed with SYN500 first, while the answer below starts with SYN100, so the order given here
    // isn't the order offered.
    data.indexes = {{"SYN500", "500"}, {"SYN100", "100"}};
    data.tickers = {{"SYNSPY", "Synthetic market fund"}};
    const std::string frag = "universe members(\"";
    // Offset 18 is the end of the fragment, just after the opening quote, so the prefix is empty
    // and both indexes fit.
    auto c = complete(frag, 18, &data);
    EXPECT_EQ(c.prefix, "");
    ASSERT_EQ(c.items.size(), 2u);
    EXPECT_EQ(c.items[0].label, "SYN100");
    EXPECT_EQ(c.items[0].kind, qm::core::CompletionKind::index);
    // The fragment has no closing quote, so the inserted text brings one.
    EXPECT_EQ(c.items[0].insert, "SYN100\"");
    // The lower-case `syn` still finds SYNSPY. The quote is byte 10, so the part to replace starts
    // at 11, after it.
    auto t = complete("x = close(\"syn", 14, &data);
    ASSERT_EQ(t.items.size(), 1u);
    EXPECT_EQ(t.items[0].label, "SYNSPY");
    EXPECT_EQ(t.replace.start, 11);
    // Without data there are no names to offer, and a null pointer is an accepted way to say so.
    EXPECT_TRUE(complete(frag, 18, nullptr).items.empty());
}

// One query can answer several things at once: the word under the caret, its help, the call around
// it and where it is defined.
TEST(LangAssist, QuickHelpCallTipsAndDefinitions) {
    // On a function, inside its call.
    size_t smaAt = kScript.find("sma(");
    // One byte into the name is enough; the word reported still starts at its first letter.
    auto i = info(kScript, static_cast<int64_t>(smaAt + 1));
    ASSERT_TRUE(i.word && i.help);
    EXPECT_EQ(i.word->start, static_cast<int64_t>(smaAt));
    EXPECT_EQ(i.help->kind, "function");
    EXPECT_EQ(i.help->title, "sma(x, n)");
    EXPECT_EQ(i.help->anchor, "function-sma");
    // The call tip while typing the second argument.
    size_t inArg = kScript.find("lookback)") + 2;
    // The caret is inside `lookback`, the second argument, so this one answer carries both the tip
    // for the enclosing `sma` call and the help for the param.
    auto c = info(kScript, static_cast<int64_t>(inArg));
    ASSERT_TRUE(c.call);
    EXPECT_EQ(c.call->usage, "sma(x, n)");
    // Arguments count from 0, so 1 is the second.
    EXPECT_EQ(c.call->active, 1);
    ASSERT_EQ(c.call->args.size(), 2u);
    // An argument's start and end are offsets into the usage text, not into the script. In `sma(x,
    // n)` the `n` runs from 7 to 8.
    EXPECT_EQ(c.call->usage.substr(static_cast<size_t>(c.call->args[1].start),
                                   static_cast<size_t>(c.call->args[1].end - c.call->args[1].start)),
              "n");
    // The opening range covers the function's name and its bracket, four bytes for `sma(`.
    EXPECT_EQ(c.call->open.start, static_cast<int64_t>(smaAt));
    EXPECT_EQ(c.call->open.end, static_cast<int64_t>(smaAt + 4));
    // A param's use: help and its definition on line 6.
    ASSERT_TRUE(c.help);
    EXPECT_EQ(c.help->kind, "param");
    ASSERT_TRUE(c.definition && c.definition->line);
    // Definition lines count from 1: the param stands on the sixth line, below the place that uses
    // it.
    EXPECT_EQ(*c.definition->line, 6);
    EXPECT_EQ(c.definition->name->start, static_cast<int64_t>(kScript.find("lookback =")));
    // A statement keyword.
    auto s = info(kScript, static_cast<int64_t>(kScript.find("enter") + 1));
    ASSERT_TRUE(s.help);
    EXPECT_EQ(s.help->kind, "statement");
    EXPECT_EQ(s.help->anchor, "statement-enter");
    // Nothing at a blank place.
    EXPECT_EQ(info("\n\n", 1).toJson().dump(), "{}");
}

namespace {

// The reference's "language" topic; null when it has none.
const qm::core::ReferenceTopic* languageTopic() {
    // The pointer leads into the object referenceTopics() returns, so it is good only as long as
    // that object lives. Callers check for null before using it.
    for (const auto& t : referenceTopics().topics)
        if (t.id == "language") return &t;
    return nullptr;
}

}  // namespace

// Quick help links to headings by id, so a link with no heading behind it would lead nowhere. The
// loops over functions() and seriesWords() extend this to new entries: a function added without
// its heading in the language topic fails here.
TEST(LangAssist, QuickHelpAnchorsExistInTheLanguageTopic) {
    const qm::core::ReferenceTopic* lang = languageTopic();
    ASSERT_NE(lang, nullptr);
    std::set<std::string> ids;
    // Only headings are collected, since they are the blocks an anchor points at.
    for (const auto& b : lang->blocks)
        if (b.type == qm::core::DocBlock::Type::heading) ids.insert(b.id);
    // Samples each kind of anchor by hand. Ids use hyphens where the language has underscores, so
    // `true_range` is reached as function-true-range.
    for (const char* a : {"statement-enter", "statement-max-bars", "keyword-per", "series-close", "function-rsi", "unit-percent",
                          "diagnostic-unknown-name", "example-rsi2-pullback", "function-true-range"})
        EXPECT_TRUE(ids.count(a)) << a;
    for (const auto& f : functions()) EXPECT_TRUE(ids.count(anchorId("function", f.name))) << f.name;
    for (const auto& s : seriesWords()) EXPECT_TRUE(ids.count(anchorId("series", s.name))) << s.name;
}

// Checks the shape of every topic: it opens with a heading and has at most one of level 1.
TEST(LangReference, TopicsAndTheirAnchors) {
    const auto& ref = referenceTopics();
    std::vector<std::string> ids;
    std::set<std::string> anchors;
    for (const auto& t : ref.topics) {
        ids.push_back(t.id);
        int level1 = 0;
        for (const auto& b : t.blocks) {
            if (b.type != qm::core::DocBlock::Type::heading) continue;
            level1 += b.level == 1;
            anchors.insert(b.id);
            // The length is tested first because size() - 6 would wrap round for a shorter id and
            // make substr throw.
            EXPECT_FALSE(b.id.size() >= 6 && b.id.substr(b.id.size() - 6) == "-intro") << b.id;
        }
        EXPECT_LE(level1, 1) << t.id;
        ASSERT_FALSE(t.blocks.empty());
        EXPECT_EQ(t.blocks[0].type, qm::core::DocBlock::Type::heading);
    }
    // The order counts as well as the names, so adding or moving a topic means changing this list.
    EXPECT_EQ(ids, (std::vector<std::string>{"start", "results", "settings", "research", "language", "import", "orders", "live",
                                             "verification"}));
    // Anchors of all topics are pooled, so this shows that each id exists somewhere, not in which
    // topic.
    for (const char* a : {"the-sample-project", "a-first-run", "a-trade", "check-it-reproduces", "is-this-result-luck",
                          "the-lockbox", "your-own-data", "golden-replays", "from-norgate"})
        EXPECT_TRUE(anchors.count(a)) << a;
    // The reply round-trips through its record.
    auto j = ref.toJson();
    auto back = qm::core::JsonIn(j).as<qm::core::ReferenceResult>();
    // A field dropped on the way to JSON or back would make the two differ.
    EXPECT_EQ(back, ref);
}

// The guide names a trade's exit reasons in the words the Trades tab shows, not the codes of the
// trades file.
TEST(LangReference, TheGuideNamesExitReasonsAsTheTradesTabDoes) {
    const auto& ref = referenceTopics();
    const auto start = std::find_if(ref.topics.begin(), ref.topics.end(), [](const auto& t) { return t.id == "start"; });
    ASSERT_NE(start, ref.topics.end());
    // Finds the heading, then reads the block directly after it. Putting another block between the
    // heading and its paragraph would break this test.
    const auto at = std::find_if(start->blocks.begin(), start->blocks.end(), [](const qm::core::DocBlock& b) {
        return b.type == qm::core::DocBlock::Type::heading && b.id == "a-trade";
    });
    ASSERT_NE(at, start->blocks.end());
    ASSERT_NE(at + 1, start->blocks.end());
    const std::string& text = (at + 1)->text;
    for (auto reason : {qm::core::FillReason::exitSignal, qm::core::FillReason::timeExit, qm::core::FillReason::stop}) {
        std::string words(qm::core::fillReasonWords(reason));
        // The first letter is lowered because the guide uses the words inside a sentence. The cast
        // matters: tolower is undefined for a negative char.
        words[0] = char(std::tolower(static_cast<unsigned char>(words[0])));
        EXPECT_NE(text.find(words), std::string::npos) << words << " in: " << text;
    }
    // The first two codes are sought bare, but STOP only in backticks, so the same letters in
    // running text don't count.
    for (const char* code : {"EXIT_SIGNAL", "TIME_EXIT", "`STOP`"}) EXPECT_EQ(text.find(code), std::string::npos) << code;
}

// Goes from the list of diagnostics to the headings, so a diagnostic added to diagnosticDocs()
// without a heading and a paragraph naming its code is caught.
TEST(LangReference, EachDiagnosticIsHeadedInWordsWithItsCodeInTheText) {
    const qm::core::ReferenceTopic* lang = languageTopic();
    ASSERT_NE(lang, nullptr);
    std::set<std::string> titles;
    for (const auto& d : diagnosticDocs()) {
        const std::string id = anchorId("diagnostic", d.code);
        const auto at = std::find_if(lang->blocks.begin(), lang->blocks.end(), [&](const qm::core::DocBlock& b) {
            return b.type == qm::core::DocBlock::Type::heading && b.id == id;
        });
        ASSERT_NE(at, lang->blocks.end()) << d.code;
        // A heading a person reads: words, not the upper-case code, and no two alike.
        EXPECT_EQ(at->text, d.title) << d.code;
        EXPECT_EQ(at->text.find('_'), std::string::npos) << d.code;
        EXPECT_NE(at->text, d.code);
        // insert reports false for a title already in the set, which is how two alike are found.
        EXPECT_TRUE(titles.insert(at->text).second) << at->text;
        // The code stays in the paragraph under it, where a search finds it.
        ASSERT_NE(at + 1, lang->blocks.end());
        EXPECT_NE((at + 1)->text.find("`" + std::string(d.code) + "`"), std::string::npos) << d.code;
    }
    // Keeps the test from passing on an empty or much shortened list.
    EXPECT_GE(titles.size(), 60u);
}

// The text gives seven blocks: heading, paragraph, bulleted list, numbered list, code, table and
// heading. The last heading follows a table row with no blank line between, so the heading alone
// must end the table.
TEST(LangReference, MarkdownBlocks) {
    auto b = parseMarkdown("# Title {#top}\n\nA para\ncontinued.\n\n- one\n- two\n\n1. first\n\n```qlm\nx = 1\n```\n\n| a | b |\n|---|---|\n| 1 | `x | y` |\n## Next step\n");
    ASSERT_EQ(b.size(), 7u);
    // An id in braces is taken as written and leaves the title; the last heading has none, so its
    // id is made from its words.
    EXPECT_EQ(b[0].id, "top");
    EXPECT_EQ(b[1].text, "A para continued.");
    EXPECT_EQ(b[2].items.size(), 2u);
    EXPECT_FALSE(b[2].ordered);
    EXPECT_TRUE(b[3].ordered);
    EXPECT_EQ(b[4].lang, "qlm");
    EXPECT_EQ(b[4].text, "x = 1");
    // The header row isn't among the rows, and a bar inside backticks doesn't split the cell.
    EXPECT_EQ(b[5].rows, (std::vector<std::vector<std::string>>{{"1", "`x | y`"}}));
    EXPECT_EQ(b[6].id, "next-step");
}

TEST(LangReference, EmbeddedExamplesEqualTheShippedFiles) {
    // Reads in binary, so line ends are compared as they are stored. A file that can't be opened
    // gives an empty string, not an exception.
    auto read = [](const char* rel) {
        std::ifstream f(std::filesystem::path(QM_SOURCE_DIR) / "resources" / "examples" / rel, std::ios::binary);
        std::stringstream ss;
        ss << f.rdbuf();
        return ss.str();
    };
    // The examples exist twice, as files and as text built into the engine, so an edit to one must
    // be made in the other.
    EXPECT_EQ(read("rsi2_pullback.qlm"), exampleText::rsi2Pullback);
    EXPECT_EQ(read("down_days_overtuned.qlm"), exampleText::downDaysOvertuned);
    EXPECT_EQ(read("ma_trend.qlm"), exampleText::maTrend);
    EXPECT_EQ(read("momentum_rotation.qlm"), exampleText::momentumRotation);
    EXPECT_EQ(read("scans/oversold_above_trend.qlm"), exampleText::oversoldAboveTrend);
}

TEST(LangFitness, ChecksAndEvaluates) {
    // A formula that checks has "" as its error here, because the loop turns a missing error into
    // "".
    struct F { const char* text; bool ok; const char* error; };
    // The fourth formula uses the typographic minus and times signs as UTF-8 bytes, together with
    // an exponent, and all are accepted. `Sharpe` fails on its capital alone, so measure names are
    // case-sensitive. `2 + 2` is well formed but is refused for naming no measure.
    const F cases[] = {
        {"cagr / max_drawdown", true, ""},
        {"sharpe - 0.5 * volatility", true, ""},
        {"(cagr + 1) * (1 - max_drawdown)", true, ""},
        {"sharpe \xE2\x88\x92 1e-2 \xC3\x97 ulcer", true, ""},
        {"", false, "The formula is empty."},
        {"  \n", false, "The formula is empty."},
        {"Sharpe", false, "unknown name `Sharpe`; did you mean `sharpe`?"},
        {"profit", false, "`profit` isn't a measure: use cagr, total_return, volatility, sharpe, sortino, max_drawdown, mar, ulcer or upi."},
        {"sharpe %", false, "`%` can't be used in a formula: use numbers, measure names, + − * / and parentheses."},
        {"sharpe +", false, "expected a number, a measure or `(` after `+`."},
        {"sharpe cagr", false, "expected an operator before `cagr`."},
        {"(sharpe", false, "`(` is never closed."},
        {"sharpe)", false, "`)` has no matching `(`."},
        {"2 + 2", false, "The formula uses no measure, so every trial would tie."},
    };
    for (const auto& k : cases) {
        auto r = checkFitness(k.text);
        EXPECT_EQ(r.ok, k.ok) << k.text;
        EXPECT_EQ(r.error.value_or(""), k.error) << k.text;
    }
    std::map<std::string, double> m = {{"cagr", 0.2}, {"max_drawdown", 0.1}, {"sharpe", 1.5}, {"volatility", 0.2}};
    EXPECT_NEAR(*evaluateFitness("cagr / max_drawdown", m), 2.0, 1e-12);
    // 1.5 - 0.5 * 0.2 = 1.4, which holds only if the product is taken before the difference.
    EXPECT_NEAR(*evaluateFitness("sharpe - 0.5 * volatility", m), 1.4, 1e-12);
    // A known measure that has no value in the map gives no result, rather than counting as zero.
    EXPECT_FALSE(evaluateFitness("sortino", m).has_value());
    // The divisor is 0.1 - 0.1, exactly zero, and the answer is no value instead of infinity.
    EXPECT_FALSE(evaluateFitness("cagr / (max_drawdown - 0.1)", m).has_value());
}

// A formula nested too deeply is refused saying so and giving the limit, not as if a bracket were
// left open; one level less still checks and evaluates.
TEST(LangFitness, AFormulaNestedTooDeeplySaysSoWithTheLimit) {
    // Puts `depth` copies of the opening text before `cagr` and as many closing ones after it:
    // nested(2, "-(", ")") is -(-(cagr)).
    auto nested = [](int depth, const std::string& open, const std::string& close) {
        std::string s;
        for (int i = 0; i < depth; ++i) s += open;
        s += "cagr";
        for (int i = 0; i < depth; ++i) s += close;
        return s;
    };
    struct Case {
        std::string text;
        std::optional<std::string> error;  // none: it checks
    };
    // The edge lies between 199 and 200 levels. Brackets and signs share one count, so 100 pairs
    // of "-(" make 200 levels; the last of them is a bracket, and the bracket message is expected.
    // With signs alone the message speaks of both.
    const Case cases[] = {
        {nested(65, "(", ")"), std::nullopt},
        {nested(199, "(", ")"), std::nullopt},
        {nested(200, "(", ")"), "brackets nest more than 199 deep."},
        {nested(400, "(", ")"), "brackets nest more than 199 deep."},
        {nested(100, "-(", ")"), "brackets nest more than 199 deep."},
        {nested(199, "-", ""), std::nullopt},
        {nested(200, "-", ""), "the formula nests more than 199 deep: each bracket and each sign counts."},
    };
    for (const auto& c : cases) {
        const auto r = checkFitness(c.text);
        EXPECT_EQ(r.ok, !c.error) << c.text.size();
        EXPECT_EQ(r.error, c.error) << c.text.size();
        // Evaluation must refuse just what the check refuses, so a formula that is too deep gives
        // no value here either.
        EXPECT_EQ(evaluateFitness(c.text, {{"cagr", 0.25}}).has_value(), !c.error) << c.text.size();
    }
    // Brackets alone leave the value as it was, even at the deepest level allowed.
    EXPECT_DOUBLE_EQ(*evaluateFitness(nested(199, "(", ")"), {{"cagr", 0.25}}), 0.25);
}

// Asks at every byte offset, the end included, of an example followed by a half-typed call, so
// unfinished text is covered too. Ranges must be in order and stay inside the text.
TEST(LangAssist, EveryPlaceOfAnExampleAnswersWithinTheText) {
    const std::string text = std::string(exampleText::maTrend) + "  x = sma(clo";
    for (size_t at = 0; at <= text.size(); ++at) {
        auto c = complete(text, static_cast<int64_t>(at));
        ASSERT_LE(c.replace.start, c.replace.end);
        ASSERT_LE(c.replace.end, static_cast<int64_t>(text.size()));
        auto i = info(text, static_cast<int64_t>(at));
        if (i.word) {
            ASSERT_LE(i.word->end, static_cast<int64_t>(text.size()));
        }
        if (i.call) {
            for (const auto& a : i.call->args) {
                // Measured against the usage text, because that is what the argument offsets point
                // into.
                ASSERT_LE(a.end, static_cast<int64_t>(i.call->usage.size()));
            }
        }
    }
    // Offsets outside the text are clamped.
    EXPECT_NO_THROW(complete(text, -5));
    // An offset far beyond the end has to be accepted as well, so callers need not check it first.
    EXPECT_NO_THROW(info(text, 1 << 30));
}

// The same script is checked with and without data; only with data can it be told that a name is
// missing.
TEST(LangCheck, DataWarningsNeedOpenData) {
    // Set up so that each data-dependent part of the script fails once: only SPY is a known
    // ticker, no index is known, and there are no intraday bars for `time`.
    DataNames data;
    data.hasTicker = [](std::string_view t) { return t == "SPY"; };
    data.hasIndex = [](std::string_view) { return false; };
    data.intraday = false;
    const std::string text =
        "strategy \"T\" {\n  universe members(\"SYN500\")\n  enter when close(\"QQQ\") > 1 and time > 9:30\n  exit when close < 1\n"
        "  size 5%\n}\n";
    auto with = checkScript(text, &data);
    std::vector<std::string> codes;
    for (const auto& d : with.diagnostics) codes.push_back(d.code);
    // The codes come in the order their causes stand in the script.
    EXPECT_EQ(codes, (std::vector<std::string>{"UNKNOWN_INDEX", "UNKNOWN_TICKER", "INTRADAY_ONLY"}));
    // The script still counts as good: these findings depend on the data that is open and don't
    // stop it from checking.
    EXPECT_TRUE(with.ok);
    EXPECT_TRUE(checkScript(text).diagnostics.empty());
}

// A condition on its own has no security to read, so prices must name their ticker. The second
// argument lists the params it may use.
TEST(LangCondition, MarketContextOnly) {
    auto ok = checkCondition("close(\"SPY\") > sma(close(\"SPY\"), len)", {"len"});
    EXPECT_TRUE(ok.ok) << qm::core::dumpCompact(qm::core::toJson(ok.diagnostics));
    auto own = checkCondition("close > 5 and atr(14) > 1", {});
    // Both faults are reported, not only the first. Spans count from 0 with the end left out:
    // `close` is 0 to 5 and `atr(14)` is 14 to 21.
    ASSERT_EQ(own.diagnostics.size(), 2u);
    EXPECT_EQ(own.diagnostics[0].code, "NEEDS_SECURITY");
    EXPECT_EQ(own.diagnostics[0].span.start, 0);
    EXPECT_EQ(own.diagnostics[0].span.end, 5);
    EXPECT_EQ(own.diagnostics[1].span.start, 14);
    EXPECT_EQ(own.diagnostics[1].span.end, 21);
    auto typo = checkCondition("clse(\"SPY\") > 1", {});
    ASSERT_FALSE(typo.ok);
    EXPECT_EQ(typo.diagnostics[0].message, "unknown function `clse`; did you mean `close`?");
    // The column counts from 1, while the span's start counts from 0.
    EXPECT_EQ(typo.diagnostics[0].span.col, 1);
    auto num = checkCondition("close(\"SPY\")", {});
    ASSERT_FALSE(num.ok);
    // Naming a ticker isn't enough: the whole must also be true or false, and a bare price is
    // neither.
    EXPECT_EQ(num.diagnostics[0].message, "`when` needs a condition (true or false), but `close(\"SPY\")` is a Price");
}

// A condition may use a binding of the run's script when that binding needs no security of its
// own.
TEST(LangCondition, NamesTheRunScriptsMarketLevelBindings) {
    // `market_up` and `spread` read only named tickers. `trend` reads the security's own close and
    // `hot` ranks securities against each other, so neither has a value for the market as a whole.
    const std::string script =
        "strategy \"T\" {\n  universe all\n  market_up = close(\"SPY\") > sma(close(\"SPY\"), len)\n"
        "  spread = close(\"QQQ\") - close(\"SPY\")\n  trend = sma(close, 50)\n  hot = rank_pct(roc(close, 20)) > 0.9\n"
        "  enter long when close > trend and market_up\n  exit when close < trend\n  size 5%\n"
        "  param len = 200 in 100..300\n}\n";
    struct Case {
        std::string condition;
        bool withScript;
        std::vector<std::string> codes;
        int64_t start = 0, end = 0;  // the first diagnostic's span
    };
    // `market_up` appears twice to show that the script is what makes it known. In the fourth case
    // the span starts at 15, because the fault is in `trend` and not in the allowed `spread`
    // before it.
    const std::vector<Case> cases = {
        {"market_up", true, {}},
        {"spread > 0 and not market_up", true, {}},
        {"market_up", false, {"UNKNOWN_NAME"}, 0, 9},
        {"spread > 0 and trend > 1", true, {"NEEDS_SECURITY"}, 15, 20},  // reads its own close
        {"hot", true, {"NEEDS_SECURITY"}, 0, 3},                         // a cross-section
        {"spread", true, {"TYPE_MISMATCH"}, 0, 6},  // a Price, not a condition
        {"nope", true, {"UNKNOWN_NAME"}, 0, 4},
    };
    for (const auto& c : cases) {
        auto r = checkCondition(c.condition, {"len"}, c.withScript ? script : std::string());
        std::vector<std::string> codes;
        for (const auto& d : r.diagnostics) codes.push_back(d.code);
        EXPECT_EQ(codes, c.codes) << c.condition;
        EXPECT_EQ(r.ok, c.codes.empty()) << c.condition;
        // Cases that expect no codes leave the span at 0, so it is compared only when there is a
        // diagnostic.
        if (!r.diagnostics.empty()) {
            EXPECT_EQ(r.diagnostics[0].span.start, c.start) << c.condition;
            EXPECT_EQ(r.diagnostics[0].span.end, c.end) << c.condition;
        }
        if (r.ok) {
            // What an evaluation compiles checks clean and holds the bindings it names.
            EXPECT_TRUE(checkScript(r.program).ok) << r.program;
            // Every clean case here names `market_up`, directly or after `not`. A new clean case
            // that doesn't name it would need another check at this point.
            EXPECT_NE(r.program.find("market_up = close(\"SPY\")"), std::string::npos);
        }
    }
}
