// A portfolio run simulated again from its folder: each strategy's day choices and holdings, told
// against what the portfolio's own fills, orders and trades say, and the robustness checks with an
// entry rate per strategy.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <tuple>

#include "../sim/SimTestSupport.h"
#include "PortfolioFixture.h"
#include "core/io/Files.h"
#include "engine/serve/ServeError.h"
#include "engine/study/Choices.h"
#include "engine/study/checks/Checks.h"
#include "support/ServeProcess.h"

using namespace simtest;
using namespace qm::engine;
using qm::core::ChoiceOutcome;
using qm::core::ChoicesParams;
using qm::core::ChoicesPick;

namespace {

// Turns the outcome of `f` into one string a test can compare: "CODE: message" for a `ServeError`
// or a `SimError`, "no error" when `f` returns. An exception of another type isn't caught here and
// fails the test that called it.
std::string pfCodeOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const ServeError& e) {
        return e.code().rawValue + ": " + e.what();
    } catch (const sim::SimError& e) {
        return e.code() + ": " + e.what();
    }
    return "no error";
}

// (strategy, security, side, quantity) of what the portfolio's trades hold at the close of `day`.
using HeldKey = std::tuple<int64_t, int64_t, int, int64_t>;
// A trade counts from its entry day up to, but not including, its exit day: entered on day 5 and
// sold on day 8, it is held at the closes of 5, 6 and 7. A trade with no exit is held to the end,
// and one that enters and exits on the same day is held at no close. A trade without a strategy
// gets -1, which no index of the portfolio equals, so it shows up as a mismatch. The multiset
// keeps two equal holdings apart.
std::multiset<HeldKey> heldByTrades(const qm::core::RunFolder& f, const qm::core::Day& day) {
    std::multiset<HeldKey> held;
    for (const auto& t : f.trades)
        if (!(day < t.entry.day) && (!t.exit || day < t.exit->day))
            held.insert({t.strategy.value_or(-1), t.security.rawValue, t.direction == qm::core::Direction::long_ ? 1 : -1,
                         t.qty.steps});
    return held;
}

// Every sixth day of the run, the replay's holdings give the folder's equity, cash and net value.
void expectReplayKeepsTheAccount(const qm::core::RunFolder& run, const std::shared_ptr<const data::OpenStore>& store) {
    // The replay is prepared anew for each sampled day, so no day leans on state left by an
    // earlier one. A run of 70 rows is checked at rows 0, 6, 12 and so on up to 66.
    for (size_t d = 0; d < run.daily.size(); d += 6) {
        const auto& row = run.daily[d];
        SCOPED_TRACE(row.day.iso());
        const auto h = study::holdingsAt(study::prepareReplay(run.url.string(), store, std::nullopt), row.day.iso(), {});
        EXPECT_EQ(h.equity, row.equity);
        EXPECT_EQ(h.cash, row.cash);
        // The sum runs over whole micros, so it can be compared exactly. Short value is subtracted
        // on the folder's side, which means a short position has to come back with a negative
        // value for the two to agree.
        int64_t value = 0;
        for (const auto& x : h.positions) value += x.value.micros;
        EXPECT_EQ(value, row.longValue.micros - row.shortValue.micros);
    }
}

}  // namespace

TEST(PortfolioReplay, HoldingsAreWhatEachStrategysTradesHold) {
    auto store = pftest::swingStore("pf_holdings");
    const auto run = pftest::runPortfolio(store, "pf_holdings");
    // Guards the loop below: with hardly any trades, empty holdings would match empty holdings and
    // the test would show nothing.
    ASSERT_GE(run.trades.size(), 10u);
    std::set<int64_t> holders;
    for (const auto& row : run.daily) {
        SCOPED_TRACE(row.day.iso());
        // The answer is written out as JSON and parsed again before it is checked, so the test
        // also covers the form a client receives.
        const auto raw = study::answerHoldings(qm::core::HoldingsParams::on(run.url.string(), row.day), store, {});
        const auto h = qm::core::readJson<qm::core::Holdings>(qm::core::dumpCompact(raw));
        ASSERT_TRUE(h.strategies);
        EXPECT_EQ(*h.strategies, (std::vector<std::string>{"Swing", "Trend"}));
        EXPECT_EQ(h.equity, row.equity);
        EXPECT_EQ(h.cash, row.cash);
        // Built in the same field order and with the same 1 and -1 for the side as `heldByTrades`,
        // since the two multisets are compared whole.
        std::multiset<HeldKey> got;
        for (const auto& p : h.positions) {
            ASSERT_TRUE(p.strategy);
            holders.insert(*p.strategy);
            got.insert({*p.strategy, p.security.rawValue, p.side == qm::core::Direction::long_ ? 1 : -1, p.steps});
            // Each strategy trades only its own universe.
            EXPECT_EQ(*p.strategy, p.security.rawValue <= 2 ? 0 : 1) << p.ticker;
        }
        // Compares both ways: a position the trades don't explain fails, and so does a trade the
        // replay doesn't hold, or one with another quantity.
        EXPECT_EQ(got, heldByTrades(run, row.day));
    }
    // Both strategies must have held something on some day, or the checks by strategy above would
    // have covered only one of them.
    EXPECT_EQ(holders, (std::set<int64_t>{0, 1}));
}

TEST(PortfolioReplay, ARebalancingPortfolioReplaysToItsOwnAccount) {
    // Cash moved between the sleeves every 5 days, and longs sold where cash falls short: the
    // replay must move and sell the same, or its equity would differ and the request fail.
    auto store = pftest::swingStore("pf_rebalance");
    const auto run = pftest::runPortfolio(store, "pf_rebalance", {}, qm::core::PortfolioRebalance{qm::core::RebalancePeriod::days(5), 0, true});
    // A run without a single transfer would replay like a portfolio that doesn't rebalance, so the
    // test insists on at least one before it compares the accounts.
    bool moved = false;
    for (const auto& e : run.events) moved = moved || e.kind == qm::core::EventKind::transfer;
    ASSERT_TRUE(moved);
    expectReplayKeepsTheAccount(run, store);
}

TEST(PortfolioReplay, ASharedCashPortfolioReplaysToItsOneAccount) {
    // One account for both strategies: the replay's rows are the account's, as the folder has them.
    auto store = pftest::swingStore("pf_shared_replay");
    // Built by hand because `runPortfolio` takes its portfolio from `twoSleeves`, which fixes the
    // mode to sleeves. Only the mode is changed here, and the job has to finish before the folder
    // is read.
    qm::core::RunParams p;
    p.strategy.portfolio = pftest::twoSleeves();
    p.strategy.portfolio->mode = qm::core::PortfolioMode::shared;
    p.outDir = tempDir("pf_shared_replay").string();
    sim::runJob(p, store);
    const auto run = qm::core::RunFolder::read(p.outDir);
    ASSERT_FALSE(run.trades.empty());
    expectReplayKeepsTheAccount(run, store);
}

TEST(PortfolioReplay, DayChoicesArePlacedByTheStrategyThatOrdered) {
    auto store = pftest::swingStore("pf_choices");
    const auto run = pftest::runPortfolio(store, "pf_choices");
    std::set<int64_t> ordering;
    int64_t orderedSeen = 0;
    // Stops one day short of the end, so each close asked about has a later day in the run. The
    // total compared with the trades after the loop is taken over these closes.
    for (size_t d = 0; d + 1 < run.daily.size(); ++d) {
        const std::string day = run.daily[d].day.iso();
        SCOPED_TRACE(day);
        const auto c = qm::core::readJson<qm::core::DayChoices>(qm::core::dumpCompact(
            study::answerChoices(ChoicesParams::make(run.url.string(), ChoicesPick::onDate(day)), store, {})));
        EXPECT_EQ(c.strategies, 2);
        // Starts below the first index so that strategy 0 passes the strict comparison. A repeated
        // strategy, or 1 before 0, fails it.
        int64_t lastStrategy = -1;
        for (const auto& close : c.closes) {
            EXPECT_EQ(close.date.iso(), day);
            EXPECT_GT(close.strategy, lastStrategy);  // one close per strategy, in the portfolio's order
            lastStrategy = close.strategy;
            for (const auto& k : close.candidates) {
                EXPECT_EQ(close.strategy, k.id.rawValue <= 2 ? 0 : 1) << k.ticker;
                // The holder is optional. When it is given, it must be the strategy whose close
                // this is, never the other sleeve.
                if (k.holder) {
                    EXPECT_EQ(*k.holder, close.strategy);
                }
                if (k.outcome != ChoiceOutcome::ordered) continue;
                // Checked before `k.seq` is read in the search below. `k.ordered` is read there
                // only for an order whose strategy, number and security already match.
                ASSERT_TRUE(k.seq);
                // The portfolio's own order: same strategy, security and quantity.
                bool found = false;
                for (const auto& o : run.orders)
                    if (o.strategy == close.strategy && o.seq == *k.seq && o.security == k.id && o.qty.steps == *k.ordered)
                        found = true;
                EXPECT_TRUE(found) << k.ticker << " order " << *k.seq;
                ordering.insert(close.strategy);
                ++orderedSeen;
            }
        }
    }
    EXPECT_EQ(ordering, (std::set<int64_t>{0, 1}));
    // Ties the replay to the run as a whole: an ordered candidate that is missed, or one listed at
    // two closes, would move this count away from the number of trades.
    EXPECT_EQ(orderedSeen, static_cast<int64_t>(run.trades.size()));

    // One strategy's closes only; a strategy the portfolio doesn't have is refused.
    auto second = ChoicesParams::make(run.url.string(), ChoicesPick::security(qm::core::SecurityID{3}), 1);
    const auto only = study::dayChoices(study::prepareReplay(run.url.string(), store, std::nullopt), second, {});
    ASSERT_FALSE(only.closes.empty());
    for (const auto& close : only.closes) EXPECT_EQ(close.strategy, 1);
    const auto c1 = qm::core::readJson<qm::core::DayChoices>(qm::core::dumpCompact(study::answerChoices(second, store, {})));
    EXPECT_EQ(c1.closes.size(), only.closes.size());
    // The portfolio's strategies are 0 and 1, so 2 is the first index past the end.
    auto third = ChoicesParams::make(run.url.string(), ChoicesPick::last(), 2);
    const std::string refused = pfCodeOf([&] { study::answerChoices(third, store, {}); });
    // `rfind` with position 0 matches only at the start of the string, so the code is pinned while
    // the wording of the message stays free.
    EXPECT_EQ(refused.rfind("BAD_REQUEST: ", 0), 0u) << refused;

    // The funnel counts both strategies' candidates.
    const auto f = qm::core::readJson<qm::core::ChoicesFunnel>(
        qm::core::dumpCompact(study::answerChoices(ChoicesParams::funnel(run.url.string()), store, {})));
    EXPECT_EQ(f.strategies, 2);
    EXPECT_EQ(f.ordered, static_cast<int64_t>(run.trades.size()));
}

TEST(PortfolioReplay, RandomEntriesDrawAtEachStrategysOwnRate) {
    auto store = pftest::swingStore("pf_random");
    const auto run = pftest::runPortfolio(store, "pf_random");
    const auto rc = study::prepareCheck(study::CheckKind::random, run.url.string(), store);
    // Asks for 40 runs from seed 11 on 3 threads. The repeats at the end of the test change just
    // one of the last two at a time.
    const auto r = study::randomEntries(rc, 40, 11, {}, 3);
    ASSERT_EQ(r.strategies.size(), 2u);
    for (int64_t s = 0; s < 2; ++s) {
        SCOPED_TRACE(s);
        const auto& st = r.strategies[static_cast<size_t>(s)];
        EXPECT_EQ(st.strategy, s);
        // The expected entries are counted from the run's own trades, one side at a time, so the
        // check's figures are held against the folder and not against themselves.
        int64_t longs = 0, shorts = 0;
        for (const auto& t : run.trades)
            if (t.strategy == s) ++(t.direction == qm::core::Direction::long_ ? longs : shorts);
        EXPECT_GT(longs, 0);
        EXPECT_EQ(st.long_.entries, longs);
        EXPECT_EQ(st.short_.entries, shorts);
        EXPECT_GT(st.long_.eligible, st.long_.entries);
        // The rate is entries over eligible chances: 12 entries in 60 chances would give 0.2. The
        // line above demands more chances than entries, which keeps the rate below 1 and the
        // divisor above zero.
        EXPECT_DOUBLE_EQ(st.long_.rate, static_cast<double>(longs) / static_cast<double>(st.long_.eligible));
    }
    // Two rules of different appetite: their rates differ.
    EXPECT_NE(r.strategies[0].long_.rate, r.strategies[1].long_.rate);
    EXPECT_EQ(r.runs, 40);
    ASSERT_TRUE(r.random);
    EXPECT_EQ(r.random->trades.undefined, 0);
    ASSERT_TRUE(r.run.sharpe);
    // Either there is a p-value or the record says why there isn't enough to give one; having
    // neither is an error.
    EXPECT_TRUE(r.p || r.notEnough);
    // The same seed gives the same record, whatever the threads.
    EXPECT_EQ(qm::core::dumpCompact(r.toJson()), qm::core::dumpCompact(study::randomEntries(rc, 40, 11, {}, 1).toJson()));
    // Only the random part is compared, because the rest of the record describes the same run
    // whatever the seed.
    EXPECT_NE(r.random, study::randomEntries(rc, 40, 12, {}, 3).random);
}

TEST(PortfolioReplay, StressAndCapacityRunThePortfolioAgain) {
    auto store = pftest::swingStore("pf_stress");
    // The run pays slippage of 1,000 parts per million, or 0.1%, so the cost test starts from a
    // run that already has a cost. Its annual growth must then come out strictly lower.
    const auto run = pftest::runPortfolio(store, "pf_stress", qm::core::RunSettings{.slippage = qm::core::Ppm{1'000}});
    const auto rc = study::prepareCheck(study::CheckKind::stress, run.url.string(), store);
    const auto t = study::stressTests(rc, 8, 5, {}, 3);
    ASSERT_TRUE(t.costs.run) << t.costs.reason.value_or("");
    EXPECT_LT(*t.costs.run->cagr, *t.run.cagr);
    ASSERT_TRUE(t.late.run) << t.late.reason.value_or("");
    ASSERT_TRUE(t.missed.runs && t.starts.runs);
    // The 8 passed to `stressTests` sets the number of missed-entry runs, while the 20 start runs
    // don't follow from that argument.
    EXPECT_EQ(t.missed.runs->size(), 8u);
    EXPECT_EQ(t.starts.runs->size(), 20u);
    EXPECT_EQ(qm::core::dumpCompact(t.toJson()), qm::core::dumpCompact(study::stressTests(rc, 8, 5, {}, 1).toJson()));

    // At one times the cash the capacity test is the run itself.
    const auto cap = study::capacityTest(study::prepareCheck(study::CheckKind::capacity, run.url.string(), store), {}, 2);
    // Five scales are needed before the first and last are indexed: the first repeats the run, and
    // the last has 100 times its cash.
    ASSERT_EQ(cap.scales.size(), 5u);
    EXPECT_EQ(cap.scales[0].run, cap.run);
    EXPECT_EQ(cap.scales[0].run.trades, static_cast<double>(run.trades.size()));
    EXPECT_EQ(cap.scales[4].initialCash.micros, 100 * cap.scales[0].initialCash.micros);
}

TEST(PortfolioReplay, ChecksThroughTheEngineWriteOneFileAlike) {
    auto store = pftest::swingStore("pf_serve");
    const auto run = pftest::runPortfolio(store, "pf_serve");
    const std::string dir = run.url.string();
    // Maps each file's path within the folder to its full contents, so comparing two of these maps
    // finds files added, removed or changed.
    auto files = [&] {
        std::map<std::string, std::string> out;
        for (const auto& e : fs::recursive_directory_iterator(run.url))
            if (e.is_regular_file()) out[fs::relative(e.path(), run.url).string()] = qm::core::readFile(e.path());
        return out;
    };
    // Taken before the engine starts, so whatever the checks write shows up as a difference.
    const auto before = files();
    qm::test::ServeProcess serve;
    // The store has to be open in the engine before `run.random` is called, as that call names
    // only the run's folder.
    ASSERT_EQ(serve.call("data.open", {{"store", store->path()}}, 60000)["ok"], true);
    const qm::core::Json params = {{"dir", dir}, {"runs", 30}, {"seed", 4}};
    const auto first = serve.call("run.random", params, 120000);
    ASSERT_EQ(first["ok"], true) << first;
    // Kept before the second call, which uses the same folder and seed and must leave exactly
    // these bytes.
    const std::string written = qm::core::readFile(run.url / "random.json");
    const auto second = serve.call("run.random", params, 120000);
    ASSERT_EQ(second["ok"], true) << second;
    EXPECT_EQ(qm::core::readFile(run.url / "random.json"), written);
    EXPECT_EQ(qm::core::dumpCompact(first["result"]), qm::core::dumpCompact(second["result"]));
    auto after = files();
    // The erase does two jobs: its count proves that random.json was written, and without that
    // entry the rest must equal the folder as it was.
    EXPECT_EQ(after.erase("random.json"), 1u);
    EXPECT_EQ(after, before);
    // The folder still reads, with the check in it.
    const auto read = qm::core::RunFolder::read(run.url);
    ASSERT_TRUE(read.randomEntries);
    EXPECT_EQ(read.randomEntries->strategies.size(), 2u);
}
