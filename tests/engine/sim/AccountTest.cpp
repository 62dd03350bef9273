// The account: costs, corporate actions, delistings, margin, borrow, volume cap and transfers,
// each on a tiny store where the right numbers can be worked out by hand.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/lang/Checker.h"
#include "engine/lang/Plan.h"
#include "engine/sim/SharedBars.h"
#include "engine/sim/Simulation.h"
#include "tests/engine/sim/SimTestSupport.h"

using namespace simtest;
using namespace qm;
namespace data = qm::engine::data;

namespace {

// Runs short strategies over a few hand-made daily bars and checks the money that results. A test
// builds a MarketData, has makeStore turn it into a store, runs a script with the RunSettings
// under test and reads the fills, trades, events and daily rows back. A signal at one day's close
// fills at the next day's open, so the bars are laid out to put a known price on each fill. Money
// is compared exactly, in micros: the starting 100,000 is 100'000'000'000. The test of shared
// buckets calls simulate itself, because it has to pass options.
const std::string kBuyOnce = "  enter when close == 10 and open == 10\n  size 100 shares\n";

}  // namespace

TEST(SimAccount, CommissionsOfEachKind) {
    struct Case {
        std::string name;
        core::Commission c;
        int64_t perFill;  // 100 shares at 10: a value of 1,000
    };
    // With 100 shares worth 1,000, 10'000 micros a share is 0.01 x 100 = 1, and 1'000 ppm is 0.1 %
    // of 1,000 = 1. The minimum applies to the sum of the parts, so 1 is raised to 5; the last
    // case adds 1 + 2 + 1 = 4.
    const std::vector<Case> cases = {
        {"per share", {.perShare = core::Money{10'000}}, px(1)},
        {"per trade", {.perTrade = core::Money{px(2)}}, px(2)},
        {"percent of value", {.pct = core::Ppm{1'000}}, px(1)},
        {"minimum over the parts", {.perShare = core::Money{10'000}, .min = core::Money{px(5)}}, px(5)},
        {"parts added", {.perShare = core::Money{10'000}, .perTrade = core::Money{px(2)}, .pct = core::Ppm{1'000}}, px(4)},
    };
    data::MarketData d;
    // Day 0 signals, day 1 buys at 10, and one bar later day 2 sells at 11, a gross gain of 100.
    // Day 1 meets the entry condition again, but the position is already held, so two fills
    // remain.
    d.securities.push_back(security(1, "AAA", {{10, 10, 10, 10}, {10, 10, 10, 10}, {11, 11, 11, 11}, {11, 11, 11, 11}}));
    auto store = makeStore(d, "comm");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = runScript(store, strategy(kBuyOnce + "  max bars 1"), core::RunSettings{.commission = c.c}, "comm");
        ASSERT_EQ(r.folder.fills.size(), 2u);
        EXPECT_EQ(r.folder.fills[0].commission.micros, c.perFill);
        // The exit at 11 is worth 1,100: only the percent part grows.
        const int64_t exitComm = c.c.pct && !c.c.min ? c.perFill + px(0.1) : c.perFill;
        // 0.1 % of 1,100 is 1.10 against 1.00 at the entry, so "parts added" pays 4.10 on the way
        // out. The share count is unchanged, which keeps the other parts level.
        EXPECT_EQ(r.folder.fills[1].commission.micros, exitComm);
        EXPECT_EQ(r.folder.trades[0].commissions.micros, c.perFill + exitComm);
        // The trade's P&L is net of both commissions: for "parts added", 100 - 4 - 4.10 = 91.90.
        // With nothing held at the end, the cash must have moved by the same amount.
        EXPECT_EQ(r.folder.trades[0].pnl.micros, px(100) - c.perFill - exitComm);
        EXPECT_EQ(r.folder.daily.back().cash.micros, 100'000'000'000 + r.folder.trades[0].pnl.micros);
    }
}

// Runs that share their day buckets (a study's trials) find the ex-dates of their securities'
// actions in the list made with the buckets: the second run, reading the buckets the first made,
// pays the same dividends and splits the same shares as a run alone, with or without the
// ex-dates of a security never held among them.
TEST(SimAccount, RunsSharingTheirDayBucketsTakeTheSameActions) {
    // A dividend uses the amount and leaves the ratio at 0; a split uses num and den and passes 0
    // as its amount.
    auto action = [](DayNumber day, data::ActionKind kind, int64_t amount, int num = 0, int den = 0) {
        data::Action a;
        a.date = day;
        a.kind = kind;
        a.amount = amount;
        a.num = num;
        a.den = den;
        return a;
    };
    // Day 0 is the one close at 10, so AAA and BBB are each bought once, at 12 on day 1, before
    // the first action on day 2.
    std::vector<Bar> bars = {{10, 10, 10, 10}, {12, 12, 12, 12}, {12, 12, 12, 12}, {8, 8, 8, 8}, {8, 8, 8, 8}, {8, 8, 8, 8}};
    data::MarketData d;
    auto a = security(1, "AAA", bars);
    a.actions = {action(kDay0 + 2, data::ActionKind::dividend, px(0.5)), action(kDay0 + 3, data::ActionKind::split, 0, 3, 2)};
    auto b = security(2, "BBB", bars);
    b.actions = {action(kDay0 + 4, data::ActionKind::dividend, px(0.25))};
    // At a flat 9 it never meets close == 10, yet its actions still belong to the store.
    auto c = security(3, "CCC", flat(6, 9));  // never held
    for (bool unheldActions : {false, true}) {
        SCOPED_TRACE(unheldActions);
        c.actions.clear();
        // These dates fall on AAA's dividend day and BBB's dividend day, so an action wrongly
        // applied to a security that isn't held would show in the event counts below.
        if (unheldActions) c.actions = {action(kDay0 + 2, data::ActionKind::dividend, px(1)), action(kDay0 + 4, data::ActionKind::split, 0, 2, 1)};
        d.securities = {a, b, c};
        auto store = makeStore(d, unheldActions ? "shared_actions_unheld" : "shared_actions");
        // Made anew for each store, since the ex-dates kept with the buckets depend on that
        // store's actions.
        engine::sim::SharedBars shared;
        const std::string script = "language 1\nstrategy \"T\" {\n  universe all\n  enter when close == 10\n  size 101 shares\n}\n";
        auto analysis = engine::lang::analyse(script);
        for (const auto& e : analysis.check.errors()) ADD_FAILURE() << e.message;
        const auto plan = engine::lang::Plan::compile(analysis, {});
        auto run = [&](engine::sim::SharedBars* bars) {
            engine::sim::SimOptions options;
            options.sharedBars = bars;
            return engine::sim::simulate(*store, analysis, plan, core::RunSettings{}, engine::sim::SimControl{}, options);
        };
        // The declarators are initialised from left to right: the lone run gives the reference,
        // first fills the shared buckets, and second then reads them. Reordering them would change
        // which run tests the reuse.
        const auto alone = run(nullptr), first = run(&shared), second = run(&shared);
        auto count = [](const engine::sim::SimResult& r, core::EventKind kind) {
            return static_cast<size_t>(std::count_if(r.events.begin(), r.events.end(), [&](const core::EventRow& e) { return e.kind == kind; }));
        };
        // Pins the reference itself: AAA's split, and one dividend each from AAA and BBB. Without
        // these counts, three runs that all missed the actions would still compare equal.
        EXPECT_EQ(count(alone, core::EventKind::split), 1u);
        EXPECT_EQ(count(alone, core::EventKind::dividend), 2u);
        for (const auto* r : {&first, &second}) {
            EXPECT_TRUE(r->events == alone.events);
            EXPECT_TRUE(r->trades == alone.trades);
            ASSERT_EQ(r->daily.size(), alone.daily.size());
            EXPECT_EQ(r->daily.back().cash.micros, alone.daily.back().cash.micros);
        }
    }
}

TEST(SimAccount, SlippageAndTicksWorkAgainstTheTrader) {
    data::MarketData d;
    d.securities.push_back(security(1, "AAA", {{10, 10, 10, 10}, {10, 10, 10, 10}, {11, 11, 11, 11}, {11, 11, 11, 11}}));
    auto store = makeStore(d, "slip");
    auto r = runScript(store, strategy(kBuyOnce + "  max bars 1"), core::RunSettings{.slippage = core::Ppm{1'000}}, "slip");
    ASSERT_EQ(r.folder.fills.size(), 2u);
    // 1'000 ppm is 0.1 %: the buy pays 10 x 1.001 = 10.01 and the sale gets 11 x 0.999 = 10.989.
    EXPECT_EQ(r.folder.fills[0].price.micros, px(10.01));
    EXPECT_EQ(r.folder.fills[1].price.micros, px(10.989));
    // Slippage comes first and the tick rounds its result, up for a buy and down for a sale: 10.01
    // becomes 10.05 and 10.989 becomes 10.95. Rounding first would leave the buy at 10.01, as 10
    // is already on a tick.
    core::RunSettings ticked{.tick = core::TickRule{.standard = core::Money{px(0.05)}}, .slippage = core::Ppm{1'000}};
    r = runScript(store, strategy(kBuyOnce + "  max bars 1"), ticked, "tick");
    EXPECT_EQ(r.folder.fills[0].price.micros, px(10.05));
    EXPECT_EQ(r.folder.fills[1].price.micros, px(10.95));
}

TEST(SimAccount, SplitAndDividendDuringAHolding) {
    // 101 shares bought at 12; a 0.50 dividend on day 2; a 3:2 split on day 3 (12 -> 8).
    std::vector<Bar> bars = {{10, 10, 10, 10}, {12, 12, 12, 12}, {12, 12, 12, 12}, {8, 8, 8, 8}, {8, 8, 8, 8}};
    data::MarketData d;
    auto s = security(1, "AAA", bars);
    data::Action dividend;
    dividend.date = kDay0 + 2;
    dividend.kind = data::ActionKind::dividend;
    dividend.amount = px(0.5);
    data::Action threeForTwo;
    threeForTwo.date = kDay0 + 3;
    threeForTwo.kind = data::ActionKind::split;
    threeForTwo.num = 3;
    threeForTwo.den = 2;
    s.actions = {dividend, threeForTwo};
    d.securities.push_back(s);
    auto store = makeStore(d, "split");
    auto r = runScript(store, strategy("  enter when close == 10\n  size 101 shares"), {}, "split");
    ASSERT_EQ(r.folder.trades.size(), 1u);
    const auto& t = r.folder.trades[0];
    // Nothing in the script sells, so the holding is reported as a trade without an exit.
    EXPECT_FALSE(t.exit);
    EXPECT_EQ(t.qty.steps, 151);
    // The dividend's day comes before the split, so it is paid on the 101 old shares: 101 x 0.50 =
    // 50.50.
    EXPECT_EQ(t.dividends.micros, px(50.5));
    auto div = rowsWhere(r.folder.events, [](const core::EventRow& e) { return e.kind == core::EventKind::dividend; });
    ASSERT_EQ(div.size(), 1u);
    EXPECT_EQ(div[0].amount.micros, px(50.5));
    auto split = rowsWhere(r.folder.events, [](const core::EventRow& e) { return e.kind == core::EventKind::split; });
    ASSERT_EQ(split.size(), 1u);
    // The event carries the share count after the split: 101 x 3 / 2 = 151.5, cut to 151 whole
    // shares, with the half paid out as cash.
    EXPECT_EQ(split[0].qty->steps, 151);
    auto lieu = rowsWhere(r.folder.events, [](const core::EventRow& e) { return e.kind == core::EventKind::cashInLieu; });
    ASSERT_EQ(lieu.size(), 1u);
    EXPECT_EQ(lieu[0].amount.micros, px(4));  // half a new share at 8
    const auto& last = r.folder.daily.back();
    EXPECT_EQ(last.cash.micros, px(100000 - 1212 + 50.5 + 4));
    EXPECT_EQ(last.longValue.micros, px(151 * 8));
    // The split neither makes nor loses money: the 1,212 paid is now 151 x 8 = 1,208 in shares
    // plus 4 in cash. The dividend is the whole gain.
    EXPECT_EQ(last.equity.micros, px(100050.5));
}

// The haircut depends on both the reason and the exchange: a bankruptcy takes 30 % on NYSE and 55
// % on NASDAQ, an unknown reason on LSE takes 30 %, and an acquisition pays the full close. The
// stress policy overrides them and pays nothing.
TEST(SimAccount, DelistingHaircutsByExchangeGroup) {
    struct Case {
        std::string exchange;
        std::string reason;
        bool stress;
        double price;  // the close of 10 less the haircut
        bool flagged;
    };
    const std::vector<Case> cases = {
        {"NYSE", "bankruptcy", false, 7.0, true},     {"NASDAQ", "bankruptcy", false, 4.5, true},
        {"LSE", "unknown", false, 7.0, true},         {"NASDAQ", "acquired", false, 10.0, false},
        {"NASDAQ", "bankruptcy", true, 0.0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.exchange + " " + c.reason);
        data::MarketData d;
        auto s = security(1, "AAA", flat(4, 10));
        s.exchange = c.exchange;
        s.delisting = data::Delisting{kDay0 + 3, c.reason};
        d.securities.push_back(s);
        // Trades two days longer than AAA, so the run goes on past the delisting; at 50 it never
        // signals an entry.
        d.securities.push_back(security(2, "BBB", flat(6, 50)));
        auto store = makeStore(d, "delist");
        core::RunSettings settings;
        if (c.stress) settings.delisting = core::DelistingPolicy{.stressTotalLoss = true};
        auto r = runScript(store, strategy("  enter when close == 10\n  size 100 shares"), settings, "delist");
        ASSERT_EQ(r.folder.trades.size(), 1u);
        const auto& t = r.folder.trades[0];
        ASSERT_TRUE(t.exit);
        // The exit falls on the delisting day itself, the day of AAA's last bar, as there is no
        // later open to sell at.
        EXPECT_EQ(t.exit->day.iso(), data::dayOf(kDay0 + 3).iso());
        EXPECT_EQ(t.exitPrice->micros, px(c.price));
        EXPECT_EQ(*t.exitReason, core::FillReason::delisting);
        EXPECT_EQ(t.flags.contains(core::TradeFlags::delistingHaircut()), c.flagged);
        // For a NASDAQ bankruptcy, (4.5 - 10) x 100 = -550, which leaves an equity of 99,450.
        EXPECT_EQ(t.pnl.micros, px((c.price - 10) * 100));
        EXPECT_EQ(r.folder.daily.back().equity.micros, 100'000'000'000 + t.pnl.micros);
        // The delisting day's row is made after the close's script: it holds nothing any more.
        auto row = std::find_if(r.folder.daily.begin(), r.folder.daily.end(),
                                [](const core::DailyRow& x) { return x.day == data::dayOf(kDay0 + 3); });
        ASSERT_NE(row, r.folder.daily.end());
        EXPECT_EQ(row->longs, 0);
        EXPECT_EQ(row->longValue.micros, 0);
        EXPECT_EQ(row->equity.micros, row->cash.micros);
        EXPECT_EQ(row->equity.micros, 100'000'000'000 + t.pnl.micros);
    }
}

TEST(SimAccount, MarginCallLiquidatesAtTheNextOpen) {
    // 19,000 shares at 10 on Reg T (50 % initial): cash -90,000. At 6 the equity is 24,000 against a
    // maintenance of 25 % x 114,000 = 28,500: the position is sold at the next open.
    std::vector<Bar> bars = {{10, 10, 10, 10}, {10, 10, 10, 10}, {6, 6, 6, 6}, {6, 6, 6, 6}, {6, 6, 6, 6}};
    data::MarketData d;
    d.securities.push_back(security(1, "AAA", bars));
    auto store = makeStore(d, "margin");
    core::RunSettings settings{.account = core::Account::regT()};
    // The order is worth 190,000 and needs 95,000 of initial margin, which the 100,000 of equity
    // covers, so it fills whole.
    auto r = runScript(store, strategy("  enter when close == 10 and open == 10\n  size 19000 shares"), settings, "margin");
    ASSERT_GE(r.folder.fills.size(), 2u);
    EXPECT_EQ(r.folder.fills[0].qty.steps, 19000);
    const auto& d2 = r.folder.daily[2];
    EXPECT_EQ(d2.equity.micros, px(24000));
    EXPECT_EQ(d2.maintenance.micros, px(28500));
    auto liq = rowsWhere(r.folder.events, [](const core::EventRow& e) { return e.kind == core::EventKind::liquidation; });
    ASSERT_EQ(liq.size(), 1u);
    // The call is recorded on the day whose close broke the maintenance, while the sale it forces
    // carries the next day's date.
    EXPECT_EQ(liq[0].moment.day.iso(), data::dayOf(kDay0 + 2).iso());
    EXPECT_EQ(r.folder.fills[1].reason, core::FillReason::liquidation);
    EXPECT_EQ(r.folder.fills[1].moment.day.iso(), data::dayOf(kDay0 + 3).iso());
    // The sale is made at 6, the price the position was last marked at, so the equity stays at
    // 24,000.
    EXPECT_EQ(r.folder.daily.back().equity.micros, px(24000));
    // A cash account buys only what its cash pays for.
    auto cash = runScript(store, strategy("  enter when close == 10 and open == 10\n  size 19000 shares"), {}, "margin_cash");
    // 100,000 of cash at 10 a share pays for 10,000 of the 19,000, and the order ends partially
    // filled.
    EXPECT_EQ(cash.folder.fills[0].qty.steps, 10000);
    EXPECT_EQ(cash.folder.orders[0].status, core::OrderStatus::partiallyFilled);
}

TEST(SimAccount, ShortPaysBorrowAndFlagsAssumedBorrow) {
    // 100 shares short at 10 (value 1,000) at 36.5 % a year: 0.10 a calendar day, for three days.
    data::MarketData d;
    d.securities.push_back(security(1, "AAA", flat(7, 10)));
    auto store = makeStore(d, "short");
    // 36'500 ppm of 1,000 is 36.50 a year, or 0.10 a day over 365 days.
    core::RunSettings settings{.account = core::Account::regT(), .borrow = core::Borrow::flat(core::Ppm{36'500})};
    // The condition holds at every close, so a new short may follow the first one's exit. The
    // checks therefore look at the first trade and allow for more.
    auto body = strategy("  enter short when close > 0\n  size 100 shares\n  max bars 3\n  max 1 positions");
    auto r = runScript(store, body, settings, "short");
    ASSERT_GE(r.folder.trades.size(), 1u);
    const auto& t = r.folder.trades[0];
    EXPECT_EQ(t.direction, core::Direction::short_);
    EXPECT_EQ(t.entry.day.iso(), data::dayOf(kDay0 + 1).iso());
    EXPECT_EQ(t.exit->day.iso(), data::dayOf(kDay0 + 4).iso());
    EXPECT_EQ(t.borrowFees.micros, px(0.3));
    // The price never moves, so the P&L is the three days' fees and nothing else.
    EXPECT_EQ(t.pnl.micros, -px(0.3));
    EXPECT_TRUE(t.flags.contains(core::TradeFlags::assumedBorrow()));
    EXPECT_TRUE(r.folder.assumptions.borrowAssumed);
    // Leaves out fees after the first trade's exit day, which would belong to a later short.
    auto fees = rowsWhere(r.folder.events, [](const core::EventRow& e) {
        return e.kind == core::EventKind::borrowFee && !(data::dayOf(kDay0 + 4) < e.moment.day);
    });
    EXPECT_EQ(fees.size(), 3u);
    // On the entry day the proceeds of 1,000 and the negative value of the shares cancel out, and
    // no fee has been taken yet.
    const auto& held = r.folder.daily[1];
    EXPECT_EQ(held.shortProceeds.micros, px(1000));
    EXPECT_EQ(held.shortValue.micros, -px(1000));
    EXPECT_EQ(held.shorts, 1);
    EXPECT_EQ(held.equity.micros, px(100000));

    // A borrow series the data lacks: shorts borrow for free, with a warning.
    core::RunSettings series{.account = core::Account::regT(), .borrow = core::Borrow::series("borrow_rate")};
    auto free = runScript(store, body, series, "short_free");
    EXPECT_EQ(free.folder.trades[0].borrowFees.micros, 0);
    EXPECT_TRUE(free.folder.trades[0].flags.contains(core::TradeFlags::assumedBorrow()));
    // One warning stands for the whole run, however many days or shorts borrowed for free.
    auto w = rowsWhere(free.folder.warnings, [](const core::RunWarning& x) { return x.code == "BORROW_FREE"; });
    ASSERT_EQ(w.size(), 1u);
    EXPECT_EQ(w[0].message, "the data has no borrow_rate series, so every short borrows for free");
}

TEST(SimAccount, VolumeCapCutsAnEntryAndCarriesAnExit) {
    // 10 % of 1,000 shares: the entry of 500 fills 100 and the rest is cancelled. The exit day
    // trades 500 shares, so 50 go then and 50 at the next open.
    std::vector<Bar> bars = {{10, 10, 10, 10, 1000}, {10, 10, 10, 10, 1000}, {11, 11, 11, 11, 1000},
                             {12, 12, 12, 12, 500},  {13, 13, 13, 13, 1000}, {13, 13, 13, 13, 1000}};
    data::MarketData d;
    d.securities.push_back(security(1, "AAA", bars));
    auto store = makeStore(d, "cap");
    core::RunSettings settings{.volumeCap = core::Ppm{100'000}};
    // Bought on day 1, the position reaches two bars and starts to leave at day 3's open. The cap
    // reads the volume of the fill's own day: day 2's 1,000 shares would have let all 100 go at
    // once.
    auto r = runScript(store, strategy("  enter when close == 10 and open == 10\n  size 500 shares\n  max bars 2"), settings, "cap");
    ASSERT_EQ(r.folder.fills.size(), 3u);
    EXPECT_EQ(r.folder.fills[0].qty.steps, 100);
    EXPECT_EQ(r.folder.fills[0].requested.steps, 500);
    EXPECT_EQ(r.folder.orders[0].status, core::OrderStatus::partiallyFilled);
    EXPECT_EQ(r.folder.fills[1].qty.steps, 50);
    EXPECT_EQ(r.folder.fills[1].price.micros, px(12));
    EXPECT_EQ(r.folder.fills[2].qty.steps, 50);
    EXPECT_EQ(r.folder.fills[2].price.micros, px(13));
    EXPECT_EQ(r.folder.fills[2].moment.day.iso(), data::dayOf(kDay0 + 4).iso());
    // Both exit fills close the same trade, whose P&L adds their gains: 50 x 2 + 50 x 3 = 250.
    ASSERT_EQ(r.folder.trades.size(), 1u);
    EXPECT_EQ(r.folder.trades[0].pnl.micros, px(50 * 2 + 50 * 3));
    EXPECT_EQ(*r.folder.assumptions.volumeCap, core::Ppm{100'000});
}

TEST(SimAccount, TransfersMoveCashOnTheirDay) {
    data::MarketData d;
    d.securities.push_back(security(1, "AAA", flat(5, 10)));
    auto store = makeStore(d, "transfer");
    core::RunSettings settings{.transfers = std::vector<core::Transfer>{{data::dayOf(kDay0 + 2), core::Money{px(1000)}},
                                                                        {data::dayOf(kDay0 + 3), core::Money{-px(500)}}}};
    // A close is never below 0, so nothing is bought and the transfers alone move the equity.
    auto r = runScript(store, strategy("  enter when close < 0"), settings, "transfer");
    auto ev = rowsWhere(r.folder.events, [](const core::EventRow& e) { return e.kind == core::EventKind::transfer; });
    ASSERT_EQ(ev.size(), 2u);
    EXPECT_EQ(ev[0].amount.micros, px(1000));
    EXPECT_FALSE(ev[0].security);
    EXPECT_EQ(r.folder.daily[1].equity.micros, px(100000));
    // The deposit counts in its own day's row: 100,000 before it, 101,000 on day 2, and 100,500
    // once the 500 has left on day 3.
    EXPECT_EQ(r.folder.daily[2].equity.micros, px(101000));
    EXPECT_EQ(r.folder.daily[4].equity.micros, px(100500));
    EXPECT_FALSE(r.folder.assumptions.notes.empty());
}
