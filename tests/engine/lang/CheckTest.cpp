// The script check: a table of scripts and their exact replies.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/lang/Checker.h"
#include "engine/lang/Lexer.h"
#include "engine/lang/Parser.h"

using namespace qm::engine::lang;
using qm::core::Diagnostic;
using qm::core::ScriptCheck;

namespace {

// Binary mode keeps line endings as they are on disk, so line numbers and byte spans in a reply
// refer to the real file. A file that can't be opened gives an empty string rather than an
// exception, so a caller has to test for that itself, as the examples test does.
std::string readFile(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// Paths are resolved from QM_SOURCE_DIR, which the build must define, so the tests find the
// examples whatever directory they run in. `rel` may include a subfolder, as
// `scans/oversold_above_trend.qlm` does.
std::string exampleFile(const std::string& rel) {
    return readFile(std::filesystem::path(QM_SOURCE_DIR) / "resources" / "examples" / rel);
}

// One-line JSON of the whole reply. The template test compares it literally; most other tests
// print it on failure, so a broken expectation shows the full reply and not just the field that
// differed.
std::string dump(const ScriptCheck& c) { return qm::core::dumpCompact(c.toJson()); }

// A script inside a strategy block with a universe and an entry, so only `body` matters.
std::string strategy(const std::string& body) {
    return "strategy \"T\" {\n  universe all\n  enter when close > 1\n  exit when close < 1\n  size 5%\n" + body + "\n}\n";
}

}  // namespace

// Pins the complete reply as text, so key order and number formatting count too: the param's
// default prints as 50.0 while its whole range prints as 20 and 200.
TEST(LangCheck, TemplateGivesTheWorkedReply) {
    const std::string text =
        "// Hold the strongest names while they trade above their moving average.\n"
        "language 1\n"
        "strategy \"New strategy\" {\n"
        "  universe   all\n"
        "  trend      sma(close, lookback)\n"
        "  enter long when close > trend\n"
        "  rank by    roc(close, 20)\n"
        "  size       equal weight, max 10 positions\n"
        "  exit when  close < trend\n"
        "  fill       next_open\n"
        "  param      lookback = 50 in 20..200 step 10\n"
        "}\n";
    ScriptCheck c = checkScript(text);
    // The look-back is 200, not 50: a param used as a window counts at the top of its range, here
    // 20..200, so that data loaded for the script suffices for any value the param may take. No
    // daily or weekly series is read, hence 0 days.
    EXPECT_EQ(dump(c),
              R"({"ok":true,"diagnostics":[],"kind":"strategy","strategy":"New strategy","params":[{"name":"lookback","default":50.0,"lo":20.0,"hi":200.0,"step":10.0,"whole":[20,200],"line":11,"col":3}],"lookback":200,"lookback_bars":200,"lookback_days":0,"fill":"next_open","setting_params":[],"markets":"exchange"})");
}

TEST(LangCheck, ScanTemplateChecksClean) {
    // `strength` is bound to an expression without `=` and then used as the ranking, which works
    // because the word after the name doesn't open with a parenthesis.
    const std::string text =
        "// Strong names near their highs, strongest first.\n"
        "language 1\n"
        "scan \"New scan\" {\n"
        "  universe   all\n"
        "  trend      sma(close, lookback)\n"
        "  strength   roc(close, 20)\n"
        "  filter     close > trend and close > 0.95 * highest(high, 50)\n"
        "  rank by    strength\n"
        "  param      lookback = 50 in 20..200 step 10\n"
        "}\n";
    ScriptCheck c = checkScript(text);
    EXPECT_TRUE(c.ok) << dump(c);
    EXPECT_TRUE(c.diagnostics.empty()) << dump(c);
    EXPECT_EQ(c.kind, qm::core::ScriptKind::scan);
    // The largest need wins: the `lookback` param can reach 200, which is more than the 50 bars of
    // `highest` or the window of 20 in `roc`.
    EXPECT_EQ(c.lookback, 200);
    // Fill timing has no meaning for a scan, so the field must be absent and not filled with a
    // default.
    EXPECT_FALSE(c.fill.has_value());
}

// Expected figures for one example script. `settingParams` and `markets` hold compact JSON text,
// so the quotes inside `"exchange"` are part of the value. An unset `maxBars` means the reply must
// have none.
struct ExampleCase {
    const char* file;
    int64_t lookback, bars, days;
    std::optional<int64_t> maxBars;
    const char* settingParams;
    const char* markets;
};

TEST(LangCheck, ExamplesCheckCleanWithTheirFigures) {
    // In each row the overall look-back is the larger of the bars and days figures:
    // `down_days_overtuned.qlm` needs 6 bars and 20 days, which gives 20. Editing an example's
    // windows or param ranges means updating its row.
    const ExampleCase cases[] = {
        {"rsi2_pullback.qlm", 200, 200, 20, 10, R"([{"param":"stop_pct","statement":"stop"}])", R"("exchange")"},
        {"down_days_overtuned.qlm", 20, 6, 20, 10, R"([{"param":"hold","statement":"max_bars"}])", R"("exchange")"},
        {"ma_trend.qlm", 251, 251, 50, std::nullopt, "[]", R"("exchange")"},
        {"momentum_rotation.qlm", 253, 253, 20, std::nullopt, "[]", R"("exchange")"},
        {"scans/oversold_above_trend.qlm", 200, 200, 0, std::nullopt, "", R"("exchange")"},
    };
    for (const auto& k : cases) {
        std::string text = exampleFile(k.file);
        // Catches a missing or moved example before the checker sees it; otherwise the failure
        // would look like a script without a header. An ASSERT leaves the whole test, so the code
        // after the loop runs only when each example could be read.
        ASSERT_FALSE(text.empty()) << k.file;
        ScriptCheck c = checkScript(text);
        SCOPED_TRACE(k.file + std::string(": ") + dump(c));
        EXPECT_TRUE(c.ok);
        EXPECT_TRUE(c.diagnostics.empty());
        EXPECT_EQ(c.lookback, k.lookback);
        EXPECT_EQ(c.lookbackBars, k.bars);
        EXPECT_EQ(c.lookbackDays, k.days);
        // Compares two optionals, so an unset expectation matches only an unset reply; a reply of
        // 0 would fail.
        EXPECT_EQ(c.maxBars, k.maxBars);
        // Tests the first character of the expected text. A row with no text skips this
        // comparison, whereas `[]` demands that the list is present and empty.
        if (*k.settingParams) {
            ASSERT_TRUE(c.settingParams);
            EXPECT_EQ(qm::core::dumpCompact(qm::core::toJson(*c.settingParams)), k.settingParams);
        }
        ASSERT_TRUE(c.markets);
        EXPECT_EQ(qm::core::dumpCompact(c.markets->toJson()), k.markets);
    }
    ScriptCheck rsi = checkScript(exampleFile("rsi2_pullback.qlm"));
    // The size test sits behind the presence test in one condition, and the ASSERT stops the test,
    // so the indexing below can't go past the end.
    ASSERT_TRUE(rsi.params && rsi.params->size() == 2);
    // Line and column count from 1 and point at the `param` keyword, not at the param's name.
    // Adding a line above it in the example file breaks this.
    EXPECT_EQ((*rsi.params)[0].line, 17);
    EXPECT_EQ((*rsi.params)[0].col, 3);
    EXPECT_EQ((*rsi.params)[1].wholeRange(), (std::pair<int64_t, int64_t>(4, 16)));
    ScriptCheck rot = checkScript(exampleFile("momentum_rotation.qlm"));
    ASSERT_TRUE(rot.rebalance);
    EXPECT_EQ(rot.rebalance->every, "month");
    // A calendar month is counted as 21 trading days.
    EXPECT_EQ(rot.rebalance->days, 21);
    // The script has no params, yet the list must be present: empty means a script was recognised
    // and declares none, while absent means no script kind was found.
    EXPECT_TRUE(rot.params && rot.params->empty());
}

// One script and one diagnostic it must produce. `start` and `end` are byte offsets from 0 with
// `end` exclusive, while `line` and `col` count from 1. The severity defaults to ERROR, so only
// rows that expect a warning spell it out.
struct DiagCase {
    std::string text;
    const char* code;
    const char* message;
    int64_t start, end, line, col;
    const char* severity = "ERROR";
};

TEST(LangCheck, EveryDiagnosticWithItsMessageAndSpan) {
    const std::string H = "strategy \"T\" {\n";  // 15 bytes
    // Three kinds of script appear. Rows on `H` test the reading of raw text, rows on `strategy()`
    // test meaning, and whole scripts are written out where the helper's own lines would mask the
    // problem, such as a missing entry. Worked span: in `  x = clsoe` the word starts 6 bytes into
    // the body, so 85 + 6 = 91, and its five letters end it at 96. Equal offsets, as in
    // MISSING_BRACE, mark a point where text is lacking. Some messages contain `…` and `→`, so
    // this source must stay UTF-8.
    const std::vector<DiagCase> cases = {
        {H + "  universe all\r  enter when close > 1\n}\n", "LINE_ENDINGS",
         "this line ends with a carriage return alone: save the script with line feeds", 29, 30, 2, 15},
        {H + "  universe all # x\n}\n", "STRAY_CHARACTER", "`#` isn't part of the language", 30, 31, 2, 16},
        {H + "  universe all;\n}\n", "SEMICOLON", "`;` isn't used: put each statement on its own line", 29, 30, 2, 15},
        {H + "  x = close(\"SPY\n}\n", "UNTERMINATED_STRING", "this string has no closing `\"` on its line", 27, 31, 2, 13},
        {H + "  x = 5%:30\n}\n", "BAD_NUMBER", "`5%:30` isn't a number the language reads", 21, 26, 2, 7},
        {H + "  x = time > 9:75\n}\n", "BAD_NUMBER",
         "`9:75` isn't a time of day: hours run from 0 to 24 and minutes from 00 to 59", 28, 32, 2, 14},
        {"universe all\n", "NO_HEADER", "a script starts with `strategy \"Name\" {` or `scan \"Name\" {`", 0, 8, 1, 1},
        {"language 2\n" + H + "}\n", "UNSUPPORTED_LANGUAGE", "this engine reads language 1; the script asks for language 2", 9,
         10, 1, 10},
        {H + "language 1\n}\n", "LANGUAGE_PLACE", "`language` comes once, before the `strategy` or `scan` line", 15, 23, 2,
         1},
        {"strategy {\n}\n", "MISSING_NAME", "`strategy` needs a name in double quotes, as in `strategy \"Trend\" {`", 0, 8,
         1, 1},
        {"strategy \"T\"\n}\n", "MISSING_BRACE", "expected `{` after the name, on the same line", 12, 12, 1, 13},
        {H + "  universe all\n", "UNCLOSED_BLOCK", "the block opened here is never closed with `}`", 13, 14, 1, 14},
        {H + "}\nuniverse all\n", "TEXT_AFTER_BLOCK", "nothing but comments may follow the closing `}`", 17, 25, 3, 1},
        {H + "  rank roc(close, 5)\n}\n", "SYNTAX_ERROR", "expected `by` after `rank`", 22, 25, 2, 8},
        {H + "  x = 2x\n}\n", "SYNTAX_ERROR", "a number can't run into a name: `2x`", 21, 23, 2, 7},
        {H + "  and close > 1\n}\n", "SYNTAX_ERROR",
         "a statement can't start with `and`: to continue a condition, put it in parentheses", 17, 20, 2, 3},
        {H + "  when close > 1\n}\n", "UNKNOWN_STATEMENT", "`when` can't start a statement", 17, 21, 2, 3},
        {H + "  mid (high + low) / 2\n}\n", "BINDING_NEEDS_EQUALS",
         "`mid` followed by `(` reads as a call: write `mid = (…)` to bind a name", 17, 20, 2, 3},
        {H + "  x = close)\n}\n", "UNBALANCED", "`)` has no matching `(`", 26, 27, 2, 12},
        {H + "  x = (close\n}\n", "UNBALANCED", "`(` is never closed", 21, 22, 2, 7},
        {H + "  x = close = 1\n}\n", "EQUALS_IN_EXPRESSION", "`=` binds a name; to compare, write `==`", 27, 28, 2, 13},
        {H + "  x = 1 < close < 2\n}\n", "CHAINED_COMPARISON", "comparisons don't chain: write `a < b and b < c`", 31, 32,
         2, 17},
        {"scan \"S\" {\n  universe all\n  stop 5%\n}\n", "NOT_IN_SCAN",
         "`stop` belongs in a strategy: a scan lists the members that pass its filters", 28, 32, 3, 3},
        {strategy("  fill next_open\n  fill next_close"), "DUPLICATE_STATEMENT", "`fill` is already set on line 6", 104, 108,
         7, 3},
        {strategy("  x = clsoe"), "UNKNOWN_NAME", "unknown name `clsoe`; did you mean `close`?", 91, 96, 6, 7},
        {strategy("  x = zzzz"), "UNKNOWN_NAME", "unknown name `zzzz`", 91, 95, 6, 7},
        {strategy("  x = smaa(close, 5)"), "UNKNOWN_FUNCTION", "unknown function `smaa`; did you mean `sma`?", 91, 95, 6, 7},
        {strategy("  x = frobnicate(close, 5)"), "UNKNOWN_FUNCTION", "unknown function `frobnicate`", 91, 101, 6, 7},
        {strategy("  y = 1\n  x = y(2)"), "NOT_A_FUNCTION", "`y` is a binding, not a function", 99, 100, 7, 7},
        {strategy("  x = sma"), "FUNCTION_NEEDS_CALL", "`sma` is a function: call it, as in `sma(x, n)`", 91, 94, 6, 7},
        {strategy("  close = 1"), "RESERVED_NAME", "`close` is one of the language's own words: choose another name", 87, 92, 6,
         3},
        {strategy("  x = 1\n  x = 2"), "DUPLICATE_NAME", "`x` is already a name in this script (line 6)", 95, 96, 7, 3},
        {strategy("  param p = 1\n  param p = 2"), "DUPLICATE_PARAM", "param `p` is already declared on line 6", 107, 108, 7,
         9},
        {strategy("  a = b + 1\n  b = a + 1"), "CYCLE", "`a` depends on itself: a → b → a", 87, 88, 6, 3},
        {strategy("  param p = 1"), "UNUSED_PARAM", "param `p` isn't used", 93, 94, 6, 9, "WARNING"},
        {strategy("  filter close"), "TYPE_MISMATCH", "`filter` needs a condition (true or false), but `close` is a Price", 94,
         99, 6, 10},
        {strategy("  x = (close > 1) + 2"), "TYPE_MISMATCH", "`+` needs numbers, but `(close > 1)` is a condition", 91, 102, 6,
         7},
        {strategy("  x = close > volume"), "UNIT_MISMATCH", "can't compare a Price with a Volume: `close > volume`", 91, 105,
         6, 7},
        {strategy("  x = close + 5%"), "UNIT_MISMATCH",
         "can't add a Percent to a Price: `close + 5%`: write `close * (1 + 5%)`", 91, 101, 6, 7},
        {strategy("  x = roc(close, 20) > 5"), "PERCENT_SCALE",
         "`roc(close, 20)` is a Percent, so `5` means 500%: write `5%`", 108, 109, 6, 24, "WARNING"},
        {strategy("  x = time >= 930"), "TIME_SCALE", "`time` is a time of day: write times as `9:30`", 99, 102, 6, 15,
         "WARNING"},
        {strategy("  param p = 5%\n  x = p% > 1"), "PERCENT_OF_PERCENT", "`p` is already a Percent: drop the `%`", 106, 108,
         7, 7},
        {strategy("  x = sma(close)"), "WRONG_ARGUMENTS", "`sma` takes 2 arguments (sma(x, n)); it got 1", 91, 101, 6, 7},
        {strategy("  x = sma(close, close)"), "NOT_CONSTANT",
         "`n` of `sma` must be a number or a param, not a value per bar", 102, 107, 6, 18},
        {strategy("  x = sma(close, 2.5)"), "WINDOW_NOT_WHOLE", "`n` of `sma` is a whole number of bars, not 2.5", 102, 105, 6,
         18},
        {strategy("  param f = 0.5\n  x = sma(close, f)"), "WINDOW_NOT_WHOLE",
         "param `f` takes fractional values, so it can't set a number of bars: declare it with whole numbers", 118, 119, 7,
         18},
        {strategy("  x = stdev(close, 1)"), "WINDOW_TOO_SMALL", "`stdev` needs at least 2 bars", 104, 105, 6, 20},
        {strategy("  x = close[-1]"), "LOOKAHEAD",
         "`close[-1]` would read a later bar: offsets count back and must be 0 or more", 97, 99, 6, 13},
        {strategy("  x = close(\"A\", \"B\")"), "TICKER_ARG",
         "`close` takes one ticker in double quotes, as in `close(\"SPY\")`", 91, 106, 6, 7},
        {strategy("  x = atr(\"SPY\")"), "TICKER_ARG",
         "`atr` reads the bars of the security it is evaluated for and takes no ticker", 95, 100, 6, 11},
        {strategy("  x = bars_held > 3"), "POSITION_ONLY",
         "`bars_held` is only known for a held position: use it in exit, add, scale out, stop, target or trail", 91, 100, 6,
         7},
        {strategy("  x = daily(weekly(close))"), "NESTED_TIMEFRAME", "`weekly` can't be used inside `daily`", 97, 110, 6,
         13},
        {strategy("  stop 5"), "STOP_UNITS",
         "write `stop 5%` for a share of the entry price or `stop $5` for a price distance", 92, 93, 6, 8},
        {"strategy \"T\" {\n  universe all\n  enter when close > 1\n  exit when close < 1\n  size 5\n}\n", "SIZE_UNITS",
         "write `size 5%` for a share of equity, `size $10000` for an amount or `size 100 shares`", 82, 83, 5, 8},
        {strategy("  scale out 150% at 10%"), "PCT_OUT_OF_RANGE", "the share sold is a share above 0% and at most 100%", 97,
         101, 6, 13},
        {strategy("  param p = 5 in 1%..10%"), "PARAM_UNITS",
         "a param's default and range use one kind of number: plain, percent, money or time", 87, 109, 6, 3},
        {strategy("  param p = 50 in 1..10"), "PARAM_RANGE", "the default 50 lies outside 1..10", 97, 99, 6, 13},
        {strategy("  param p = 5 in 10..1"), "PARAM_RANGE", "the range 10..1 runs downwards", 102, 107, 6, 18},
        {strategy("  param p = 5 in 1..10 step 0"), "PARAM_RANGE", "`step` must be above 0", 113, 114, 6, 29},
        {strategy("  param p = close"), "PARAM_NOT_LITERAL",
         "a param's value is a number, as in `param len = 20 in 10..50 step 5`", 97, 102, 6, 13},
        {"strategy \"T\" {\n  enter when close > 1\n  exit when close < 1\n  size 5%\n}\n", "MISSING_UNIVERSE",
         "a strategy needs a `universe`, as in `universe all`", 0, 8, 1, 1},
        {"strategy \"T\" {\n  universe all\n  exit when close < 1\n  size 5%\n}\n", "MISSING_ENTRY",
         "the strategy never enters: add `enter long when …`", 0, 8, 1, 1},
        {"strategy \"T\" {\n  universe all\n  enter when close > 1\n  size 5%\n}\n", "NO_EXIT",
         "nothing closes a position: add `exit when …`, a stop, a target, a trail, `max bars` or `rebalance`", 0, 8, 1, 1,
         "WARNING"},
        {"strategy \"T\" {\n  universe all\n  enter when close > 1\n  exit when close < 1\n  size equal weight\n}\n",
         "EQUAL_WEIGHT_NEEDS_SLOTS",
         "`equal weight` splits equity over `max N positions`: add it, as in `size equal weight, max 10 positions`", 82, 94,
         5, 8},
        {"strategy \"T\" {\n  universe all\n  enter when close > 1\n  exit when close < 1\n}\n", "DEFAULT_SIZE",
         "no `size`: each position gets a tenth of equity (equal weight, max 10 positions)", 0, 8, 1, 1, "WARNING"},
        {strategy("  scale out 50% at 10%\n  scale out 50% when close > 2"), "SCALE_OUT_MIXED",
         "scale out either at profit levels or when a condition holds, not both", 110, 138, 7, 3},
        {strategy("  scale out 60% at 10%\n  scale out 60% at 20%"), "SCALE_OUT_TOO_MUCH",
         "the scale-out steps sell 120% of the position; at most 100%", 110, 130, 7, 3},
        {strategy("  entry limit close\n  fill same_close_approx"), "ENTRY_NEEDS_NEXT_BAR",
         "a limit or stop entry waits for the next bar, so it can't fill at `same_close_approx`", 87, 104, 6, 3},
        {strategy("  max adds 2"), "SETTING_UNUSED",
         "`max adds` has nothing to apply to: the script has no an `add` statement", 87, 95, 6, 3, "WARNING"},
        {strategy("  rebalance every month"), "REBALANCE_NEEDS_RANK",
         "`rebalance` holds the best-ranked candidates: add `rank by …` to say which are best", 87, 96, 6, 3, "WARNING"},
        {strategy("  rank by close\n  max positions 20\n  rebalance every month, keep top 5"), "KEEP_BELOW_SLOTS",
         "`keep top 5` is below the 20 positions held, so it keeps nothing the ranking wouldn't", 145, 155, 8, 26,
         "WARNING"},
        {"strategy \"T\" {\n  universe crypto\n  enter short when close > 1\n  exit when close < 1\n  size 5%\n}\n",
         "COIN_SHORT_ONLY", "coins aren't sold short: `enter short` never trades in a `crypto` universe", 35, 61, 3, 3,
         "WARNING"},
        {strategy("  x = \"SPY\""), "STRING_NOT_ALLOWED",
         "a quoted name belongs in a call such as `close(\"SPY\")` or `members(\"SYN500\")`", 91, 96, 6, 7},
        {strategy("  enterr long when close > 1"), "UNKNOWN_NAME", "unknown name `enterr`; did you mean `enter`?", 87, 93, 6,
         3},
        {strategy("  fill next_opn"), "UNKNOWN_NAME", "unknown name `next_opn`; did you mean `next_open`?", 92, 100, 6, 8},
    };
    // Other diagnostics may accompany the expected one, since many of these scripts are incomplete
    // in several ways. The loop therefore looks for a matching entry instead of comparing the
    // whole list.
    for (const auto& k : cases) {
        ScriptCheck c = checkScript(k.text);
        SCOPED_TRACE(k.code + std::string(" in: ") + k.text + "\n" + dump(c));
        // Points into `c.diagnostics`, so it is valid only while this turn's `c` lives. There is
        // no early exit: if two entries share code and message, the last one is the one whose span
        // is compared.
        const Diagnostic* found = nullptr;
        for (const auto& d : c.diagnostics)
            if (d.code == k.code && d.message == k.message) found = &d;
        // Has to come before the trace below, which reads through `found`. It also ends the test,
        // so rows after a missing diagnostic aren't tried.
        ASSERT_NE(found, nullptr);
        // Shows the span the checker really gave and the text it covers, which is usually enough
        // to correct a row after a wording or layout change.
        SCOPED_TRACE("got " + std::to_string(found->span.start) + ", " + std::to_string(found->span.end) + ", " +
                     std::to_string(found->span.line) + ", " + std::to_string(found->span.col) + " '" +
                     k.text.substr(static_cast<size_t>(found->span.start),
                                   static_cast<size_t>(found->span.end - found->span.start)) + "'");
        EXPECT_EQ(found->span.start, k.start);
        EXPECT_EQ(found->span.end, k.end);
        EXPECT_EQ(found->span.line, k.line);
        EXPECT_EQ(found->span.col, k.col);
        // Wrapped in a string so that the comparison is by content and not by pointer.
        EXPECT_EQ(std::string(qm::core::enumText(found->severity)), k.severity);
        // `ok` must be true exactly when no diagnostic is an error. A script with nothing but
        // warnings, such as one with an unused param, still passes the check.
        EXPECT_EQ(c.ok, std::none_of(c.diagnostics.begin(), c.diagnostics.end(),
                                     [](const Diagnostic& d) { return d.severity == qm::core::Severity::error; }));
    }
}

// Guards against follow-on errors. `trend` has a misspelt argument, so its type can't be known,
// yet the comparison and the offset that use it must stay silent and leave the typo as the sole
// report.
TEST(LangCheck, OneTypoGivesOneError) {
    ScriptCheck c = checkScript(strategy("  trend = sma(clsoe, 20)\n  x = trend > close\n  y = trend[1] < trend"));
    ASSERT_EQ(c.diagnostics.size(), 1u) << dump(c);
    EXPECT_EQ(c.diagnostics[0].message, "unknown name `clsoe`; did you mean `close`?");
    // A statement that fails to parse still defines its name.
    ScriptCheck d = checkScript(strategy("  trend = sma(close, 20) +\n  x = trend > close"));
    // `x` reads `trend`, whose own statement failed to parse. If the name weren't recorded anyway,
    // a second diagnostic would call it unknown.
    ASSERT_EQ(d.diagnostics.size(), 1u) << dump(d);
    EXPECT_EQ(d.diagnostics[0].code, "SYNTAX_ERROR");
    // With a statement that couldn't be read, the look-back is left unset rather than given as a
    // figure that might be too small.
    EXPECT_FALSE(d.lookback.has_value());
    // An unclosed bracket is one problem, not two.
    ScriptCheck u = checkScript(strategy("  x = (close > 1"));
    ASSERT_EQ(u.diagnostics.size(), 1u) << dump(u);
    EXPECT_EQ(u.diagnostics[0].message, "`(` is never closed");
}

TEST(LangCheck, KindFollowsTheHeaderRule) {
    struct K { const char* text; std::optional<qm::core::ScriptKind> kind; };
    // The first word that isn't a comment or the `language` line decides. `scan//x` counts
    // although its name and brace are missing, so the kind is known even for a broken script.
    // Matching is case-sensitive, and a `strategy` line that comes after another statement doesn't
    // count.
    const K cases[] = {
        {"// c\nlanguage 1\nscan//x\n", qm::core::ScriptKind::scan},
        {"Scan \"x\" {\n}\n", std::nullopt},
        {"\n\nstrategy \"\" {\n}\n", qm::core::ScriptKind::strategy},
        {"universe all\nstrategy \"x\" {\n}\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& k : cases) {
        ScriptCheck c = checkScript(k.text);
        EXPECT_EQ(c.kind, k.kind) << k.text;
        // The params list is present exactly when the kind is known, whether or not the script
        // declares a param.
        EXPECT_EQ(c.params.has_value(), k.kind.has_value()) << k.text;
    }
    ScriptCheck empty = checkScript("strategy \"\" {\n}\n");
    EXPECT_EQ(empty.strategy, "");
}

TEST(LangCheck, LookbackFiguresOfTimeframesAndParams) {
    struct L { std::string body; int64_t lb, bars, days; };
    // Sums behind some rows: weekly windows count five days a week, so 4 weeks are 20 days. `2 *
    // len` with `len` up to 30 gives 60. An offset adds to its window, 5 + 3 = 8. A Hull average
    // of 9 smooths again over its square root, 9 + 3 - 1 = 11. The Keltner row takes the longer
    // window, 30, plus one more bar. In the first row, the daily series counts as 20 days and the
    // plain one as 12 bars, and the overall figure is the larger.
    const L cases[] = {
        {"  x = close > daily(sma(close, 20))\n  y = sma(close, 12)", 20, 12, 20},
        {"  x = weekly(sma(close, 4))", 20, 1, 20},
        {"  x = ema(close, 2 * len)\n  param len = 10 in 5..30", 60, 60, 0},
        {"  x = macd_signal()", 34, 34, 0},
        {"  x = adx(10)", 20, 20, 0},
        {"  x = sma(close, 5)[3]", 8, 8, 0},
        {"  x = hma(close, 9)", 11, 11, 0},
        {"  x = keltner_upper(20, 2, 30)", 31, 31, 0},
        {"  x = rsi_composite()", 102, 102, 0},
    };
    for (const auto& k : cases) {
        ScriptCheck c = checkScript(strategy(k.body));
        SCOPED_TRACE(k.body + "\n" + dump(c));
        EXPECT_EQ(c.lookback, k.lb);
        EXPECT_EQ(c.lookbackBars, k.bars);
        EXPECT_EQ(c.lookbackDays, k.days);
    }
}

// One script that sets every figure the reply derives from statements, with params in three of
// them, so a change to one derivation shows up beside the others.
TEST(LangCheck, DerivedSettings) {
    std::string text =
        "strategy \"T\" {\n  universe stocks, futures\n  enter when close > 1\n  enter short when close < 1\n"
        "  exit long after hold bars\n  exit short after 4 bars\n  add long 2% when close > 3\n  max adds 3\n"
        "  scale out 1/3 when close > 4\n  max scale outs n\n  rebalance every k days\n  rank by close\n"
        "  size 5%\n  fill next_close\n  param hold = 5 in 1..12\n  param n = 2 in 1..3\n  param k = 10 in 5..20\n}\n";
    ScriptCheck c = checkScript(text);
    EXPECT_TRUE(c.ok) << dump(c);
    // The longest holding time over both sides: `hold` can reach 12, which beats the fixed 4 bars
    // of the short exit.
    EXPECT_EQ(c.maxBars, 12);
    EXPECT_EQ(c.fill, qm::core::FillTiming::nextClose);
    EXPECT_EQ(c.adds, 3);
    ASSERT_TRUE(c.scaleOut);
    // A single `scale out` statement yields three steps because `max scale outs n` lets it repeat
    // and `n` can reach 3.
    ASSERT_EQ(c.scaleOut->size(), 3u);
    // A third has no exact binary form, so the share is compared within a tolerance.
    EXPECT_NEAR((*c.scaleOut)[0].pct, 1.0 / 3, 1e-12);
    ASSERT_TRUE(c.rebalance);
    // `every` keeps the wording of the script, param name included, while `days` below resolves it
    // to the top of the range of `k`, 5..20.
    EXPECT_EQ(c.rebalance->every, "k days");
    EXPECT_EQ(c.rebalance->days, 20);
    // `stocks` is reported as the `exchange` market, so the names in the reply differ from the
    // words in the `universe` statement.
    EXPECT_EQ(qm::core::dumpCompact(c.markets->toJson()), R"(["exchange","futures"])");
    EXPECT_EQ(qm::core::dumpCompact(qm::core::toJson(*c.settingParams)),
              R"([{"param":"hold","statement":"exit_long"},{"param":"n","statement":"max_scale_outs"},{"param":"k","statement":"rebalance"}])");
    ASSERT_TRUE(c.params);
    // The params here give a range without `step`; whole-number ranges then move by 1.
    EXPECT_EQ((*c.params)[0].step, 1);
}

TEST(LangCheck, TooManyProblemsIsCapped) {
    std::string body;
    // Each line holds its own unknown name, so there are 150 separate problems, well past the cap.
    for (int i = 0; i < 150; ++i) body += "  x" + std::to_string(i) + " = nosuch" + std::to_string(i) + "\n";
    ScriptCheck c = checkScript(strategy(body));
    // The cap includes the closing notice: 99 real problems followed by TOO_MANY_PROBLEMS, 100
    // entries in total.
    ASSERT_EQ(c.diagnostics.size(), 100u);
    EXPECT_EQ(c.diagnostics.back().code, "TOO_MANY_PROBLEMS");
    EXPECT_FALSE(c.ok);
    // Blank text of 1.1 million bytes would otherwise be reported for its missing header. Getting
    // the size diagnostic alone shows that the limit is applied before the text is examined.
    ScriptCheck big = checkScript(std::string(1100000, ' '));
    ASSERT_EQ(big.diagnostics.size(), 1u);
    EXPECT_EQ(big.diagnostics[0].code, "SCRIPT_TOO_LARGE");
}

TEST(LangCheck, DeepNestingIsRefusedNotCrashed) {
    std::string deep(200, '(');
    ScriptCheck c = checkScript(strategy("  x = " + deep + "1"));
    bool nesting = false;
    // Searches the whole list, because 200 brackets that are never closed may bring other
    // diagnostics along.
    for (const auto& d : c.diagnostics) nesting |= d.code == "NESTING_TOO_DEEP";
    EXPECT_TRUE(nesting) << dump(c);
    // Prefix operators nest without brackets, so they need the same limit: a parser that recursed
    // once per minus sign could exhaust the stack on 100,000 of them. Returning at all, with `ok`
    // false, is the point here.
    ScriptCheck u = checkScript(strategy("  x = " + std::string(100000, '-') + "1"));
    EXPECT_FALSE(u.ok);
}

TEST(LangCheck, LargeTextsOfNamesStayLinear) {
    // Many params, many unknown names and many failed statements: the check must not go quadratic.
    std::string body;
    // Each turn adds an unused param and a statement cut off after `+`, making 8000 lines. At
    // roughly 140 KB the text stays below the size limit, so the full check runs.
    for (int i = 0; i < 4000; ++i) body += "  param p" + std::to_string(i) + " = 1\n  x" + std::to_string(i) + " = q" + std::to_string(i) + " +\n";
    ScriptCheck c = checkScript(strategy(body));
    EXPECT_FALSE(c.ok);
    // The list stays at the cap however many statements fail; a count of 1 would suggest that the
    // text had been refused for its size.
    EXPECT_EQ(c.diagnostics.size(), 100u);
}

// A window or offset far beyond any data is counted as a capped look-back: the check's look-back
// stays positive however the windows add up, where it once wrapped round to a negative number.
TEST(LangCheck, HugeWindowsGiveACappedLookBackNeverANegativeOne) {
    struct Case {
        std::string expr;
        int64_t lookback;
    };
    // Each window or offset is capped first and then combined by the usual rules. Nested windows
    // share one bar, so two give 2 * cap - 1 and the three of `stoch_d` give 3 * cap - 2, just as
    // windows of 5 and 3 would give 7. An offset adds to the one bar `close` needs. Terms joined
    // by `+` take the larger need, not the sum. The inputs lie just below the 64-bit maximum, so
    // adding two of them uncapped would overflow.
    const Case cases[] = {
        {"sma(close, 9223372036854775000)", kLookbackCap},
        {"ema(close, 9000000000000000000) + sma(close, 5)", kLookbackCap},
        {"sma(sma(close, 9223372036854775000), 9223372036854775000)", 2 * kLookbackCap - 1},
        {"close[9223372036854775000]", kLookbackCap + 1},
        {"stoch_d(9223372036854775000, 9223372036854775000, 9223372036854775000)", 3 * kLookbackCap - 2},
    };
    for (const auto& c : cases) {
        // The expression is bound without `=`, so a new case mustn't start with `(`, which would
        // be refused as a call. The entry reads `t`, so the binding is in use.
        const std::string text = std::string("strategy \"T\" {\n  universe all\n  t ") + c.expr +
                                 "\n  enter when close > t\n  exit when close < 1\n  size 5%\n}\n";
        ScriptCheck check = checkScript(text);
        ASSERT_TRUE(check.lookback) << c.expr << " " << dump(check);
        EXPECT_EQ(*check.lookback, c.lookback) << c.expr << " " << dump(check);
        ASSERT_TRUE(check.lookbackBars) << c.expr;
        // Only the sign is tested, since the exact totals are already pinned through `lookback`.
        EXPECT_GT(*check.lookbackBars, 0) << c.expr;
    }
    // Converting NaN or an out-of-range double to an integer is undefined in C++, so the helper
    // has to settle these inputs before it converts. NaN counts as no bars, a huge negative stops
    // at minus the cap, and a fraction rounds up, 2.5 to 3, so that a partial bar is still
    // covered.
    EXPECT_EQ(lookbackCount(std::nan("")), 0);
    EXPECT_EQ(lookbackCount(-1e300), -kLookbackCap);
    EXPECT_EQ(lookbackCount(2.5), 3);
}
