/*
 * Checks how the replies to a script check and a fitness check are read from JSON and, for the
 * accepted ones, written back. One full sample feeds both the key-by-key test and the error
 * filter, while small inline samples cover absent keys, nulls and malformed values. Failures are
 * compared as whole messages, so the wording, the key path and the order in which keys are read
 * are all part of what is pinned.
 */
#include <gtest/gtest.h>

#include "core/messages/FitnessCheck.h"
#include "core/messages/ScriptCheck.h"
#include "tests/core/messages/MessageTesting.h"

using namespace qm::core;
using namespace qm::core::testing;

namespace {

// Warnings and errors alternate so that the filter test can tell order from grouping. The sample
// also carries an unknown key, whole numbers in fields that hold doubles, and a second "scale_out"
// entry without "at". Changing it affects each test that reads it, including the exact output
// expected below.
const char* kFull = R"({
  "ok": true,
  "diagnostics": [
    {"severity": "WARNING", "code": "W1", "message": "w", "span": {"start": 0, "end": 3, "line": 1, "col": 1}},
    {"severity": "ERROR", "code": "E1", "message": "e", "span": {"start": 4, "end": 9, "line": 2, "col": 1}},
    {"severity": "WARNING", "code": "W2", "message": "w2", "span": {"start": 10, "end": 11, "line": 3, "col": 2}},
    {"severity": "ERROR", "code": "E2", "message": "e2", "span": {"start": 12, "end": 14, "line": 4, "col": 3}}
  ],
  "kind": "strategy", "strategy": "Pair", "extra": {"ignored": true},
  "params": [{"name": "len", "default": 20, "lo": 5, "hi": 50.5, "step": 5, "whole": [5, 50], "line": 3, "col": 1}],
  "lookback": 60, "lookback_bars": 60, "lookback_days": 90, "max_bars": 10, "fill": "next_open",
  "setting_params": [{"param": "len", "statement": "hold"}],
  "rebalance": {"every": "month", "days": 21}, "adds": 2,
  "scale_out": [{"pct": 0.5, "at": 2}, {"pct": 0.25}],
  "markets": ["exchange", "futures"]
})";

}  // namespace

TEST(ScriptCheck, ReadsEveryKeyAndWritesItBack) {
    auto c = read<ScriptCheck>(kFull);
    EXPECT_TRUE(c.ok);
    // ASSERT is used for sizes and for optionals that are about to be opened: it ends the test at
    // once, where EXPECT would go on to index or dereference something that is not there.
    ASSERT_EQ(c.diagnostics.size(), 4u);
    EXPECT_EQ(c.kind, ScriptKind::strategy);
    EXPECT_EQ(c.strategy, "Pair");
    ASSERT_TRUE(c.params);
    EXPECT_EQ((*c.params)[0].hi, 50.5);
    EXPECT_EQ(c.lookbackDays, 90);
    EXPECT_EQ(c.fill, FillTiming::nextOpen);
    EXPECT_EQ(c.rebalance->days, 21);
    ASSERT_EQ(c.scaleOut->size(), 2u);
    // The second step gives only "pct", so its "at" must be absent and not 0.
    EXPECT_FALSE((*c.scaleOut)[1].at);
    // The two market names are read into the single value 5, and writing turns that value back
    // into the same names in the same order.
    EXPECT_EQ(c.markets, Markets{5});
    // Written text differs from the sample in three ways: the whitespace is gone, the unknown
    // "extra" key is dropped, and fields held as doubles gain a decimal, so 20 becomes 20.0. The
    // "whole" pair stays [5,50] because it holds integers.
    EXPECT_EQ(write(c),
              R"({"ok":true,"diagnostics":[{"severity":"WARNING","code":"W1","message":"w","span":{"start":0,"end":3,"line":1,"col":1}},)"
              R"({"severity":"ERROR","code":"E1","message":"e","span":{"start":4,"end":9,"line":2,"col":1}},)"
              R"({"severity":"WARNING","code":"W2","message":"w2","span":{"start":10,"end":11,"line":3,"col":2}},)"
              R"({"severity":"ERROR","code":"E2","message":"e2","span":{"start":12,"end":14,"line":4,"col":3}}],)"
              R"("kind":"strategy","strategy":"Pair","params":[{"name":"len","default":20.0,"lo":5.0,"hi":50.5,"step":5.0,"whole":[5,50],"line":3,"col":1}],)"
              R"("lookback":60,"lookback_bars":60,"lookback_days":90,"max_bars":10,"fill":"next_open",)"
              R"("setting_params":[{"param":"len","statement":"hold"}],"rebalance":{"every":"month","days":21},"adds":2,)"
              R"("scale_out":[{"pct":0.5,"at":2.0},{"pct":0.25}],"markets":["exchange","futures"]})");
    expectRoundTrip<ScriptCheck>(kFull);
}

TEST(ScriptCheck, ErrorsKeepTheirOrderAndSkipWarnings) {
    auto c = read<ScriptCheck>(kFull);
    // The errors sit at positions 1 and 3 of the four diagnostics and must come out as 0 and 1 in
    // that same order.
    auto errors = c.errors();
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0].code, "E1");
    EXPECT_EQ(errors[1].code, "E2");
    // A reply may be ok and still carry diagnostics; with warnings alone the filtered list is
    // empty.
    auto onlyWarnings = read<ScriptCheck>(
        R"({"ok": true, "diagnostics": [{"severity": "WARNING", "code": "W", "message": "m", "span": {"start": 0, "end": 1, "line": 1, "col": 1}}]})");
    EXPECT_TRUE(onlyWarnings.errors().empty());
}

TEST(ScriptCheck, MinimalReplyHasEveryOptionalAbsentAndNullCountsAsAbsent) {
    auto c = read<ScriptCheck>(R"({"ok": false, "diagnostics": []})");
    EXPECT_FALSE(c.ok);
    // Joining the optionals with || asks whether at least one is present, so a single stray value
    // fails the check.
    EXPECT_FALSE(c.kind || c.strategy || c.params || c.lookback || c.fill || c.markets || c.settingParams);
    EXPECT_EQ(write(c), R"({"ok":false,"diagnostics":[]})");
    // An explicit null reads the same as a key that is not there, so the two replies compare
    // equal.
    auto nulls = read<ScriptCheck>(R"({"ok": false, "diagnostics": [], "kind": null, "fill": null, "markets": null})");
    EXPECT_TRUE(nulls == c);
    // An empty list differs from an absent one: the optional is set and holds nothing, so code
    // that tests only for presence will still see it.
    auto empty = read<ScriptCheck>(R"({"ok": true, "diagnostics": [], "setting_params": [], "params": []})");
    ASSERT_TRUE(empty.settingParams && empty.params);
    EXPECT_TRUE(empty.settingParams->empty());
}

TEST(ScriptCheck, FailuresNameTheKeyAndTheReason) {
    // A wrong value is reported at its own key, while a missing key is reported at the object that
    // should hold it. Nested paths are joined with dots and list positions count from 0, as in
    // "diagnostics.0.span: missing key `col`". Names are matched by exact case, and 1.5 is refused
    // for a whole number instead of being rounded.
    struct Case {
        const char* json;
        const char* error;
    } cases[] = {
        {R"({"ok": true})", "missing key `diagnostics`"},
        {R"({"ok": true, "diagnostics": [], "kind": "Strategy"})", "kind: unknown value `Strategy`"},
        {R"({"ok": true, "diagnostics": [], "fill": "next_day"})", "fill: unknown value `next_day`"},
        {R"({"ok": true, "diagnostics": [], "lookback": 1.5})", "lookback: expected a whole number, found 1.5"},
        {R"({"ok": "yes", "diagnostics": []})", "ok: expected a boolean, found a string"},
        {R"({"ok": true, "diagnostics": [{"severity": "INFO", "code": "c", "message": "m", "span": {"start": 0, "end": 1, "line": 1, "col": 1}}]})",
         "diagnostics.0.severity: unknown value `INFO`"},
        {R"({"ok": true, "diagnostics": [{"severity": "ERROR", "code": "c", "message": "m", "span": {"start": 0, "end": 1, "line": 1}}]})",
         "diagnostics.0.span: missing key `col`"},
        {R"({"ok": true, "diagnostics": [], "scale_out": [{"at": 1}]})", "scale_out.0: missing key `pct`"},
        {R"({"ok": true, "diagnostics": [], "markets": "futures"})", "markets: unknown markets `futures`"},
        // Keys are read in the engine's order: "fill" fails before "max_bars".
        {R"({"ok": true, "diagnostics": [], "max_bars": "x", "fill": "x"})", "fill: unknown value `x`"},
    };
    for (const auto& c : cases) EXPECT_EQ(readError<ScriptCheck>(c.json), c.error) << c.json;
}

TEST(ScriptCheck, WholeRangeNeedsExactlyTwoNumbers) {
    // Builds one parameter around the given "whole" text. An empty string leaves the key out
    // altogether, and the closing brace is added last so that both forms are valid JSON.
    auto param = [](const char* whole) {
        std::string j = R"({"name": "n", "default": 1, "lo": 0, "hi": 2, "step": 1, "line": 1, "col": 1)";
        if (*whole) j += std::string(R"(, "whole": )") + whole;
        return read<ParamInfo>(j + "}");
    };
    EXPECT_EQ(param("[20, 200]").wholeRange(), std::make_pair(int64_t(20), int64_t(200)));
    // A list of one or three numbers still reads without error; it is wholeRange that declines to
    // make a pair from it. An absent list gives the same empty result.
    EXPECT_FALSE(param("[20]").wholeRange());
    EXPECT_FALSE(param("[20, 100, 200]").wholeRange());
    EXPECT_FALSE(param("").wholeRange());
}

TEST(FitnessCheck, ReadsOkAndOptionalError) {
    auto ok = read<FitnessCheck>(R"({"ok": true})");
    EXPECT_TRUE(ok.ok);
    EXPECT_FALSE(ok.error);
    EXPECT_EQ(write(ok), R"({"ok":true})");
    auto bad = read<FitnessCheck>(R"({"ok": false, "error": "unknown name `x`"})");
    EXPECT_EQ(bad.error, "unknown name `x`");
    // "ok" is required even when an error text is there, so failure is not inferred from "error"
    // alone.
    EXPECT_EQ(readError<FitnessCheck>(R"({"error": "e"})"), "missing key `ok`");
}
