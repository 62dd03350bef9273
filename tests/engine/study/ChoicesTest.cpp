// What a finished run chose at its closes and what it held, told by simulating it again on tiny
// stores whose answers can be worked out by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>

#include "../sim/SimTestSupport.h"
#include "core/io/Files.h"
#include "engine/serve/ServeError.h"
#include "engine/sim/RunJob.h"
#include "engine/sim/Signals.h"
#include "engine/study/Choices.h"
#include "support/ServeProcess.h"

using namespace simtest;
using namespace qm::engine;
using qm::core::ChoiceOutcome;
using qm::core::RunSettings;

namespace {

// Five stocks, flat but for DDD, which rises from 40 to 44 on the third day. Ranked by close:
// EEE (1,000,000: 30 % of the cash buys no whole share), DDD, CCC, BBB, AAA.
std::shared_ptr<const data::OpenStore> fiveStore(const std::string& name) {
    // The ids matter as much as the prices: pushing AAA to EEE as securities 1 to 5 fixes the
    // order in which held names and positions are listed, and tests look DDD and CCC up as ids 4
    // and 3.
    data::MarketData d;
    d.securities.push_back(security(1, "AAA", flat(6, 10)));
    d.securities.push_back(security(2, "BBB", flat(6, 20)));
    d.securities.push_back(security(3, "CCC", flat(6, 30)));
    std::vector<Bar> ddd = flat(6, 40);
    // Index 2 is the third day, so an order placed at the first close still fills at 40 on the
    // second day's open, and the rise then shows up as open profit.
    for (size_t i = 2; i < ddd.size(); ++i) ddd[i] = Bar{44, 44, 44, 44};
    d.securities.push_back(security(4, "DDD", ddd));
    d.securities.push_back(security(5, "EEE", flat(6, 1'000'000)));
    return makeStore(d, name);
}

// The condition is true for all five stocks at every close, so each is a candidate each day. With
// two slots of 30 % at most 60 % of the cash is spent, which keeps lack of cash from ever being
// the reason a stock is left out.
const std::string kTwoSlots = strategy("  enter when close > 0\n  rank by close\n  size 30%\n  max 2 positions");

// Day i counts from 0 at the first bar of the stores built here, so dayText(5) is the last day of
// a six-bar store. The ISO form is what the requests and refusals use.
std::string dayText(int i) { return data::dayOf(kDay0 + i).iso(); }

using qm::core::ChoicesParams;
using qm::core::ChoicesPick;

// Params as the application builds them; `dir` is filled in by askChoices when empty.
ChoicesParams onDay(int i, std::string dir = {}) { return ChoicesParams::make(std::move(dir), ChoicesPick::onDate(dayText(i))); }
ChoicesParams lastClose(std::string dir = {}) { return ChoicesParams::make(std::move(dir), ChoicesPick::last()); }
// Starts from a "last" pick, which leaves the date unset, so the ticker is the single pick in the
// request. A date together with a ticker is refused, as the refusals test shows.
ChoicesParams withTicker(std::string t, std::string dir = {}) {
    ChoicesParams p = ChoicesParams::make(std::move(dir), ChoicesPick::last());
    p.ticker = std::move(t);  // sent as typed, to see the engine read it in any case
    return p;
}
// The id is not checked here, so a test can also ask for a security that doesn't exist, such as
// 99.
ChoicesParams withId(int64_t id, std::string dir = {}) {
    return ChoicesParams::make(std::move(dir), ChoicesPick::security(qm::core::SecurityID{id}));
}

// Takes the params by value so it can fill in the folder without touching the caller's copy. It is
// for day and security picks; a funnel reply is a different record and has to be decoded by the
// test itself.
qm::core::DayChoices askChoices(const Run& run, const std::shared_ptr<const data::OpenStore>& store,
                                qm::core::ChoicesParams p) {
    // A folder given by the caller is kept; an empty one means the folder of the run passed in.
    if (p.dir.empty()) p.dir = run.folder.url.string();
    // Decoded the way the application reads the reply.
    return qm::core::readJson<qm::core::DayChoices>(qm::core::dumpCompact(study::answerChoices(p, store, {})));
}

// One row of an expected candidate list. The two optionals carry meaning when empty: no position
// means the candidate was dropped before the ranking, no ordered quantity means there is no order
// in the run to point to.
struct Expected {
    const char* ticker;
    // Place in the ranking, counted from 1.
    std::optional<int64_t> position;
    ChoiceOutcome outcome;
    std::optional<int64_t> ordered;  // steps, for an order placed
};

// Compares the list in order, so rows must be written as the reply sorts them: ranked candidates
// by position, then the dropped ones in security order. It assumes long candidates of a single
// strategy, so short cases check their fields themselves.
void expectCandidates(const qm::core::DayChoices::Close& close, const std::vector<Expected>& want) {
    // Guards the indexing below. A fatal assertion returns from this helper alone, so the calling
    // test carries on after it.
    ASSERT_EQ(close.candidates.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(want[i].ticker);
        const auto& c = close.candidates[i];
        EXPECT_EQ(c.ticker, want[i].ticker);
        EXPECT_EQ(c.side, qm::core::Direction::long_);
        EXPECT_EQ(c.position, want[i].position);
        EXPECT_EQ(c.outcome, want[i].outcome);
        EXPECT_EQ(c.ordered, want[i].ordered);
        // A sequence number exists exactly when a quantity was ordered: it is the link to the
        // run's order list, and a candidate without an order has nothing to link to.
        EXPECT_EQ(c.seq.has_value(), want[i].ordered.has_value());
        // Holder 0 is expected for names bought or already held and none for the rest. That does
        // not fit a rebalance, where a stock can be held and still end as noSlot or
        // notRebalanceDay, so the rebalance test does not use this helper.
        const bool holds = c.outcome == ChoiceOutcome::ordered || c.outcome == ChoiceOutcome::held;
        EXPECT_EQ(c.holder, holds ? std::optional<int64_t>(0) : std::nullopt);
    }
}

// Turns a refusal into "CODE: message", so a test can check the code as a prefix and search the
// rest for wording. Only ServeError is caught; any other exception escapes and fails the test.
std::string codeOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const ServeError& e) {
        return e.code().rawValue + ": " + e.what();
    }
    // Has no code in front, so a call that wrongly succeeds fails the prefix check and shows this
    // text in the failure.
    return "no error";
}

}  // namespace

TEST(RunChoices, RankingDecidesWhoTakesTheFreeSlots) {
    auto store = fiveStore("choices_rank");
    auto run = runScript(store, kTwoSlots, RunSettings{}, "choices_rank");
    // One row per bar: the later expectations about first and last closes rest on a run of six
    // days.
    ASSERT_EQ(run.folder.daily.size(), 6u);

    // First close: two free slots; EEE ranks first but sizes to nothing, so DDD and CCC are
    // ordered (30 % of 100,000 at 40 and at 30) and the rest find no slot.
    auto first = askChoices(run, store, onDay(0));
    EXPECT_EQ(first.strategies, 1);
    EXPECT_EQ(first.first.iso(), dayText(0));
    EXPECT_EQ(first.last.iso(), dayText(5));
    ASSERT_EQ(first.closes.size(), 1u);
    const auto& c0 = first.closes[0];
    EXPECT_EQ(c0.date.iso(), dayText(0));
    EXPECT_EQ(c0.strategy, 0);
    EXPECT_EQ(c0.freeSlots, 2);
    // EEE counts as ranked although it can't be bought: sizing comes after the ranking, so all
    // five have a position.
    EXPECT_EQ(c0.ranked, 5);
    // 30 % of 100,000 is 30,000: 0 shares at 1,000,000, 750 at 40 and 1,000 at 30. EEE sizing to
    // nothing does not use up a slot, otherwise CCC in third place would find none.
    expectCandidates(c0, {{"EEE", 1, ChoiceOutcome::sizedZero, {}},
                          {"DDD", 2, ChoiceOutcome::ordered, 750},
                          {"CCC", 3, ChoiceOutcome::ordered, 1000},
                          {"BBB", 4, ChoiceOutcome::noSlot, {}},
                          {"AAA", 5, ChoiceOutcome::noSlot, {}}});
    // The orders are the run's own: same seq, filled in full at the next open.
    for (const auto* t : {"DDD", "CCC"}) {
        const auto* c = c0.candidate(t == std::string("DDD") ? qm::core::SecurityID{4} : qm::core::SecurityID{3});
        ASSERT_NE(c, nullptr);
        ASSERT_TRUE(c->seq);
        // Looks the order up by the sequence number in the reply, which proves that the replay
        // numbers its orders as the finished run did.
        const auto order = std::find_if(run.folder.orders.begin(), run.folder.orders.end(),
                                        [&](const auto& o) { return o.seq == *c->seq; });
        ASSERT_NE(order, run.folder.orders.end());
        EXPECT_EQ(order->security, c->id);
        EXPECT_EQ(c->status, qm::core::OrderStatus::filled);
        EXPECT_EQ(c->filled, c->ordered);
    }
    // Scores are the script's ranking values.
    EXPECT_EQ(c0.candidates[1].score, 40);

    // Next close: both slots taken. The ranked three find no slot; the holdings are dropped
    // before the ranking as held already, in security order.
    auto second = askChoices(run, store, onDay(1));
    ASSERT_EQ(second.closes.size(), 1u);
    EXPECT_EQ(second.closes[0].freeSlots, 0);
    EXPECT_EQ(second.closes[0].ranked, 3);
    // EEE now reads noSlot, not sizedZero: with no slot free, that reason is given before its size
    // matters. CCC comes before DDD in the tail because 3 is the lower id, although DDD has the
    // higher close.
    expectCandidates(second.closes[0], {{"EEE", 1, ChoiceOutcome::noSlot, {}},
                                        {"BBB", 2, ChoiceOutcome::noSlot, {}},
                                        {"AAA", 3, ChoiceOutcome::noSlot, {}},
                                        {"CCC", {}, ChoiceOutcome::held, {}},
                                        {"DDD", {}, ChoiceOutcome::held, {}}});

    // No pick: the run's last close.
    auto last = askChoices(run, store, lastClose());
    ASSERT_EQ(last.closes.size(), 1u);
    // Day 5 is the last bar, so the close is listed even though an order placed there would have
    // no next open to fill at.
    EXPECT_EQ(last.closes[0].date.iso(), dayText(5));
}

TEST(RunChoices, ASecurityPickListsItsCandidacyAtEveryClose) {
    auto store = fiveStore("choices_sec");
    auto run = runScript(store, kTwoSlots, RunSettings{}, "choices_sec");
    // The same security asked for by lower-case ticker and by id: both must resolve to security 2
    // and pass identical checks.
    for (const auto& p : {withTicker("bbb"), withId(2)}) {
        auto c = askChoices(run, store, p);
        ASSERT_TRUE(c.security);
        EXPECT_EQ(c.security->id.rawValue, 2);
        EXPECT_EQ(c.security->ticker, "BBB");
        EXPECT_EQ(c.security->name, "BBB Inc");
        EXPECT_EQ(c.security->kind, "stock");
        // A security pick answers with one entry for each close of the run, where a date pick
        // gives a single one.
        ASSERT_EQ(c.closes.size(), 6u);
        for (size_t i = 0; i < c.closes.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(c.closes[i].date.iso(), dayText(static_cast<int>(i)));
            // Only the picked security is listed, while position and ranked still describe the
            // full ranking of that close.
            ASSERT_EQ(c.closes[i].candidates.size(), 1u);
            // Fourth of five on the first close, second of three once CCC and DDD are held.
            EXPECT_EQ(c.closes[i].candidates[0].position, i == 0 ? 4 : 2);
            EXPECT_EQ(c.closes[i].ranked, i == 0 ? 5 : 3);
            EXPECT_EQ(c.closes[i].candidates[0].outcome, ChoiceOutcome::noSlot);
        }
    }
}

TEST(RunChoices, TheFunnelCountsAddUp) {
    auto store = fiveStore("choices_funnel");
    auto run = runScript(store, kTwoSlots, RunSettings{}, "choices_funnel");
    // Asked for directly and decoded as ChoicesFunnel, because askChoices decodes its reply as
    // DayChoices.
    const ChoicesParams p = ChoicesParams::funnel(run.folder.url.string());
    const auto f = qm::core::readJson<qm::core::ChoicesFunnel>(qm::core::dumpCompact(study::answerChoices(p, store, {})));
    // Closes 0 to 4 (orders of the last close would fill after the run): 5 candidates on the
    // first, then 3 ranked and 2 held on each of the other four.
    EXPECT_EQ(f.strategies, 1);
    // 5 on the first close and 5 on each of the next four: 5 + 4 × 5 = 25.
    EXPECT_EQ(f.candidates, 25);
    // 5 on the first close, then 3 on each of four: 5 + 4 × 3 = 17. The 8 held ones, 2 on each of
    // four closes, make up the rest.
    EXPECT_EQ(f.ranked, 17);
    EXPECT_EQ(f.ordered, 2);
    EXPECT_EQ(f.dropped, (std::map<ChoiceOutcome, int64_t>{{ChoiceOutcome::held, 8}}));
    // The first close gives one sizedZero (EEE) and two noSlot (BBB, AAA); the four later closes
    // give three noSlot each, so 2 + 4 × 3 = 14. EEE is counted under sizedZero once, since later
    // it fails for want of a slot.
    EXPECT_EQ(f.notOrdered,
              (std::map<ChoiceOutcome, int64_t>{{ChoiceOutcome::sizedZero, 1}, {ChoiceOutcome::noSlot, 14}}));
    EXPECT_EQ(f.orders, (std::map<qm::core::OrderStatus, int64_t>{{qm::core::OrderStatus::filled, 2}}));
    int64_t dropped = 0, notOrdered = 0;
    for (const auto& [o, n] : f.dropped) dropped += n;
    for (const auto& [o, n] : f.notOrdered) notOrdered += n;
    // The two identities that make it a funnel: candidates split into dropped and ranked (8 + 17 =
    // 25), and ranked into ordered and not ordered (2 + 15 = 17).
    EXPECT_EQ(dropped + f.ranked, f.candidates);
    EXPECT_EQ(notOrdered, f.ranked - f.ordered);
    EXPECT_NE(f.headline.find("25 candidates on 5 closes"), std::string::npos) << f.headline;
    EXPECT_NE(f.headline.find("no free slot (14)"), std::string::npos) << f.headline;
}

TEST(RunChoices, AnEmptyAccountDropsEveryCandidate) {
    // 19,000 shares short at 10; the price jumps to 25 on the third day, wiping the account out at
    // that close, when BBB signals.
    std::vector<Bar> aaa = {{10, 10, 10, 10}, {10, 10, 10, 10}, {25, 25, 25, 25}, {25, 25, 25, 25}};
    // Closes at 7 on the third day alone, so BBB's single entry signal falls on the very close
    // that wipes out the account.
    std::vector<Bar> bbb = {{6, 6, 6, 6}, {6, 6, 6, 6}, {7, 7, 7, 7}, {6, 6, 6, 6}};
    data::MarketData d;
    d.securities.push_back(security(1, "AAA", aaa));
    d.securities.push_back(security(2, "BBB", bbb));
    auto store = makeStore(d, "choices_wiped");
    const std::string script =
        strategy("  enter when close == 7\n  enter short when close == 10 and open == 10\n  size 19000 shares");
    // A margin account, since the short of 190,000 is larger than the 100,000 of equity behind it.
    auto run = runScript(store, script, RunSettings{.account = qm::core::Account::regT()}, "choices_wiped");
    // Three rows from four bars: the run ends at the close where the equity is gone.
    ASSERT_EQ(run.folder.daily.size(), 3u);
    auto c = askChoices(run, store, onDay(2));
    ASSERT_EQ(c.closes.size(), 1u);
    // Empty rather than 0: no ranking was made at this close. Candidates that are dropped while a
    // ranking does take place leave a count of 0 instead.
    EXPECT_FALSE(c.closes[0].ranked);
    ASSERT_EQ(c.closes[0].candidates.size(), 1u);
    EXPECT_EQ(c.closes[0].candidates[0].ticker, "BBB");
    EXPECT_EQ(c.closes[0].candidates[0].outcome, ChoiceOutcome::noEquity);
    EXPECT_FALSE(c.closes[0].candidates[0].position);
    // On the first close AAA was ordered short.
    auto open = askChoices(run, store, onDay(0));
    ASSERT_EQ(open.closes.size(), 1u);
    ASSERT_EQ(open.closes[0].candidates.size(), 1u);
    EXPECT_EQ(open.closes[0].candidates[0].side, qm::core::Direction::short_);
    EXPECT_EQ(open.closes[0].candidates[0].outcome, ChoiceOutcome::ordered);
    // A quantity ordered short is given as a positive number; the side field tells the direction.
    EXPECT_EQ(open.closes[0].candidates[0].ordered, 19000);
}

TEST(RunChoices, ASealedLockboxCutsTheCloses) {
    auto store = fiveStore("choices_lockbox");
    // Run on the open store, so the folder itself covers all six days. What is hidden below is
    // hidden by the data the question is asked with.
    auto run = runScript(store, kTwoSlots, RunSettings{}, "choices_lockbox");
    // Opens the same store file again with the lockbox starting on day 4 and sealed, which leaves
    // days 0 to 3 visible.
    auto sealed = data::OpenStore::open(store->path(), qm::core::LockboxRequest{data::dayOf(kDay0 + 4), 0, qm::core::LockboxState::sealed, std::nullopt});
    // Without a date the answer falls back to the last close that may be seen, day 3, and reports
    // that as the end of the range too.
    auto last = askChoices(run, sealed, lastClose());
    EXPECT_EQ(last.last.iso(), dayText(3));
    ASSERT_EQ(last.closes.size(), 1u);
    EXPECT_EQ(last.closes[0].date.iso(), dayText(3));
    // Day 4 exists in the run folder, so the refusal has to give the lockbox as its reason and not
    // merely say that there is no such close.
    const std::string hidden = codeOf([&] { askChoices(run, sealed, onDay(4)); });
    EXPECT_EQ(hidden.rfind("BAD_REQUEST: ", 0), 0u) << hidden;
    EXPECT_NE(hidden.find("lockbox"), std::string::npos) << hidden;
}

TEST(RunHoldings, PositionsAndAccountAtAClose) {
    auto store = fiveStore("holdings");
    auto run = runScript(store, kTwoSlots, RunSettings{}, "holdings");
    // The third day: DDD has already risen, so cost and close differ for one of the two positions.
    const auto p = qm::core::HoldingsParams::on(run.folder.url.string(), data::dayOf(kDay0 + 2));
    const auto h = qm::core::readJson<qm::core::Holdings>(qm::core::dumpCompact(study::answerHoldings(p, store, {})));
    EXPECT_EQ(h.date.iso(), dayText(2));
    EXPECT_EQ(h.first.iso(), dayText(0));
    EXPECT_EQ(h.last.iso(), dayText(5));
    EXPECT_EQ(h.currency, qm::core::Currency::usd());
    ASSERT_EQ(h.positions.size(), 2u);
    // Bought at the second day's open; DDD rose from 40 to 44 on the third.
    struct Want {
        const char* ticker;
        int64_t qty;
        double cost, close;
    };
    // Listed in security order, CCC (3) before DDD (4), not in the order of ranking or value.
    const Want want[] = {{"CCC", 1000, 30, 30}, {"DDD", 750, 40, 44}};
    int64_t values = 0;
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(want[i].ticker);
        const auto& x = h.positions[i];
        EXPECT_EQ(x.ticker, want[i].ticker);
        EXPECT_EQ(x.name, std::string(want[i].ticker) + " Inc");
        EXPECT_EQ(x.kind, "stock");
        EXPECT_EQ(x.side, qm::core::Direction::long_);
        EXPECT_EQ(x.steps, want[i].qty);
        EXPECT_EQ(x.entry.iso(), dayText(1));
        EXPECT_EQ(x.cost.micros, px(want[i].cost));
        EXPECT_EQ(x.close.micros, px(want[i].close));
        // Worked in whole micros, with no rounding: CCC is 1,000 × 30 = 30,000 and DDD 750 × 44 =
        // 33,000.
        EXPECT_EQ(x.value.micros, want[i].qty * px(want[i].close));
        // Nothing for CCC; for DDD 750 × (44 - 40) = 3,000.
        EXPECT_EQ(x.openPnL.micros, want[i].qty * (px(want[i].close) - px(want[i].cost)));
        // Filled at the second open: held through the second and third closes.
        EXPECT_EQ(x.barsHeld, 2);
        // The field is optional, so a missing value and false both pass.
        EXPECT_FALSE(x.settled.value_or(false));
        ASSERT_TRUE(x.weight);
        // The share of equity, cash included, not of the invested sum: 30,000 and 33,000 of
        // 103,000, so the two weights do not add up to 1.
        EXPECT_DOUBLE_EQ(*x.weight, static_cast<double>(x.value.micros) / static_cast<double>(h.equity.micros));
        values += x.value.micros;
    }
    // Gross and net agree because both positions are long; a short would add to gross and take
    // away from net.
    EXPECT_EQ(h.gross.micros, values);
    EXPECT_EQ(h.net.micros, values);
    // 40,000 of cash is left after two purchases of 30,000, and with 63,000 in stocks that makes
    // 103,000.
    EXPECT_EQ(h.cash.micros + values, h.equity.micros);
    // Ties the replay to the folder: the equity told for the day must be exactly the one the run
    // stored.
    EXPECT_EQ(h.equity, run.folder.daily[2].equity);
    EXPECT_EQ(h.shortProceeds.micros, 0);
    // Before the first fill nothing was held.
    const auto none = qm::core::readJson<qm::core::Holdings>(
        qm::core::dumpCompact(study::answerHoldings({run.folder.url.string(), dayText(0), {}, {}}, store, {})));
    // The orders of the first close fill at the second day's open, so at the first close the
    // account is still all cash.
    EXPECT_TRUE(none.positions.empty());
    EXPECT_EQ(none.gross.micros, 0);
}

TEST(RunChoices, RefusalsNameTheProblem) {
    auto store = fiveStore("choices_errors");
    auto run = runScript(store, kTwoSlots, RunSettings{}, "choices_errors");
    const std::string dir = run.folder.url.string();
    const fs::path bare = tempDir("choices_bare");
    // The folder exists but is empty, which separates the missing manifest from the missing
    // folder.
    fs::create_directories(bare);
    data::MarketData other;
    // AAA is the same here as in the first store, but the other four are absent, so the run's data
    // can't be matched to this store.
    other.securities.push_back(security(1, "AAA", flat(6, 10)));
    auto otherStore = makeStore(other, "choices_other");
    struct Case {
        std::string name;
        std::function<void()> ask;
        std::string code;
        std::string says;
    };
    // Already has a date, so adding a ticker makes two picks in one request.
    ChoicesParams both = onDay(1, dir);
    both.ticker = "AAA";
    // Captures params and store by value, because the question is not asked until the loop below
    // runs it inside codeOf.
    auto choices = [&](ChoicesParams p, std::shared_ptr<const data::OpenStore> s) {
        return [p, s] { study::answerChoices(p, s, {}); };
    };
    // The run covers days 0 to 5, so days 9 and 7 lie outside it. Strategies are counted from 0 in
    // the request and from 1 in the message: index 1 is refused as "strategy 2".
    const std::vector<Case> cases = {
        {"no folder", choices(lastClose(dir + "_missing"), store), "NOT_FOUND", "There is no run folder"},
        {"no manifest", choices(lastClose(bare.string()), store), "BAD_REQUEST", "no manifest.json"},
        {"a day outside the run", choices(onDay(9, dir), store), "BAD_REQUEST", "has no close on"},
        {"not a day", choices(ChoicesParams::make(dir, ChoicesPick::onDate("2024-1-5")), store), "BAD_REQUEST", "YYYY-MM-DD"},
        {"a security in neither the run nor its data", choices(withId(99, dir), store), "NOT_FOUND", "99"},
        {"a ticker in neither the run nor its data", choices(withTicker("ZZZ", dir), store), "NOT_FOUND", "ZZZ"},
        {"two picks", choices(both, store), "BAD_REQUEST", "not several"},
        {"a second strategy", choices(ChoicesParams::make(dir, ChoicesPick::last(), 1), store), "BAD_REQUEST", "no strategy 2"},
        {"no data open", choices(lastClose(dir), nullptr), "NO_DATA", "Open the data"},
        {"other data", choices(lastClose(dir), otherStore), "BAD_REQUEST", "other data"},
        {"holdings on a day outside the run",
         [&] { study::answerHoldings({dir, dayText(7), {}, {}}, store, {}); }, "BAD_REQUEST", "has no close on"},
        {"holdings of no folder", [&] { study::answerHoldings({dir + "_missing", dayText(1), {}, {}}, store, {}); }, "NOT_FOUND",
         "There is no run folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string got = codeOf(c.ask);
        // The code must stand at the very start; the wording is searched for anywhere after it, so
        // messages can grow without breaking the test.
        EXPECT_EQ(got.rfind(c.code + ": ", 0), 0u) << got;
        EXPECT_NE(got.find(c.says), std::string::npos) << got;
        // A refusal about a run that was read speaks of "this run", never of its folder's name,
        // which is no name a person knows it by.
        if (c.says != "There is no run folder" && c.says != "no manifest.json") {
            EXPECT_EQ(got.find(run.folder.name()), std::string::npos) << got;
        }
    }
}

TEST(RunChoices, ASignalsRunIsRefusedWithoutItsSignals) {
    auto store = fiveStore("choices_signals");
    auto run = runScript(store, kTwoSlots, RunSettings{}, "choices_signals");
    // A run made from signals: no script, and none stamped in its manifest.
    fs::remove(run.folder.url / "script.qlm");
    // Removing the file is half of the change: the manifest lists the run's files and would still
    // name the script.
    qm::core::Json manifest = qm::core::parseJson(qm::core::readFile(run.folder.url / "manifest.json"));
    // Without this check a renamed key would turn the erase into a no-op, and the test would no
    // longer imitate a signals run.
    ASSERT_TRUE(manifest["files"].contains("script.qlm"));
    manifest["files"].erase("script.qlm");
    qm::core::writeFileAtomically(run.folder.url / "manifest.json", qm::core::dumpCompact(manifest) + "\n");
    // No signals are given in this request, and the message must tell the user what to supply.
    const std::string got = codeOf([&] { study::answerChoices(lastClose(run.folder.url.string()), store, {}); });
    EXPECT_EQ(got.rfind("BAD_REQUEST: ", 0), 0u) << got;
    EXPECT_NE(got.find("signals folder"), std::string::npos) << got;
    // A signals folder without its config is half of the pair and is refused too. Only the code is
    // checked, not which of the possible reasons is given.
    const std::string half =
        codeOf([&] { study::answerChoices(
            [&] {
                auto p = lastClose(run.folder.url.string());
                p.signalsFolder = "/tmp/x";
                return p;
            }(),
            store, {}); });
    EXPECT_EQ(half.rfind("BAD_REQUEST: ", 0), 0u) << half;
}

TEST(RunChoices, ASignalsRunChoosesAsTheScriptThatWroteItsSignals) {
    auto store = fiveStore("choices_from_signals");
    auto run = runScript(store, kTwoSlots, RunSettings{}, "choices_from_signals");
    const fs::path dir = tempDir("choices_from_signals_folders");
    // Writes the signals the same script produces on the same store, so both runs start from equal
    // signals and can differ only in how they are run or replayed.
    sim::computeSignals(*store, kTwoSlots, {}).folder.write(dir / "signals");
    qm::core::Json config = qm::core::parseJson(qm::core::readFile(dir / "signals/config.json"));
    // Adds the run settings the script's run used. Both runs need the same account and rules, or
    // their choices could differ for a reason that has nothing to do with signals.
    config["run"] = RunSettings{}.toJson();
    qm::core::RunParams rp;
    rp.strategy.signals = (dir / "signals").string();
    rp.config = qm::core::RunParams::Config::ofFull(qm::core::JSONValue(config));
    rp.outDir = (dir / "run").string();
    // Writes the run made from signals into the run folder named above, which the requests below
    // then ask about.
    sim::runJob(rp, store);

    // A signals run needs both the folder of signals and the config it was run with; the request
    // carries the two together.
    auto withSignals = [&](ChoicesParams p) {
        p.dir = (dir / "run").string();
        p.signalsFolder = (dir / "signals").string();
        p.config = qm::core::JSONValue(config);
        return p;
    };
    auto fromScript = [&](ChoicesParams p) {
        p.dir = run.folder.url.string();
        return p;
    };
    // The same question as ChoicesParams::funnel, but without a folder, since the two helpers
    // above fill that in.
    ChoicesParams funnel = lastClose();
    funnel.summary = true;
    std::string all;
    // Covers the three kinds of question: closes by date or last, one security across the run, and
    // the funnel.
    for (const ChoicesParams& p : {onDay(0), onDay(2), lastClose(), withTicker("ddd"), funnel}) {
        const auto script = qm::core::dumpCompact(study::answerChoices(fromScript(p), store, {}));
        const auto signals = qm::core::dumpCompact(study::answerChoices(withSignals(p), store, {}));
        // Compares the replies as text, so field order, missing fields and numbers must agree as
        // well, not just the values a decoder would read.
        EXPECT_EQ(signals, script);
        all += script;
    }
    // Candidates ordered, held and left without a slot: the replay has something to get wrong.
    for (const char* outcome : {"\"ORDERED\"", "\"HELD\"", "\"NO_SLOT\""})
        EXPECT_NE(all.find(outcome), std::string::npos) << outcome;
}

// The folder "signals" writes from a script, and the run made from it.
struct SignalsMade {
    // The two folders live side by side under one temporary folder: the signals that were written
    // and the run that read them.
    fs::path folder, run;
    // The full config the run was given, run settings included. A later request has to send the
    // same one.
    qm::core::Json config;
};
// Computes and writes the signals, completes their config, runs the job from them and hands back
// what is needed to ask about the result. Two calls in one test need different names to keep their
// folders apart.
SignalsMade signalsRunOf(const std::shared_ptr<const data::OpenStore>& store, const std::string& script, const std::string& name) {
    SignalsMade m;
    const fs::path dir = tempDir(name);
    m.folder = dir / "signals";
    m.run = dir / "run";
    sim::computeSignals(*store, script, {}).folder.write(m.folder);
    m.config = qm::core::parseJson(qm::core::readFile(m.folder / "config.json"));
    // The config written with the signals is completed with default run settings, the same ones
    // runScript is given in the tests that compare the two.
    m.config["run"] = RunSettings{}.toJson();
    qm::core::RunParams rp;
    rp.strategy.signals = m.folder.string();
    rp.config = qm::core::RunParams::Config::ofFull(qm::core::JSONValue(m.config));
    rp.outDir = m.run.string();
    sim::runJob(rp, store);
    return m;
}

TEST(RunHoldings, ASignalsRunHoldsWhatTheScriptThatWroteItsSignalsHeld) {
    auto store = fiveStore("holdings_from_signals");
    auto run = runScript(store, kTwoSlots, RunSettings{}, "holdings_from_signals");
    const SignalsMade made = signalsRunOf(store, kTwoSlots, "holdings_from_signals_folders");
    size_t held = 0;
    // Asks about each day of the script's run, including the first, on which nothing is held yet.
    for (const auto& row : run.folder.daily) {
        SCOPED_TRACE(row.day.iso());
        const auto script = qm::core::dumpCompact(
            study::answerHoldings(qm::core::HoldingsParams::on(run.folder.url.string(), row.day), store, {}));
        auto p = qm::core::HoldingsParams::on(made.run.string(), row.day);
        p.signalsFolder = made.folder.string();
        p.config = qm::core::JSONValue(made.config);
        const auto fromSignals = qm::core::dumpCompact(study::answerHoldings(p, store, {}));
        EXPECT_EQ(fromSignals, script);
        // Counts positions over the run. Nothing on day 0 and two on each of the five days after
        // make 10; a total of 0 would mean that only empty answers were compared.
        held += qm::core::readJson<qm::core::Holdings>(fromSignals).positions.size();
    }
    EXPECT_GT(held, 0u);  // positions to get wrong

    // Without its signals, or with half of the pair, it is refused with a reason.
    const auto day = run.folder.daily[2].day;
    const std::string bare =
        codeOf([&] { study::answerHoldings(qm::core::HoldingsParams::on(made.run.string(), day), store, {}); });
    EXPECT_EQ(bare.rfind("BAD_REQUEST: ", 0), 0u) << bare;
    EXPECT_NE(bare.find("signals folder"), std::string::npos) << bare;
    // The folder is right but the config is missing, so this must be refused just as the request
    // with neither was.
    auto half = qm::core::HoldingsParams::on(made.run.string(), day);
    half.signalsFolder = made.folder.string();
    const std::string halfGot = codeOf([&] { study::answerHoldings(half, store, {}); });
    EXPECT_EQ(halfGot.rfind("BAD_REQUEST: ", 0), 0u) << halfGot;
    // Signals of another script can't stand in for the run's: the replay's equity differs.
    const SignalsMade other = signalsRunOf(store, strategy("  enter when close < 25\n  size 30%\n  max 2 positions"),
                                           "holdings_other_signals");
    auto wrong = qm::core::HoldingsParams::on(made.run.string(), day);
    wrong.signalsFolder = other.folder.string();
    wrong.config = qm::core::JSONValue(other.config);
    const std::string wrongGot = codeOf([&] { study::answerHoldings(wrong, store, {}); });
    EXPECT_EQ(wrongGot.rfind("BAD_REQUEST: ", 0), 0u) << wrongGot;
}

TEST(RunChoices, TheTerminalCommandPrintsTheSameAnswer) {
    auto store = fiveStore("choices_cli");
    auto run = runScript(store, kTwoSlots, RunSettings{}, "choices_cli");
    // The command goes through a shell, so both paths are put in single quotes in case they
    // contain spaces.
    const std::string cmd = std::string(QM_QLM_PATH) + " choices '" + run.folder.url.string() + "' --store '" +
                            store->path() + "' --date " + dayText(0) + " --json";
    // Reads the command's standard output alone, so messages on the error stream can't mix with
    // the JSON.
    FILE* pipe = popen(cmd.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string out;
    char buf[4096];
    while (size_t n = fread(buf, 1, sizeof buf, pipe)) out.append(buf, n);
    // Called once the pipe is read to its end, so the command is never stuck on a full pipe; 0
    // means it exited normally with success.
    ASSERT_EQ(pclose(pipe), 0) << out;
    const auto printed = qm::core::readJson<qm::core::DayChoices>(out);
    // Compares the whole record with the in-process answer, so the command can't drop or reorder
    // anything unnoticed.
    EXPECT_EQ(printed, askChoices(run, store, onDay(0)));
    ASSERT_EQ(printed.closes.size(), 1u);
    EXPECT_EQ(printed.closes[0].candidates.size(), 5u);
}

TEST(RunChoices, ARebalanceKeepsTopsUpOrReducesItsHoldings) {
    // Ranked by close: B (20) and C (15) are bought on day 0; B falls to 5 on day 2, so that
    // rebalance trims C to its new target, buys A and leaves B without a slot (it is sold).
    data::MarketData d;
    d.securities.push_back(security(1, "A", flat(6, 10)));
    // Keeps 20 through the fill on day 1 and drops on day 2, a rebalance day, which moves B from
    // first to last in the ranking.
    d.securities.push_back(security(2, "B", {{20, 20, 20, 20}, {20, 20, 20, 20}, {5, 5, 5, 5}, {5, 5, 5, 5}, {5, 5, 5, 5}, {5, 5, 5, 5}}));
    d.securities.push_back(security(3, "C", flat(6, 15)));
    auto store = makeStore(d, "choices_rebal");
    // Has no line break at the end, so a case's clause such as ", band 70%" continues the
    // rebalance line. Equal weight buys 50,000 each at first: 2,500 of B and 3,333 of C, with 5 of
    // cash left over.
    const std::string body = "  enter when close > 0\n  rank by close\n  size equal weight, max 2 positions\n  rebalance every 2 days";
    struct Case {
        std::string name;
        std::string clause;
        int day;
        std::vector<Expected> want;
    };
    // The 62,500 on day 2 is 2,500 B at 5, 3,333 C at 15 and 5 in cash. In the band case C is
    // 1,250 above its target of 2,083, about 60 %, so it stays inside 70 %. Selling B brings
    // 12,500, which pays for 1,250 of A at 10.
    const std::vector<Case> cases = {
        // Between rebalance days every candidate, held or not, waits.
        {"off day", "", 1,
         {{"A", {}, ChoiceOutcome::notRebalanceDay, {}},
          {"B", {}, ChoiceOutcome::notRebalanceDay, {}},
          {"C", {}, ChoiceOutcome::notRebalanceDay, {}}}},
        // 62,500 of equity, 31,250 each: C's 3,333 trimmed by 1,250 to 2,083; A bought at 3,125.
        {"trim", "", 2,
         {{"C", 1, ChoiceOutcome::reduced, 1250}, {"A", 2, ChoiceOutcome::ordered, 3125}, {"B", 3, ChoiceOutcome::noSlot, {}}}},
        // Day 4: both holdings are at their targets already.
        {"nothing to change", "", 4,
         {{"C", 1, ChoiceOutcome::kept, {}}, {"A", 2, ChoiceOutcome::kept, {}}, {"B", 3, ChoiceOutcome::noSlot, {}}}},
        // A 70 % band keeps C's 3,333 against its 2,083 target; A is ordered at 3,125 but only
        // the cash the sale of B brings is there: 1,250 shares fill.
        {"band", ", band 70%", 2,
         {{"C", 1, ChoiceOutcome::kept, {}}, {"A", 2, ChoiceOutcome::ordered, 3125}, {"B", 3, ChoiceOutcome::noSlot, {}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto run = runScript(store, strategy(body + c.clause), RunSettings{}, "choices_rebal");
        auto got = askChoices(run, store, onDay(c.day));
        ASSERT_EQ(got.closes.size(), 1u);
        // Days 0, 2 and 4 are rebalance days and rank all three stocks, held ones included. On
        // other days no ranking is made, so the count is empty rather than 0.
        EXPECT_EQ(got.closes[0].ranked, c.day % 2 == 0 ? std::optional<int64_t>(3) : std::nullopt);
        // A rebalance re-decides both holdings, so both slots are free; between rebalances the
        // two holdings keep theirs and nothing can be entered.
        EXPECT_EQ(got.closes[0].freeSlots, c.day % 2 == 0 ? 2 : 0);
        const auto& cands = got.closes[0].candidates;
        ASSERT_EQ(cands.size(), c.want.size());
        for (size_t i = 0; i < cands.size(); ++i) {
            SCOPED_TRACE(c.want[i].ticker);
            EXPECT_EQ(cands[i].ticker, c.want[i].ticker);
            EXPECT_EQ(cands[i].position, c.want[i].position);
            EXPECT_EQ(cands[i].outcome, c.want[i].outcome);
            EXPECT_EQ(cands[i].ordered, c.want[i].ordered);
            // B is held until the day-2 rebalance sells it, whatever its outcome.
            if (std::string(c.want[i].ticker) == "B") {
                // The sale decided at the day 2 close fills at the next open, so B still has a
                // holder on days 1 and 2 and has none on day 4. A and C are not checked for a
                // holder.
                EXPECT_EQ(cands[i].holder.has_value(), c.day <= 2);
            }
            // Kept, waiting and slotless candidates have no order, so there is no status or fill
            // to compare.
            if (!c.want[i].ordered) continue;
            // A in the band case is the one order in the table that runs short of cash; the others
            // fill in full.
            const bool cut = c.name == "band" && cands[i].ticker == "A";
            EXPECT_EQ(cands[i].status, cut ? qm::core::OrderStatus::partiallyFilled : qm::core::OrderStatus::filled);
            // 12,500 from the sale of B and 5 of spare cash buy 1,250 whole shares at 10, out of
            // the 3,125 ordered.
            EXPECT_EQ(cands[i].filled, cut ? 1250 : *c.want[i].ordered);
        }
    }
}

TEST(RunChoices, CandidatesDroppedBeforeTheRanking) {
    // AAA closes at 10, then 11 twice.
    data::MarketData d;
    // The step from 10 to 11 lets a script signal one thing at the first close and another at the
    // second, with the entry filled in between.
    d.securities.push_back(security(1, "AAA", {{10, 10, 10, 10}, {11, 11, 11, 11}, {11, 11, 11, 11}, {11, 11, 11, 11}}));
    auto store = makeStore(d, "choices_dropped");
    // Two of the cases signal short, so they run in a margin account; the others share it for
    // simplicity of the table.
    const RunSettings margin{.account = qm::core::Account::regT()};
    struct Case {
        std::string name;
        std::string body;
        int day;
        std::vector<std::pair<qm::core::Direction, ChoiceOutcome>> want;
    };
    using qm::core::Direction;
    // The day is the close asked about. An entry from close 0 fills at the open of day 1, so the
    // cases about an existing position ask at day 1 or later. A stock signalling on both sides
    // gives two candidates, long first.
    const std::vector<Case> cases = {
        {"both sides", "  enter when close > 0\n  enter short when close > 0\n  size 10 shares", 0,
         {{Direction::long_, ChoiceOutcome::bothSides}, {Direction::short_, ChoiceOutcome::bothSides}}},
        // Bought at the second open; its exit signal at the second close makes it being sold.
        {"being sold", "  enter when close > 0\n  exit when close > 10\n  size 10 shares", 1,
         {{Direction::long_, ChoiceOutcome::exiting}}},
        {"held on the other side", "  enter when close == 10\n  enter short when close == 11\n  size 10 shares", 1,
         {{Direction::short_, ChoiceOutcome::otherSide}}},
        {"held already", "  enter when close > 0\n  size 10 shares", 2, {{Direction::long_, ChoiceOutcome::held}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto run = runScript(store, strategy(c.body), margin, "choices_dropped");
        auto got = askChoices(run, store, onDay(c.day));
        ASSERT_EQ(got.closes.size(), 1u);
        // 0 and not empty: the ranking did take place, but nobody was left to rank.
        EXPECT_EQ(got.closes[0].ranked, 0);
        ASSERT_EQ(got.closes[0].candidates.size(), c.want.size());
        for (size_t i = 0; i < c.want.size(); ++i) {
            EXPECT_EQ(got.closes[0].candidates[i].side, c.want[i].first);
            EXPECT_EQ(got.closes[0].candidates[i].outcome, c.want[i].second);
            // A dropped candidate has no place in the ranking, so the reason is all it carries.
            EXPECT_FALSE(got.closes[0].candidates[i].position);
        }
    }
}

TEST(RunChoicesServe, TheRequestsAnswerThroughTheEngineAndLeaveTheFolderAlone) {
    auto store = fiveStore("choices_serve");
    auto run = runScript(store, kTwoSlots, RunSettings{}, "choices_serve");
    const std::string dir = run.folder.url.string();
    // File name to content, taken before the engine process sees the folder and compared with a
    // second reading at the end.
    std::map<std::string, std::string> before;
    for (const auto& e : fs::directory_iterator(run.folder.url)) before[e.path().filename().string()] = qm::core::readFile(e.path());

    using qm::core::Json;
    qm::test::ServeProcess serve;
    // The requests need open data to replay against, so this has to succeed before any of them is
    // sent.
    ASSERT_EQ(serve.call("data.open", {{"store", store->path()}}, 60000)["ok"], true);
    std::map<std::string, Json> replies;
    replies["d"] = serve.call("run.choices", onDay(0, dir).toJson(), 60000);
    replies["f"] = serve.call("run.choices", ChoicesParams::funnel(dir).toJson(), 60000);
    replies["h"] = serve.call("run.holdings", qm::core::HoldingsParams::on(dir, data::dayOf(kDay0 + 2)).toJson(), 60000);
    // Thirty days after the first bar lies outside the six-day run, so this request is meant to
    // fail while the process goes on serving.
    replies["x"] = serve.call("run.holdings", qm::core::HoldingsParams::on(dir, data::dayOf(kDay0 + 30)).toJson(), 60000);
    const std::string out = "(no reply)";
    for (const char* id : {"d", "f", "h"}) {
        ASSERT_TRUE(replies[id].is_object()) << id;
        ASSERT_EQ(replies[id]["ok"], true) << replies[id];
    }
    // The same records the in-process answers give.
    const auto choices = qm::core::readJson<qm::core::DayChoices>(qm::core::dumpCompact(replies["d"]["result"]));
    // The whole record must match, so nothing may be lost on the way through the process and its
    // JSON.
    EXPECT_EQ(choices, askChoices(run, store, onDay(0)));
    const auto funnel = qm::core::readJson<qm::core::ChoicesFunnel>(qm::core::dumpCompact(replies["f"]["result"]));
    EXPECT_EQ(funnel.candidates, 25);
    const auto held = qm::core::readJson<qm::core::Holdings>(qm::core::dumpCompact(replies["h"]["result"]));
    // CCC and DDD, both bought at the second day's open and held on the third.
    EXPECT_EQ(held.positions.size(), 2u);
    EXPECT_EQ(held.positions[0].kind, "stock");
    ASSERT_TRUE(replies["x"].is_object()) << out;
    // A refusal comes back as an ordinary reply with ok false and a code, so the caller can tell
    // it from a process that has died.
    EXPECT_EQ(replies["x"]["ok"], false);
    EXPECT_EQ(replies["x"]["error"]["code"], "BAD_REQUEST");

    std::map<std::string, std::string> after;
    for (const auto& e : fs::directory_iterator(run.folder.url)) after[e.path().filename().string()] = qm::core::readFile(e.path());
    // Comparing the maps catches a file that was added, removed or rewritten, since answering
    // questions about a run must not change its record.
    EXPECT_EQ(after, before);
}

namespace {

// Asks for every close's choices and every day's holdings.
class EverythingRecorder final : public sim::SimRecorder {
public:
    // Counts calls and ignores what is handed over: the test needs to know that recording took
    // place, not what was recorded.
    int closes = 0, days = 0;
    // Saying yes for every strategy and day makes the simulator gather the most it can, which
    // gives recording the best chance to disturb the run.
    bool wantsChoices(int, data::DayNumber) const override { return true; }
    void choices(sim::CloseSeen&&) override { ++closes; }
    bool wantsHoldings(int, data::DayNumber) const override { return true; }
    void holdings(sim::HoldingsSeen&&) override { ++days; }
};

}  // namespace

TEST(RunChoices, RecordingLeavesTheRunAsItWas) {
    auto store = fiveStore("choices_same");
    // Rebalancing too, so the last close's targets are gathered as well.
    for (const std::string& script :
         {kTwoSlots, strategy("  enter when close > 0\n  rank by close\n  size equal weight, max 2 positions\n  rebalance every 2 days")}) {
        SCOPED_TRACE(script);
        auto run = runScript(store, script, RunSettings{}, "choices_same");
        // Rebuilds what the run needs from its folder and the store: data, analysed script, plan
        // and settings. Both simulations below use this one preparation, so the recorder is their
        // only difference.
        const study::Replay r = study::prepareReplay(run.folder.url.string(), store, std::nullopt);
        EverythingRecorder rec;
        sim::SimOptions options;
        // The options hold a plain pointer, so the recorder has to outlive the simulate call that
        // uses it.
        options.recorder = &rec;
        const auto plain = sim::simulate(*r.open, *r.analysis, *r.plan, r.folder.config.run);
        const auto recorded = sim::simulate(*r.open, *r.analysis, *r.plan, r.folder.config.run, {}, options);
        // One call per close for a single strategy over six days. Without these counts, a recorder
        // that was never called would pass the comparisons below.
        EXPECT_EQ(rec.closes, 6);
        EXPECT_EQ(rec.days, 6);
        EXPECT_EQ(recorded.daily, plain.daily);
        EXPECT_EQ(recorded.orders, plain.orders);
        EXPECT_EQ(recorded.fills, plain.fills);
        EXPECT_EQ(recorded.trades, plain.trades);
        EXPECT_EQ(recorded.warnings, plain.warnings);
        // Also ties the replay to the stored run: even without a recorder it must give the fills
        // in the folder.
        EXPECT_EQ(plain.fills, run.folder.fills);
    }
}

TEST(RunChoices, TheLastCloseShowsWhatWouldBeOrderedNext) {
    // AAA signals only at the last close: the order would fill after the run, so it has none.
    data::MarketData d;
    // Just the third and last bar closes above 10, so no earlier close can place an order.
    d.securities.push_back(security(1, "AAA", {{5, 5, 5, 5}, {5, 5, 5, 5}, {12, 12, 12, 12}}));
    auto store = makeStore(d, "choices_next");
    auto run = runScript(store, strategy("  enter when close > 10\n  size 10 shares\n  max 3 positions"), RunSettings{}, "choices_next");
    // There is no next open inside the data, so the run itself records no order for the last
    // signal.
    EXPECT_TRUE(run.folder.orders.empty());
    auto got = askChoices(run, store, lastClose());
    ASSERT_EQ(got.closes.size(), 1u);
    EXPECT_EQ(got.closes[0].date.iso(), dayText(2));
    EXPECT_EQ(got.closes[0].freeSlots, 3);
    // The outcome is ordered but the quantity is empty, so the helper also expects no sequence
    // number, while the holder is still 0.
    expectCandidates(got.closes[0], {{"AAA", 1, ChoiceOutcome::ordered, {}}});
    EXPECT_FALSE(got.closes[0].candidates[0].status);
    // The funnel leaves that close out: nothing was ordered inside the run.
    const auto f = qm::core::readJson<qm::core::ChoicesFunnel>(
        qm::core::dumpCompact(study::answerChoices(ChoicesParams::funnel(run.folder.url.string()), store, {})));
    // The one candidate of this run sits on the last close, which the funnel skips, so the
    // headline has to cope with a count of zero.
    EXPECT_EQ(f.candidates, 0);
    EXPECT_NE(f.headline.find("no candidates"), std::string::npos) << f.headline;
}

// A rerun stands for its folder only when it agrees with it: the same equity on every day and,
// having reached the last day, the same open positions. Each way of differing is told apart.
TEST(RunChoices, ARerunThatDiffersFromItsFolderIsNamed) {
    auto store = fiveStore("choices_agree");
    const auto run = runScript(store, kTwoSlots, {}, "choices_agree");
    ASSERT_FALSE(run.folder.daily.empty());
    // The cases below change or clear the open trades; if none were open, those changes would go
    // unnoticed and prove nothing.
    ASSERT_TRUE(std::any_of(run.folder.trades.begin(), run.folder.trades.end(), [](const auto& t) { return t.isOpen(); }));
    // Builds a rerun that agrees perfectly by copying the folder's own rows. Each case calls it
    // again and so starts from an unchanged result.
    auto same = [&] {
        sim::SimResult r;
        r.daily = run.folder.daily;
        r.trades = run.folder.trades;
        return r;
    };
    const data::DayNumber through = store->through();
    // An empty result means agreement. This is the baseline that makes the differences below
    // count.
    EXPECT_FALSE(study::rerunDisagreement(run.folder, same(), through, "x"));

    struct Case {
        const char* what;
        std::function<void(sim::SimResult&)> change;
        std::string says;
    };
    // The cases are kept small on purpose: one micro of equity on one day, one missing row, one
    // step of one open position. A comparison with a tolerance would miss the first. Dropping the
    // last row leaves day 4 as the day the rerun stops on.
    const std::vector<Case> cases = {
        {"other equity on a day", [](sim::SimResult& r) { r.daily[2].equity.micros += 1; },
         "doesn’t give its equity on " + dayText(2)},
        {"stops early", [](sim::SimResult& r) { r.daily.pop_back(); }, "stops on " + dayText(4)},
        {"holds another quantity",
         [](sim::SimResult& r) {
             for (auto& t : r.trades)
                 if (t.isOpen()) {
                     // Changes the first open trade and then stops, so a single wrong holding has
                     // to be enough. Closed trades are left alone, since only what is held at the
                     // end is compared.
                     t.qty.steps += 1;
                     break;
                 }
         },
         "doesn’t end holding what it held"},
        {"holds nothing", [](sim::SimResult& r) { r.trades.clear(); }, "doesn’t end holding what it held"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        sim::SimResult r = same();
        c.change(r);
        // The last argument is the caller's own wording of what can't be told; it must appear in
        // the message beside the reason found.
        const auto why = study::rerunDisagreement(run.folder, r, through, "what it held can’t be told");
        ASSERT_TRUE(why);
        EXPECT_NE(why->find(c.says), std::string::npos) << *why;
        EXPECT_NE(why->find("what it held can’t be told"), std::string::npos) << *why;
    }
    // A sealed lockbox: days past what the data lets through aren't asked of the rerun.
    sim::SimResult cut = same();
    cut.daily.pop_back();
    // The day before the last is given as the limit of the data. The rerun lacks the run's final
    // row, as in the "stops early" case, but here that day lies past the limit and does not count
    // as a difference.
    EXPECT_FALSE(study::rerunDisagreement(run.folder, cut, data::dayNumber(run.folder.daily[run.folder.daily.size() - 2].day), "x"));
}
