/*
 * Pins the JSON text of run requests and run replies down to the byte. Requests built by the
 * RunRequest factories go through RunParams::of and are compared as written text, so key order,
 * number format and left-out keys all count. Replies travel the other way: text is read into a
 * struct, checked, and often written again to show that nothing was lost. Failure cases compare
 * the error message, which carries the path of the key that failed.
 */
#include <gtest/gtest.h>

#include "core/messages/PortfolioRun.h"
#include "core/messages/RunSummary.h"
#include "core/messages/SignalsResult.h"
#include "core/messages/params/RunParams.h"
#include "tests/core/messages/MessageTesting.h"

using namespace qm::core;
using namespace qm::core::testing;

namespace {

// Builds a fresh value on each call, so a test may change its copy freely. The first source holds
// quotes and a newline to exercise string escaping. The second has no parameters and no name: its
// empty "params" is still written, while "name" is left out.
PortfolioRun portfolio() {
    PortfolioRun p;
    p.mode = PortfolioMode::sleeves;
    p.strategies.push_back({"strategy \"A\"\n", {{"len", 20}}, 250000, "A"});
    p.strategies.push_back({"strategy B", {}, 750000, std::nullopt});
    return p;
}

}  // namespace

TEST(RunParams, ScriptRunSendsSourceParamsAndRunSettings) {
    // With nothing else set, "threads" and "line_stats" stay out of the text, yet "params" and
    // "run" appear as empty objects. The spaces and the é in the path must come through unescaped.
    auto request = RunRequest::script("strategy X", {}, RunSettings{}, "/home/ann/My Runs/2024-01-02 run é");
    EXPECT_EQ(write(RunParams::of(request)),
              R"({"strategy":{"source":"strategy X","params":{}},"config":{"run":{}},"out_dir":"/home/ann/My Runs/2024-01-02 run é"})");
    request.lineStats = true;
    request.threads = 4;
    // Given as b then a, the parameters are written as a then b, and the whole number 1 becomes
    // 1.0 because the values are doubles.
    request.params = {{"b", 2.5}, {"a", 1}};
    request.settings.start = Day::fromIso("2020-01-02");
    auto params = RunParams::of(request);
    EXPECT_EQ(write(params),
              R"({"strategy":{"source":"strategy X","params":{"a":1.0,"b":2.5}},"config":{"run":{"start":"2020-01-02"}},)"
              R"("threads":4,"out_dir":"/home/ann/My Runs/2024-01-02 run é","line_stats":true})");
    EXPECT_TRUE(read<RunParams>(write(params)) == params);
}

TEST(RunParams, PortfolioAndSignalsShapesLeaveTheRestOut) {
    auto request = RunRequest::ofPortfolio(portfolio(), RunSettings{}, "/r");
    // A portfolio in the request wins over a single source: neither this text nor the parameters
    // below may show up in the output.
    request.source = "ignored";
    request.params = {{"x", 1}};
    EXPECT_EQ(write(RunParams::of(request)),
              R"({"strategy":{"portfolio":{"mode":"sleeves","strategies":[{"source":"strategy \"A\"\n","params":{"len":20.0},"weight":250000,"name":"A"},)"
              R"({"source":"strategy B","params":{},"weight":750000}]}},"config":{"run":{}},"out_dir":"/r"})");

    // Signals win over the portfolio that is still set in the request. The config is then the
    // caller's own JSON value, here 42, in place of the object built from the run settings.
    request.signals = RunRequest::Signals{"/s/sig", JSONValue(Json(42))};
    auto signals = RunParams::of(request);
    EXPECT_EQ(write(signals), R"({"strategy":{"signals":"/s/sig"},"config":42,"out_dir":"/r"})");
    EXPECT_TRUE(read<RunParams>(write(signals)) == signals);
    // A null config is a value in its own right, so the key is written with null and not dropped
    // as an unset optional would be.
    auto nullConfig = RunParams::of(RunRequest::ofSignals("/s", JSONValue(Json(nullptr)), "/r"));
    EXPECT_EQ(write(nullConfig), R"({"strategy":{"signals":"/s"},"config":null,"out_dir":"/r"})");
}

TEST(RunParams, NonFiniteParameterCannotBeWritten) {
    // JSON has no way to spell NaN, so the request must end in an exception and not in altered
    // text. The check covers both the conversion and the write.
    auto request = RunRequest::script("s", {{"x", std::numeric_limits<double>::quiet_NaN()}}, RunSettings{}, "/r");
    EXPECT_THROW(write(RunParams::of(request)), JsonEncodeError);
}

TEST(PortfolioRun, RebalanceWrittenOnlyWhenSet) {
    auto p = portfolio();
    // A false "sell" is left out of the text and a true one is written, whereas "band" is written
    // even when it is 0.
    p.rebalance = PortfolioRebalance{RebalancePeriod::days(10), 50000, false};
    EXPECT_EQ(write(*p.rebalance), R"({"every":{"days":10},"band":50000})");
    p.rebalance->every = RebalancePeriod::month();
    p.rebalance->sell = true;
    EXPECT_EQ(write(*p.rebalance), R"({"every":"month","band":50000,"sell":true})");
    EXPECT_TRUE(read<PortfolioRun>(write(p)) == p);
    // A string is looked up as a schedule name with its case intact, so "Week" fails. Other types
    // are held to the object form, which is why 5 is reported as a missing object.
    EXPECT_EQ(readError<PortfolioRebalance>(R"({"every": "Week"})"), "every: no schedule `Week`");
    EXPECT_EQ(readError<PortfolioRebalance>(R"({"every": 5})"), "every: expected an object, found a number");
    // The unknown key "x" is dropped and the absent band becomes 0 when written back.
    EXPECT_EQ(write(read<PortfolioRebalance>(R"({"every": {"days": 5, "x": 1}})")), R"({"every":{"days":5},"band":0})");
    // fromValue forgives what read would reject: 7.9 days is cut to 7, a band that is text falls
    // back to 0, and a "sell" of 1 counts as false because it is no boolean. Only an unusable
    // "every" yields no value, as the last check shows.
    auto lenient = PortfolioRebalance::fromValue(JSONValue(Json::parse(R"({"every": {"days": 7.9}, "band": "x", "sell": 1})")));
    ASSERT_TRUE(lenient);
    EXPECT_TRUE(*lenient == (PortfolioRebalance{RebalancePeriod::days(7), 0, false}));
    EXPECT_FALSE(PortfolioRebalance::fromValue(JSONValue(Json::parse(R"({"every": "daily"})"))));
}

TEST(RunSummary, ReadsWritesAndFailsAsAWhole) {
    // Kept apart from the full text so that the case without "counts" below can reuse it.
    const std::string manifest =
        R"({"engine_version":"1.0","protocol_version":1,"language_version":1,"config_hash":"c","data_fingerprint":"f"})";
    // Compact and in the order the writer uses, since the same text is compared with the output of
    // write further down.
    const std::string text =
        R"({"status":{"type":"WIPED_OUT","date":"2021-03-04"},"manifest":)" + manifest + ","
        R"("counts":{"daily":10,"fills":2,"trades":1,"orders":2,"events":0,"warnings":0},"files":[],)"
        R"("out_dir":"/r","summary_error":"too short"})";
    auto s = read<RunSummary>(text);
    EXPECT_EQ(s.manifest.dataFingerprint, "f");
    EXPECT_EQ(s.status.type, RunStatus::Kind::wipedOut);
    EXPECT_FALSE(s.summary);
    EXPECT_EQ(s.summaryError, "too short");
    EXPECT_EQ(write(s), text);

    auto status = read<RunStatus>(R"({"type": "COMPLETED", "date": null})");
    EXPECT_FALSE(status.date);
    // Status names are matched by exact case, and a date must exist in the calendar: month 13
    // fails although its shape is right.
    struct Case {
        std::string json;
        const char* error;
    } cases[] = {
        {R"({"type": "completed"})", "type: unknown value `completed`"},
        {R"({"type": "COMPLETED", "date": "2021-13-01"})", "date: `2021-13-01` is not a YYYY-MM-DD date"},
    };
    for (const auto& c : cases) EXPECT_EQ(readError<RunStatus>(c.json), c.error) << c.json;
    EXPECT_EQ(readError<RunSummary>(R"({"status":{"type":"COMPLETED"},"manifest":)" + manifest + R"(,"files":[],"out_dir":"/r"})"),
              "missing key `counts`");
    EXPECT_EQ(readError<RunSummary>(
                  R"({"status":{"type":"COMPLETED"},"counts":{"daily":1,"fills":0,"trades":0,"orders":0,"events":0,"warnings":0},"files":[],"out_dir":"/r"})"),
              "missing key `manifest`");
    // The manifest and the figures are read by their own rules, and fail the summary with them.
    std::string badManifest = text;
    // The count 18 is the exact length of the removed piece, comma included, so the rest stays
    // valid JSON. If the manifest text changes, this count must change with it.
    badManifest.replace(badManifest.find(R"("config_hash":"c",)"), 18, "");
    EXPECT_EQ(readError<RunSummary>(badManifest), "manifest: missing key `config_hash`");
    std::string withSummary = text;
    Metrics metrics;
    metrics.firstDate = metrics.lastDate = *Day::fromIso("2020-01-02");
    metrics.cagr = 0.05;
    // Replacing zero characters inserts the figures just before "counts", the place where the
    // writer puts them too.
    withSummary.replace(withSummary.find(R"("counts")"), 0, R"("summary":)" + write(metrics) + ",");
    auto figures = read<RunSummary>(withSummary);
    ASSERT_TRUE(figures.summary);
    EXPECT_TRUE(*figures.summary == metrics);
    expectRoundTrip<RunSummary>(withSummary);
    std::string badSummary = text;
    badSummary.replace(badSummary.find(R"("counts")"), 0, R"("summary":{"cagr":0.1},)");
    // rfind from position 0 tests for a prefix. Which missing figure is reported first is left
    // open; only the path "summary" is pinned.
    EXPECT_EQ(readError<RunSummary>(badSummary).rfind("summary: missing key", 0), 0u);
}

// The strategy is kept as raw JSON, so null is a legal value that survives the round trip, while
// leaving the key out is an error.
TEST(SignalsResult, StrategyMayBeNullButMustBeThere) {
    const char* text =
        R"({"out_dir":"/sig","counts":{"entries_long":3,"entries_short":0,"exits_long":2,"exits_short":0,"aux":[]},"strategy":null,)"
        R"("script_warnings":[{"severity":"WARNING","code":"W","message":"m","span":{"start":0,"end":1,"line":1,"col":1}}]})";
    auto r = read<SignalsResult>(text);
    EXPECT_TRUE(r.strategy.json().is_null());
    EXPECT_EQ(write(r), text);
    EXPECT_EQ(readError<SignalsResult>(
                  R"({"out_dir":"/sig","counts":{"entries_long":3,"entries_short":0,"exits_long":2,"exits_short":0,"aux":[]},"script_warnings":[]})"),
              "missing key `strategy`");
    // Here the strategy is the number 1, and the only complaint is about the nested counts, with
    // their key as the path.
    EXPECT_EQ(readError<SignalsResult>(
                  R"({"out_dir":"/sig","counts":{"entries_long":3,"entries_short":0,"exits_long":2,"exits_short":0},"strategy":1,"script_warnings":[]})"),
              "counts: missing key `aux`");
    EXPECT_EQ(read<SleepResult>(R"({"slept_ms": 20})").sleptMs, 20);
    EXPECT_EQ(readError<SleepResult>(R"({})"), "missing key `slept_ms`");
}
