// Signals worked out over a tiny store: rows against hand-computed indicator values, the
// strategy description, the substitution of param values and the refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>

#include "core/io/Files.h"
#include "core/messages/LockboxRequest.h"
#include "engine/serve/MethodRegistry.h"
#include "engine/serve/ServeError.h"
#include "engine/sim/Signals.h"
#include "engine/sim/SignalsMethods.h"
#include "support/SignalsTestStore.h"

using namespace qm::engine::sim;
using qm::core::Json;
using qm::engine::data::Action;
using qm::engine::data::ActionKind;
using qm::engine::data::SecurityKind;
using qm::test::SignalsTestSecurity;
using qm::test::signalsWeekday;

namespace {

// The expected numbers rest on n = 3: sma and highest have no value before a security's third bar,
// so the first signals fall on weekday 2. The exit names no side and there is no short entry, so
// the script also shows where such an exit goes.
const char* kHandScript =
    "strategy \"Hand\" {\n"
    "  universe stocks\n"
    "  param n = 3\n"
    "  param stop_pct = 8\n"
    "  filter close > $5\n"
    "  rank by close - sma(close, n)\n"
    "  enter long when close > sma(close, n)\n"
    "  exit when close < sma(close, n)\n"
    "  stop stop_pct%\n"
    "  target at highest(high, n)\n"
    "}\n";

// A rises, dips and rises; B splits 2:1 before its fourth bar (traded 20, 22, 24, 13, …); C is an
// ETF, outside `universe stocks`, that falls; D rises but stays at or under $5 for three bars.
std::vector<SignalsTestSecurity> handSecurities() {
    // B's closes are as traded, so the 2:1 split makes the 24 before it count as 12 afterwards.
    // Halving the first three closes gives 10, 11, 12, 13, 14, 15, a steady rise; an exit for B at
    // its fourth bar would mean the split was left out of the average.
    Action split;
    split.date = signalsWeekday(3);
    split.kind = ActionKind::split;
    split.num = 2;
    split.den = 1;
    return {
        {1, "AAA", SecurityKind::stock, {10, 11, 12, 13, 12, 11, 10, 11, 12, 13}, 0, {}, ""},
        {2, "BBB", SecurityKind::stock, {20, 22, 24, 13, 14, 15}, 0, {split}, ""},
        {3, "CCC", SecurityKind::etf, {9, 8, 7, 6, 5, 4}, 0, {}, ""},
        {4, "DDD", SecurityKind::stock, {3, 4, 5, 6, 7}, 0, {}, ""},
    };
}

// One wanted row: the index that signalsWeekday turns into a day, the security's id and the value
// in the first column. kNone as the value leaves that column uncompared, for files checked by day
// and id alone.
struct Expected {
    int weekday;
    int64_t id;
    double value;
};

// Rows are compared by position, so `want` has to be in file order: by day, then by id within a
// day. A failed ASSERT leaves this helper but not the test that called it, which goes on with its
// next statement.
void expectRows(const SignalFile* f, const std::vector<Expected>& want, const char* what) {
    ASSERT_NE(f, nullptr) << what;
    ASSERT_EQ(f->rows.size(), want.size()) << what;
    for (size_t i = 0; i < want.size(); ++i) {
        const SignalRow& r = f->rows[i];
        EXPECT_EQ(qm::engine::data::dayNumber(r.date.day), signalsWeekday(want[i].weekday)) << what << " row " << i;
        EXPECT_FALSE(r.date.minute) << what;
        EXPECT_EQ(r.id, want[i].id) << what << " row " << i;
        // NaN equals nothing, not even itself, so the marker has to be found with isnan. A row
        // marked this way may have no values at all.
        if (!std::isnan(want[i].value)) {
            ASSERT_FALSE(r.values.empty()) << what << " row " << i;
            // The value is optional, so its presence is asserted before it is dereferenced below.
            ASSERT_TRUE(r.values[0]) << what << " row " << i;
            EXPECT_NEAR(*r.values[0], want[i].value, 1e-9) << what << " row " << i;
        }
    }
}

// GoogleTest builds this anew for each test, so what one test writes under dir_ can't reach
// another. Members are destroyed in reverse order: open_ drops its hold on the store before dir_
// goes, which is why dir_ is declared first.
class SignalsOnHandStore : public ::testing::Test {
protected:
    void SetUp() override { open_ = qm::test::signalsStore(dir_ / "store", handSecurities()); }
    qm::test::SignalsTempDir dir_;
    std::shared_ptr<const qm::engine::data::OpenStore> open_;
};

const double kNone = std::nan("");

}  // namespace

TEST_F(SignalsOnHandStore, RowsMatchHandComputedValues) {
    SignalsOutput o = computeSignals(*open_, kHandScript, {});
    const SignalsFolder& f = o.folder;
    // Scores are close − sma(close, 3) in each bar's own (traded) prices: B's 24 − 22 = 2 before
    // its split, 13 − 12 = 1 after; A's 11 − 32/3 on its eighth bar. D signals on its third bar
    // (5 > 4) but fails the filter (5 is not above $5).
    expectRows(f.file(SignalKind::entriesLong),
               {{2, 1, 1}, {2, 2, 2}, {3, 1, 1}, {3, 2, 1}, {3, 4, 1}, {4, 2, 1}, {4, 4, 1}, {5, 2, 1},
                {7, 1, 1.0 / 3}, {8, 1, 1}, {9, 1, 1}},
               "entries_long");
    // The rank statement gives the score column. There is no limit entry in this script, so no
    // price column follows it.
    EXPECT_EQ(f.file(SignalKind::entriesLong)->columns, std::vector<std::string>{"score"});
    expectRows(f.file(SignalKind::entriesShort), {}, "entries_short");
    // A side-less exit goes to the long side, also for C, which is no member but may be held; the
    // script never enters short, so the short side has no exits.
    std::vector<Expected> exits{{2, 3, kNone}, {3, 3, kNone}, {4, 1, kNone}, {4, 3, kNone},
                                {5, 1, kNone}, {5, 3, kNone}, {6, 1, kNone}};
    // A's exits are its fifth to seventh bars: 12 < 37/3, 11 < 12 and 10 < 11. C's four begin at
    // its third bar, with 7 < 8.
    expectRows(f.file(SignalKind::exitsLong), exits, "exits_long");
    expectRows(f.file(SignalKind::exitsShort), {}, "exits_short");

    // The target level: highest(high, 3), B's in traded prices (25 before the split, 14 after).
    const SignalFile* levels = f.file(SignalKind::levels);
    ASSERT_NE(levels, nullptr);
    EXPECT_EQ(levels->columns, std::vector<std::string>{"target"});
    std::map<std::pair<int32_t, int64_t>, double> target;
    // Keyed by day and security, so single levels can be looked up without listing the whole file.
    // A blank level turns into -1, which equals none of the wanted prices.
    for (const auto& r : levels->rows) target[{qm::engine::data::dayNumber(r.date.day), r.id}] = r.values[0].value_or(-1);
    // The highs in this store lie one above the closes, so A's first three bars give highest(11,
    // 12, 13) = 13.
    EXPECT_EQ(target.at({signalsWeekday(2), 1}), 13);
    EXPECT_EQ(target.at({signalsWeekday(2), 2}), 25);
    EXPECT_EQ(target.at({signalsWeekday(3), 2}), 14);
    // C has a target, highest(10, 9, 8), although it can't be entered: levels, like exits, also
    // cover securities outside the universe.
    EXPECT_EQ(target.at({signalsWeekday(2), 3}), 10);
    EXPECT_FALSE(target.count({signalsWeekday(1), 1}));  // not yet three bars

    // Members of `universe stocks`, with whether the filter held: C never, D passing from $6.
    const SignalFile* u = f.file(SignalKind::universe);
    ASSERT_NE(u, nullptr);
    // One row for each bar of A, B and D, including the first two bars, where sma has no value
    // yet.
    EXPECT_EQ(u->rows.size(), 10u + 6u + 5u);
    std::map<std::pair<int32_t, int64_t>, double> passes;
    for (const auto& r : u->rows) passes[{qm::engine::data::dayNumber(r.date.day), r.id}] = *r.values[0];
    // The filter's outcome is stored as 0 or 1. D's third close is exactly 5, which `close > $5`
    // turns down; the next, 6, passes.
    EXPECT_EQ(passes.at({signalsWeekday(2), 4}), 0);
    EXPECT_EQ(passes.at({signalsWeekday(3), 4}), 1);
    EXPECT_FALSE(passes.count({signalsWeekday(0), 3}));

    // The counts must agree with the lists above: 11 long entries, and 3 exits of A plus 4 of C.
    EXPECT_EQ(o.counts.entriesLong, 11);
    EXPECT_EQ(o.counts.entriesShort, 0);
    EXPECT_EQ(o.counts.exitsLong, 7);
    EXPECT_EQ(o.counts.exitsShort, 0);
    EXPECT_EQ(o.counts.aux, std::vector<std::string>{"score"});

    // Percentages are described in millionths of the whole: 8% is 0.08 × 1,000,000 = 80000.
    EXPECT_EQ(o.strategy["exits"]["stop"], (Json{{"pct", 80000}}));
    // The description says just that the target is a price level; the prices themselves are in the
    // target column of the levels file.
    EXPECT_EQ(o.strategy["exits"]["target"], (Json{{"at", true}}));
    EXPECT_EQ(o.strategy["exchanges"], (Json{"NYSE"}));
    // The sides follow from the entry statements; the exit without a side doesn't make this a
    // short strategy.
    EXPECT_EQ(o.strategy["sides"], (Json{{"long", true}, {"short", false}}));
    EXPECT_EQ((*f.config)["strategy"], o.strategy);
}

TEST_F(SignalsOnHandStore, ShortsScoreTheNegatedRankAndParamsChangeTheWindows) {
    // No filter here, so D's low closes can't hide a signal. B, with its split counted, and D rise
    // at every bar and give no short entry; C falls, but as an ETF it is not in the universe.
    std::string text =
        "strategy \"Short\" {\n  universe stocks\n  param n = 3\n  rank by close - sma(close, n)\n"
        "  enter short when close < sma(close, n)\n  exit short when close > sma(close, n)\n}\n";
    // The value passed replaces the default of 3. Were it ignored, A's fifth bar would score 37/3
    // − 12 = 1/3 and not 0.5.
    SignalsOutput o = computeSignals(*open_, text, {{"n", 2}});
    // With n = 2, A's short signals: 12 < 12.5 (bar 4), 11 < 11.5, 10 < 10.5: score −(c − sma) = 0.5.
    expectRows(o.folder.file(SignalKind::entriesShort), {{4, 1, 0.5}, {5, 1, 0.5}, {6, 1, 0.5}}, "entries_short");
    expectRows(o.folder.file(SignalKind::entriesLong), {}, "entries_long");
    // The exit names the short side, so nothing may spill over to the long one.
    EXPECT_EQ(o.folder.file(SignalKind::exitsLong)->rows.size(), 0u);
    EXPECT_EQ(o.strategy["params"], (Json{{"n", 2}}));
}

TEST_F(SignalsOnHandStore, WrittenFolderReadsBackTheSameAndIsDeterministic) {
    SignalsOutput o = computeSignals(*open_, kHandScript, {});
    o.folder.write(dir_ / "a");
    // The signals are computed again rather than written twice, so a difference between two
    // computations would show as well as one between two writes.
    computeSignals(*open_, kHandScript, {}).folder.write(dir_ / "b");
    SignalsFolder back = SignalsFolder::read(dir_ / "a");
    // The loop uses one index for both lists, so it must not start when their lengths differ.
    ASSERT_EQ(back.files.size(), o.folder.files.size());
    for (size_t i = 0; i < back.files.size(); ++i) {
        EXPECT_EQ(back.files[i].kind, o.folder.files[i].kind);
        EXPECT_EQ(back.files[i].columns, o.folder.files[i].columns);
        EXPECT_EQ(back.files[i].rows, o.folder.files[i].rows);
        std::string name(signalFileName(back.files[i].kind));
        // Comparing bytes also catches differences in how a number is written, which equal rows
        // would let through.
        EXPECT_EQ(qm::core::readFile(dir_ / "a" / name), qm::core::readFile(dir_ / "b" / name)) << name;
    }
    EXPECT_EQ(*back.config, *o.folder.config);
}

// Two kinds of refusal: SCRIPT_ERROR when the text doesn't compile as a strategy, SIGNALS_ERROR
// when it does but holds a statement that can't be turned into signals.
TEST_F(SignalsOnHandStore, RefusesWhatCantBeSignals) {
    struct Case {
        const char* name;
        std::string text;
        std::string code;
        std::string inMessage;
    };
    std::vector<Case> cases{
        {"script error", "strategy \"X\" {\n  universe stocks\n  enter long when close > nothing\n}\n", "SCRIPT_ERROR", ""},
        {"scan", "scan \"S\" {\n  universe stocks\n  filter close > $1\n}\n", "SCRIPT_ERROR", "scan"},
        {"bars_held exit",
         "strategy \"X\" {\n  universe stocks\n  enter long when close > $1\n  exit when bars_held > 3\n}\n",
         "SIGNALS_ERROR", "line 4"},
        {"add condition",
         "strategy \"X\" {\n  universe stocks\n  enter long when close > $1\n  add when close > $2\n}\n",
         "SIGNALS_ERROR", "add condition on line 4"},
    };
    for (const auto& c : cases) {
        try {
            computeSignals(*open_, c.text, {});
            // Reached when nothing was thrown. An exception of another type passes the catch below
            // and fails the test through GoogleTest.
            ADD_FAILURE() << c.name << ": no failure";
        } catch (const SignalsError& e) {
            EXPECT_EQ(e.code(), c.code) << c.name << ": " << e.what();
            EXPECT_NE(std::string(e.what()).find(c.inMessage), std::string::npos) << c.name << ": " << e.what();
            // Diagnostics are asked for just where the case names no words to look for, so the
            // refused scan isn't required to carry them.
            if (c.code == "SCRIPT_ERROR" && c.inMessage.empty()) {
                EXPECT_FALSE(e.details()["diagnostics"].empty()) << c.name;
            }
        }
    }
}

// Threads are a count or 0 for the engine's choice, as for a run: a negative count is refused
// before anything is written.
TEST_F(SignalsOnHandStore, ANegativeThreadCountIsRefused) {
    // The two ends of the negative range. The lowest int64_t has no positive counterpart, so a
    // check that first negated the count would overflow on it.
    for (int64_t threads : {int64_t{-1}, std::numeric_limits<int64_t>::min()}) {
        qm::core::SignalsParams p;
        p.source = "strategy \"X\" {\n  universe stocks\n  enter long when close > $1\n}\n";
        p.threads = threads;
        p.outDir = (dir_ / "threads").string();
        try {
            writeSignals(*open_, p);
            ADD_FAILURE() << threads << ": no failure";
        } catch (const SignalsError& e) {
            EXPECT_EQ(e.code(), "BAD_REQUEST") << threads;
            EXPECT_NE(std::string(e.what()).find("threads can’t be negative"), std::string::npos) << e.what();
        }
        EXPECT_FALSE(std::filesystem::exists(dir_ / "threads")) << threads;
    }
}

TEST_F(SignalsOnHandStore, ConfigSubstitutionAgreesWithCompilingWithTheValues) {
    // The params are bound in different places: n in a condition, stop_pct and hold in the exits,
    // slots in the position limit. Substitution has to reach the last three; n shows in the
    // description's params alone.
    std::string text =
        "strategy \"Cfg\" {\n  universe stocks\n  param n = 3\n  param stop_pct = 8\n  param hold = 10\n"
        "  param slots = 4\n  enter long when close > sma(close, n)\n  stop stop_pct%\n  max bars hold\n"
        "  max positions slots\n}\n";
    // Kept by value, because the output it comes from is a temporary that ends with this
    // statement.
    Json config = computeSignals(*open_, text, {}).folder.config.value();
    std::map<std::string, double> values{{"n", 4}, {"stop_pct", 2.5}, {"hold", 7}, {"slots", 3}};
    Json substituted = configWithParams(config, values);
    // The other route to the same result: the script is compiled again with the values in place of
    // its defaults. The description it gives is the yardstick for the substituted one.
    Json compiled = computeSignals(*open_, text, values).strategy;
    const Json& s = substituted["strategy"];
    EXPECT_EQ(s["params"], compiled["params"]);
    EXPECT_EQ(s["exits"], compiled["exits"]);
    EXPECT_EQ(s["exits"]["stop"]["pct"], 30000);  // stop_pct is whole: 2.5 runs as 3
    EXPECT_EQ(s["exits"]["max_bars"], 7);
    EXPECT_EQ(s["size"]["max_positions"], compiled["size"]["max_positions"]);
    EXPECT_EQ(s["size"]["max_positions"], 3);
    // Substitution touches the strategy part alone; the run settings stay as they were.
    EXPECT_EQ(substituted["run"], config["run"]);
    // A value for a param the strategy doesn't bind only lands in "params".
    Json other = configWithParams(config, {{"other", 1.5}});
    EXPECT_EQ(other["strategy"]["params"]["other"], 1.5);
    EXPECT_EQ(other["strategy"]["exits"], config["strategy"]["exits"]);

    // Four shapes without a usable strategy object: null, a number, an object lacking the key and
    // one whose strategy is a number. An error type of the JSON library would get past the catch
    // and fail the test.
    for (const Json& bad : {Json(nullptr), Json(3), Json{{"run", Json::object()}}, Json{{"strategy", 1}}}) {
        try {
            configWithParams(bad, values);
            ADD_FAILURE() << bad.dump();
        } catch (const SignalsError& e) {
            EXPECT_EQ(e.code(), "BAD_REQUEST");
        }
    }
}

// The handler is taken from the registry and called directly, with no server around it. It is
// stricter than configWithParams, which takes a name the strategy doesn't have and lists it under
// params.
TEST_F(SignalsOnHandStore, TheConfigurationRequestTakesOnlyTheStrategysParams) {
    qm::engine::MethodRegistry registry;
    qm::engine::registerSignalsMethods(registry);
    qm::engine::EngineState state;
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    auto call = [&](const Json& params) {
        qm::engine::RequestContext context("1", "signals.config", cancel, nullptr, state);
        return registry.find("signals.config")->handler(qm::core::JsonIn(params, {"params"}), context);
    };
    const Json config = computeSignals(*open_, kHandScript, {}).folder.config.value();
    ASSERT_TRUE(config["strategy"]["params"].is_object());
    // The name is taken from the configuration's first param, and an empty object has no first key
    // to read.
    ASSERT_FALSE(config["strategy"]["params"].empty());
    const std::string known = config["strategy"]["params"].begin().key();
    EXPECT_EQ(call(Json{{"config", config}, {"params", {{known, 4}}}})["config"]["strategy"]["params"][known], 4);
    try {
        call(Json{{"config", config}, {"params", {{"no_such", 1}}}});
        ADD_FAILURE() << "an unknown param was accepted";
    } catch (const qm::engine::ServeError& e) {
        EXPECT_EQ(e.code(), qm::core::EngineErrorCode::badRequest);
        EXPECT_EQ(std::string(e.what()), "The strategy of the signals has no param no_such.");
    }
}

// Reopens the fixture's store folder with a sealed lockbox, so both computations read the same
// files and differ just in the days they may see.
TEST_F(SignalsOnHandStore, ASealedLockboxHidesTheDaysBehindIt) {
    qm::core::LockboxRequest lockbox;
    lockbox.start = qm::core::Day{2024, 1, 8};
    lockbox.embargoDays = 0;
    lockbox.state = qm::core::LockboxState::sealed;
    auto sealed = qm::engine::data::OpenStore::open((dir_ / "store").string(), lockbox);
    // The rest of the test means something only if days are really hidden. A has bars up to
    // weekday 9, so ending before weekday 5 cuts its data short.
    ASSERT_LT(sealed->through(), qm::test::signalsWeekday(5));
    SignalsOutput o = computeSignals(*sealed, kHandScript, {});
    // Counted so that the loop below can't pass by finding no rows to check.
    size_t rows = 0;
    for (const auto& f : o.folder.files)
        for (const auto& r : f.rows) {
            EXPECT_LE(qm::engine::data::dayNumber(r.date.day), sealed->through()) << signalFileName(f.kind);
            ++rows;
        }
    EXPECT_GT(rows, 0u);
    // The same rows as the whole data gives up to that day: nothing before it depends on what is hidden.
    SignalsOutput whole = computeSignals(*open_, kHandScript, {});
    const auto& all = whole.folder.file(SignalKind::entriesLong)->rows;
    // The cut keeps the file's order, so the two lists can be compared row by row.
    std::vector<SignalRow> before;
    for (const auto& r : all)
        if (qm::engine::data::dayNumber(r.date.day) <= sealed->through()) before.push_back(r);
    EXPECT_EQ(o.folder.file(SignalKind::entriesLong)->rows, before);
}

// Enough securities to be worked out in several groups, with stop, target and price columns: the
// folder "signals" writes is byte for byte the folder of the rows, and each security's rows are
// those it has in a store of its own.
TEST(SignalsManySecurities, WrittenFolderMatchesTheRowsAndEachSecurityStandsAlone) {
    const char* text =
        "strategy \"Many\" {\n"
        "  universe stocks\n"
        "  filter close > $5\n"
        "  rank by close - sma(close, 3)\n"
        "  enter long when close > sma(close, 3)\n"
        "  enter short when close < sma(close, 4)\n"
        "  exit long when close < sma(close, 2)\n"
        "  exit short when close > sma(close, 2)\n"
        "  entry long limit close * 0.99\n"
        "  stop 7%\n"
        "  target at highest(high, 3)\n"
        "}\n";
    std::vector<SignalsTestSecurity> list;
    for (int k = 0; k < 75; ++k) {
        // Ids are spaced by 7, first days differ by up to four weekdays and lengths run from 30 to
        // 36 bars, so an index mistaken for an id, or a bar number for a date, would show.
        SignalsTestSecurity s;
        s.id = 100 + 7 * k;
        s.ticker = "S" + std::to_string(k);
        s.kind = k % 9 == 4 ? SecurityKind::etf : SecurityKind::stock;
        s.firstWeekday = k % 5;
        // A wave of ±3 on a slow rise, around a base of 4 to 14, so no close falls below 1.
        // Security 0 starts at 4 and reaches about 7.06 on its third bar, crossing the $5 filter.
        for (int i = 0; i < 30 + k % 7; ++i) s.closes.push_back(4 + (k % 11) + 3 * std::sin(0.7 * i + k) + 0.05 * i);
        list.push_back(s);
    }
    qm::test::SignalsTempDir dir;
    auto open = qm::test::signalsStore(dir / "store", list);
    SignalsOutput rows = computeSignals(*open, text, {});
    ASSERT_NE(rows.folder.file(SignalKind::levels), nullptr);
    // The limit entry adds a price column after the score.
    ASSERT_EQ(rows.folder.file(SignalKind::entriesLong)->columns, (std::vector<std::string>{"score", "price"}));
    rows.folder.write(dir / "rows");
    qm::core::SignalsParams p;
    p.source = text;
    p.outDir = (dir / "written").string();
    // writeSignals takes the script and a folder and writes by itself. Its files are then held
    // against those of computeSignals and folder.write.
    auto written = writeSignals(*open, p);
    EXPECT_EQ(written.counts, rows.counts);
    // Two empty results would also agree, so both sides must have entries.
    EXPECT_GT(written.counts.entriesLong, 0);
    EXPECT_GT(written.counts.entriesShort, 0);
    for (const auto& name : {"entries_long.csv", "entries_short.csv", "exits_long.csv", "exits_short.csv", "levels.csv",
                             "universe.csv", "config.json"})
        EXPECT_EQ(qm::core::readFile(dir / "rows" / name), qm::core::readFile(dir / "written" / name)) << name;

    // The first security, one of a later group and the last, each in a store of its own.
    for (size_t k : {size_t(0), size_t(40), list.size() - 1}) {
        auto alone = qm::test::signalsStore(dir / ("alone" + std::to_string(k)), {list[k]});
        SignalsOutput own = computeSignals(*alone, text, {});
        for (const auto& f : rows.folder.files) {
            // Picking one security's rows keeps their order by day, which is the order they have
            // in its own store.
            std::vector<SignalRow> mine;
            for (const auto& r : f.rows)
                if (r.id == list[k].id) mine.push_back(r);
            const SignalFile* o = own.folder.file(f.kind);
            ASSERT_NE(o, nullptr);
            EXPECT_EQ(mine, o->rows) << signalFileName(f.kind) << " of security " << k;
        }
    }
}
