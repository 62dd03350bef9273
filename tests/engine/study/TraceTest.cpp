// "run.trace": a finished run's view of one security, bar by bar, on a tiny store whose values are
// worked out by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>

#include "../sim/SimTestSupport.h"
#include "core/io/Files.h"
#include "core/json/Json.h"
#include "core/messages/LockboxRequest.h"
#include "engine/serve/ServeError.h"
#include "engine/study/Trace.h"
#include "support/ServeProcess.h"

using namespace simtest;
using namespace qm::engine;
using qm::core::RunTrace;

namespace {

// A: closes 10, 12, 11, 13, 9 (volume 0 on the third bar); B: flat at 20.
std::shared_ptr<const data::OpenStore> traceStore(const std::string& name, std::optional<qm::core::LockboxRequest> lockbox = {}) {
    // The prices within a bar are all equal, so the sums by hand need only the closes. Bars
    // without a fifth value take the default volume, which has to be above 0 for the filter in
    // `kTraced` to pass.
    data::MarketData d;
    std::vector<Bar> a{{10, 10, 10, 10}, {12, 12, 12, 12}, {11, 11, 11, 11, 0}, {13, 13, 13, 13}, {9, 9, 9, 9}};
    d.securities.push_back(security(1, "AX", a));
    d.securities.push_back(security(2, "BX", flat(5, 20)));
    fs::path folder = tempDir("trace_store_" + name);
    data::writeStore(d, folder);
    // The store is written in full either way; the lockbox only applies to how it is opened. That
    // lets a test make a run on the open data and trace it on a sealed store of the same data.
    return data::OpenStore::open(folder.string(), lockbox);
}

const std::string kTraced = strategy(
    "  avg sma(close, 2)\n"
    "  up close > avg\n"
    "  filter volume > 0\n"
    "  enter long when close > avg\n"
    "  exit when close < avg\n"
    "  rank by close - avg\n"
    "  size 10 shares");

std::optional<double> none() { return std::nullopt; }

// The engine's answers to `input`, once every request named in `ids` has been answered (traces are
// served side by side, so their answers come in any order).
std::string traceServe(const std::string& input, const std::vector<std::string>& ids) {
    // A marker matches only where "ok" directly follows the id, so it relies on the order in which
    // the engine writes its keys.
    std::vector<std::string> markers;
    for (const auto& id : ids) markers.push_back("\"id\":\"" + id + "\",\"ok\"");
    qm::test::ServeProcess serve;
    return serve.transcript(input, markers, 60000);
}

// Finds the line that has both this id and an "ok". Without one it returns a null value, so
// callers check `is_object()` before they read any field.
qm::core::Json traceReply(const std::string& out, const std::string& id) {
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        auto j = qm::core::parseJson(line);
        if (j.contains("id") && j["id"] == id && j.contains("ok")) return j;
    }
    return nullptr;
}

}  // namespace

// Every trace line names its unit with the language's word: a plain number is a Number, a count
// a Count, a time of day a Time, and a defaulted input lends a function no unit.
TEST(RunTraceOfARun, LinesCarryTheLanguagesUnitWords) {
    auto store = traceStore("units");
    auto run = runScript(store,
                         strategy("  osc rsi(close, 2)\n  ups count(close > close[1], 2)\n  clock time\n  vol volatility()\n"
                                  "  osc_default rsi()\n  enter long when close > 0\n  exit when close < 0\n  size 10 shares"),
                         {}, "trace_units");
    const RunTrace t = study::traceRun(run.folder, *store, 1, std::nullopt);
    // Keyed by name, so the order of the lines doesn't matter here, but a missing or an extra line
    // still fails the comparison.
    std::map<std::string, std::string> units;
    for (const auto& l : t.lines) units[l.name] = l.unit;
    const std::map<std::string, std::string> want{
        {"osc", "Number"}, {"ups", "Count"}, {"clock", "Time"}, {"vol", "Percent"}, {"osc_default", "Number"}};
    EXPECT_EQ(units, want);
}

// The closes 10, 12, 11, 13, 9 give every expected value below; each list runs in bar order, one
// entry per day.
TEST(RunTraceOfARun, ValuesConditionsRankAndRowsAreThoseWorkedOutByHand) {
    auto store = traceStore("values");
    auto run = runScript(store, kTraced, {}, "trace_values");
    const RunTrace t = study::traceRun(run.folder, *store, 1, std::nullopt);

    EXPECT_EQ(t.security.id.rawValue, 1);
    EXPECT_EQ(t.security.ticker, "AX");
    EXPECT_EQ(t.security.name, "AX Inc");
    EXPECT_EQ(t.security.kind, "stock");
    // The trace was asked for without a strategy index, so it carries none.
    EXPECT_FALSE(t.strategy);
    ASSERT_EQ(t.dates.size(), 5u);
    EXPECT_EQ(t.dates.front().iso(), "2024-01-01");
    EXPECT_EQ(t.dates.back().iso(), "2024-01-05");
    EXPECT_EQ(t.member, std::vector<bool>(5, true));

    // Named values in script order, with their units.
    ASSERT_EQ(t.lines.size(), 2u);
    EXPECT_EQ(t.lines[0].name, "avg");
    EXPECT_EQ(t.lines[0].unit, "Price");
    EXPECT_EQ(t.lines[0].line, 4);
    ASSERT_TRUE(t.lines[0].values);
    // The average of two closes needs two bars, so the first day has no value. After that: (10 +
    // 12) / 2 = 11, (12 + 11) / 2 = 11.5, (11 + 13) / 2 = 12, (13 + 9) / 2 = 11.
    const std::vector<std::optional<double>> avg{none(), 11.0, 11.5, 12.0, 11.0};
    EXPECT_EQ(*t.lines[0].values, avg);
    EXPECT_EQ(t.lines[1].name, "up");
    EXPECT_EQ(t.lines[1].unit, "Bool");
    // A Bool line is given as 1 and 0: 12 > 11 holds, 11 > 11.5 doesn't, 13 > 12 holds, 9 > 11
    // doesn't. Where the average is unknown, so is the comparison.
    const std::vector<std::optional<double>> up{none(), 1.0, 0.0, 1.0, 0.0};
    EXPECT_EQ(*t.lines[1].values, up);

    // Conditions: unknown before the average is known, not false.
    ASSERT_EQ(t.conditions.size(), 3u);
    using B = std::vector<std::optional<bool>>;
    EXPECT_EQ(t.conditions[0].statement, "filter");
    // The filter reads only the volume, so it is known from the first bar on and fails on the
    // third, whose volume is 0.
    EXPECT_EQ(t.conditions[0].values, (B{true, true, false, true, true}));
    EXPECT_EQ(t.conditions[1].statement, "enter_long");
    EXPECT_EQ(t.conditions[1].line, 7);
    EXPECT_EQ(t.conditions[1].values, (B{std::nullopt, true, false, true, false}));
    EXPECT_EQ(t.conditions[2].statement, "exit");
    EXPECT_EQ(t.conditions[2].values, (B{std::nullopt, false, true, false, true}));

    ASSERT_TRUE(t.rank);
    // Close less average: 12 - 11 = 1, 11 - 11.5 = -0.5, 13 - 12 = 1, 9 - 11 = -2.
    EXPECT_EQ(t.rank->values, (std::vector<std::optional<double>>{none(), 1.0, -0.5, 1.0, -2.0}));
    EXPECT_TRUE(t.sides.long_);
    EXPECT_FALSE(t.sides.short_);

    // Entries where the filter passes and the signal holds; exits where the exit holds.
    auto days = [](const std::vector<qm::core::Moment>& ms) {
        std::vector<std::string> out;
        for (const auto& m : ms) out.push_back(m.iso());
        return out;
    };
    EXPECT_EQ(days(t.rows.entryLong), (std::vector<std::string>{"2024-01-02", "2024-01-04"}));
    // The filter fails on January 3rd and the exit is listed all the same: the filter holds back
    // entries, not exits.
    EXPECT_EQ(days(t.rows.exitLong), (std::vector<std::string>{"2024-01-03", "2024-01-05"}));
    EXPECT_TRUE(t.rows.entryShort.empty());
    EXPECT_TRUE(t.rows.exitShort.empty());
    EXPECT_FALSE(t.rolls);

    // Every per-bar list holds one value per date.
    for (const auto& l : t.lines) EXPECT_EQ(l.values->size(), t.dates.size());
    for (const auto& c : t.conditions) EXPECT_EQ(c.values.size(), t.dates.size());
}

TEST(RunTraceOfARun, WritesTheFileUnderMissingFoldersAndItReadsBack) {
    auto store = traceStore("write");
    auto run = runScript(store, kTraced, {}, "trace_write");
    // Index 0 is accepted for a run of a single strategy and is kept in the trace, unlike the
    // empty index in the other tests.
    const RunTrace t = study::traceRun(run.folder, *store, 2, 0);
    EXPECT_EQ(t.strategy, 0);
    // The "traces" folder doesn't exist yet; `writeTrace` has to make it.
    const fs::path out = tempDir("trace_home") / "traces" / "one.json";
    const auto written = study::writeTrace(t, out);
    EXPECT_EQ(written.path, out.string());
    EXPECT_EQ(written.days, 5);
    const std::string text = qm::core::readFile(out);
    // The reported size is that of the file on disk, in bytes.
    EXPECT_EQ(written.bytes, static_cast<int64_t>(text.size()));
    // Compares the whole trace, so unknown values must come back as unknown and not as 0 or false.
    EXPECT_EQ(qm::core::readJson<RunTrace>(text), t);
    // The flat security never rises above its average: no entries, and its rank is 0 once known.
    EXPECT_TRUE(t.rows.entryLong.empty());
    EXPECT_EQ(t.rank->values[1], 0.0);
}

TEST(RunTraceOfARun, ASealedLockboxHidesTheDaysAfterItsDataThrough) {
    auto store = traceStore("open");
    auto run = runScript(store, kTraced, {}, "trace_lockbox");
    qm::core::LockboxRequest lockbox;
    // The lockbox starts on the fourth day, so January 3rd is the last day that may show.
    lockbox.start = *qm::core::Day::fromIso("2024-01-04");
    // The same data, sealed from the fourth day on.
    auto sealed = traceStore("sealed", lockbox);
    // The run itself was made on the open store and covers all five days. The cut has to come from
    // the store the trace reads, and a sealed store must still count as the run's own data.
    const RunTrace t = study::traceRun(run.folder, *sealed, 1, std::nullopt);
    ASSERT_EQ(t.dates.size(), 3u);
    EXPECT_EQ(t.dates.back().iso(), "2024-01-03");
    EXPECT_EQ(t.lines[0].values->size(), 3u);
    EXPECT_EQ(t.conditions[1].values.size(), 3u);
}

TEST(RunTraceOfARun, RefusesWhatItCantTrace) {
    auto store = traceStore("refuse");
    auto run = runScript(store, kTraced, {}, "trace_refuse");
    // A universe of AX alone: BX is in the data but never in the run.
    std::string onlyA = kTraced;
    // 12 is the length of "universe all". If the helper's text changes and the search finds
    // nothing, `replace` throws.
    onlyA.replace(onlyA.find("universe all"), 12, "universe symbols(\"AX\")");
    auto narrow = runScript(store, onlyA, {}, "trace_refuse_narrow");
    // A copy, because the other cases still need the run with its script.
    auto signalsLike = run.folder;
    signalsLike.script.reset();
    // Other data: a store whose bars differ.
    data::MarketData d;
    // Security 1 exists here too, with as many bars but other prices, so the refusal must be about
    // the data and not about an unknown security.
    d.securities.push_back(security(1, "AX", flat(5, 11)));
    auto other = makeStore(d, "trace_other");
    // `run` only points to a folder, so the runs above must outlive the table.
    struct Case {
        const char* what;
        const qm::core::RunFolder* run;
        std::shared_ptr<const data::OpenStore> open;
        int64_t id;
        std::optional<int64_t> strategy;
        std::string message;
    };
    const Case cases[] = {
        {"a security the data doesn't hold", &run.folder, store, 99, std::nullopt, "Security 99 is not in this run."},
        {"a security outside the universe", &narrow.folder, store, 2, std::nullopt, "Security 2 is not in this run."},
        {"a strategy the run doesn't have", &run.folder, store, 1, 2, "this run has one strategy, so it has no strategy 2"},
        {"a run without a script", &signalsLike, store, 1, std::nullopt,
         "this run was made from a signals folder, so it has no script to trace"},
        {"other data", &run.folder, other, 1, std::nullopt, "this run was made on other data than the data now open"},
    };
    for (const auto& c : cases) {
        try {
            study::traceRun(*c.run, *c.open, c.id, c.strategy);
            // Reached only when nothing was thrown. An exception of another type isn't caught here
            // and fails the test by itself.
            ADD_FAILURE() << c.what << ": no refusal";
        } catch (const ServeError& e) {
            // The expected code follows from the message: one that starts with "Security " means
            // not found, any other a bad request. A new case has to fit that rule.
            const bool unknown = std::string(c.message).rfind("Security ", 0) == 0;
            EXPECT_EQ(e.code(), unknown ? qm::core::EngineErrorCode::notFound : qm::core::EngineErrorCode::badRequest) << c.what;
            EXPECT_EQ(std::string(e.what()), c.message) << c.what;
        }
    }
}

TEST(RunTraceServe, AnswersWithTheFileWrittenAndFailsClearly) {
    auto store = traceStore("serve");
    auto run = runScript(store, kTraced, {}, "trace_serve");
    const fs::path home = tempDir("trace_serve_home");
    // A full copy of a good run that lacks only its manifest, so nothing else can be the cause of
    // the refusal.
    const fs::path unfinished = tempDir("trace_unfinished");
    fs::copy(run.folder.url, unfinished, fs::copy_options::recursive);
    fs::remove(unfinished / "manifest.json");

    using qm::core::Json;
    // Each request is one line of compact JSON, and the newline ends it.
    auto request = [](const std::string& id, const std::string& dir, int64_t sec, const std::string& out) {
        Json j = {{"v", 1}, {"id", id}, {"method", "run.trace"}, {"params", {{"dir", dir}, {"id", sec}, {"out", out}}}};
        return qm::core::dumpCompact(j) + "\n";
    };
    // The store is opened first because the traces after it read from it. Its own answer isn't
    // among those waited for by id.
    Json open = {{"v", 1}, {"id", "o"}, {"method", "data.open"}, {"params", {{"store", store->path()}}}};
    const std::string input = qm::core::dumpCompact(open) + "\n" +
                              request("a", run.folder.url.string(), 1, (home / "traces" / "a.json").string()) +
                              request("b", run.folder.url.string(), 42, (home / "traces" / "b.json").string()) +
                              request("c", unfinished.string(), 1, (home / "traces" / "c.json").string());
    const std::string out = traceServe(input, {"a", "b", "c"});

    const auto a = traceReply(out, "a");
    ASSERT_TRUE(a.is_object()) << out;
    ASSERT_EQ(a["ok"], true) << out;
    EXPECT_EQ(a["result"]["days"], 5);
    EXPECT_EQ(a["result"]["path"], (home / "traces" / "a.json").string());
    EXPECT_EQ(a["result"]["bytes"], static_cast<int64_t>(qm::core::readFile(home / "traces" / "a.json").size()));

    const auto b = traceReply(out, "b");
    ASSERT_TRUE(b.is_object()) << out;
    EXPECT_EQ(b["ok"], false);
    EXPECT_EQ(b["error"]["code"], "NOT_FOUND");
    EXPECT_EQ(b["error"]["message"], "Security 42 is not in this run.");
    // A refused trace must not leave a file behind.
    EXPECT_FALSE(fs::exists(home / "traces" / "b.json"));

    const auto c = traceReply(out, "c");
    ASSERT_TRUE(c.is_object()) << out;
    EXPECT_EQ(c["ok"], false);
    EXPECT_EQ(c["error"]["code"], "BAD_REQUEST");
    // Only the part of the message that names the cause is checked, not its full wording.
    EXPECT_NE(c["error"]["message"].get<std::string>().find("no manifest.json"), std::string::npos) << out;
}
