// A trade's figures agree with what happened to it: prices on the basis of its quantity through a
// split, excursions that reach the exit, a merger closed at a traded price, interest on the
// balances the account held overnight and the assumed-borrow flag only where the data has no rate.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/study/Breakdown.h"
#include "tests/engine/sim/SimTestSupport.h"

using namespace simtest;
using namespace qm;
namespace data = qm::engine::data;

namespace {

template <class Row, class Pred>
std::vector<Row> figuresRowsWhere(const std::vector<Row>& rows, Pred p) {
    std::vector<Row> out;
    std::copy_if(rows.begin(), rows.end(), std::back_inserter(out), p);
    return out;
}

std::vector<core::EventRow> eventsOf(const core::RunFolder& run, core::EventKind kind) {
    return figuresRowsWhere(run.events, [&](const core::EventRow& e) { return e.kind == kind; });
}

data::Action splitOn(DayNumber d, int64_t num, int64_t den) {
    data::Action a;
    a.date = d;
    a.kind = data::ActionKind::split;
    a.num = num;
    a.den = den;
    return a;
}

}  // namespace

TEST(SimTradeFigures, PricesFollowTheQuantityThroughASplit) {
    // 100 shares bought at 12 (day 1). The exit (day 2) may take 50 shares of the day's 500, so 50
    // go at 12 and the rest the next day, after a 2:1 split, as 100 shares at 6.5. The trade holds
    // 200 shares on the new basis: bought at 6 for 1,200, sold for 600 + 650 = 1,250.
    std::vector<Bar> bars = {{10, 10, 10, 10, 100'000}, {12, 12, 12, 12, 100'000}, {12, 12, 12, 12, 500},
                             {6.5, 6.5, 6.5, 6.5, 100'000}, {6.5, 6.5, 6.5, 6.5, 100'000}};
    data::MarketData d;
    auto s = security(1, "AAA", bars);
    s.actions = {splitOn(kDay0 + 3, 2, 1)};
    d.securities.push_back(s);
    auto store = makeStore(d, "figures_split");
    core::RunSettings settings{.volumeCap = core::Ppm{100'000}};
    auto r = runScript(store, strategy("  enter when close == 10\n  size 100 shares\n  max bars 1"), settings,
                       "figures_split");
    ASSERT_EQ(r.folder.trades.size(), 1u);
    const auto& t = r.folder.trades[0];
    ASSERT_TRUE(t.exit);
    EXPECT_EQ(t.qty.steps, 200);
    EXPECT_EQ(t.entryPrice.micros, px(6));
    EXPECT_EQ(t.exitPrice->micros, px(6.25));
    EXPECT_EQ(t.pnl.micros, px(50));
    // The return on entry is the P&L over what the shares cost.
    auto ret = engine::study::tradeReturn(t);
    ASSERT_TRUE(ret);
    EXPECT_NEAR(*ret, 50.0 / 1200.0, 1e-12);
    // A reader that puts the prices on the held basis leaves these as they are.
    auto again = core::RunFolder::read(r.folder.url);
    EXPECT_EQ(again.trades[0].entryPrice, t.entryPrice);
    EXPECT_EQ(again.trades[0].exitPrice, t.exitPrice);
}

TEST(SimTradeFigures, ExcursionsReachTheExit) {
    struct Case {
        std::string name;
        std::string rules;
        std::vector<Bar> bars;  // the entry fills at 10; the last bar but one is the exit bar
        double mae;             // for 100 shares
        double mfe;
    };
    const Bar ten{10, 10, 10, 10}, nine{9, 9, 9, 9};
    const std::vector<Case> cases = {
        // The stop at 9.5 fills inside the bar: the position stood at 9.5, not at the low after it.
        {"stop inside the bar", "  stop 5%", {ten, ten, {10, 10.2, 9, 9.2}, nine}, -50, 0},
        // A gap through the stop fills at the open of 8.
        {"stop at a gap", "  stop 5%", {ten, ten, {8, 8.5, 7.5, 8}, nine}, -200, 0},
        // Bought at bar 1's close and sold at bar 3's: the position stood through all of bar 3.
        {"exit at the close", "  max bars 1\n  fill next_close", {ten, ten, ten, {10, 11, 8.8, 9}, nine}, -120, 100},
        // Half sold at 11 (+50), the rest at the open of 12.5, through the target of 12 (+125): the
        // best the trade stood at is the whole +175, not what the shares held stood at.
        {"a partial target", "  scale out 50% at 10%\n  target 20%",
         {ten, ten, {10, 11.5, 10, 11}, {12.5, 12.5, 12.5, 12.5}, ten}, 0, 175},
        // Half sold at 11 (+50) on a bar that reached 11.5 (the other half +75), then the rest
        // stopped at 9.5 (-25): the best is +125, the trade ends at +25, the worst is the entry's 0.
        {"a partial target, then the stop", "  scale out 50% at 10%\n  stop 5%",
         {ten, ten, {10, 11.5, 10, 11}, {10, 10, 9.4, 9.6}, ten}, 0, 125},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        data::MarketData d;
        d.securities.push_back(security(1, "AAA", c.bars));
        auto store = makeStore(d, "figures_mae");
        auto r = runScript(store,
                           strategy("  enter when close == 10 and open == 10 and high == 10\n  size 100 shares\n"
                                    "  max 1 positions\n" + c.rules),
                           {}, "figures_mae");
        ASSERT_EQ(r.folder.trades.size(), 1u);
        const auto& t = r.folder.trades[0];
        ASSERT_TRUE(t.exit);
        EXPECT_EQ(t.exit->day.iso(), data::dayOf(kDay0 + static_cast<DayNumber>(c.bars.size()) - 2).iso());
        EXPECT_EQ(t.mae.micros, px(c.mae));
        EXPECT_EQ(t.mfe.micros, px(c.mfe));
        // A loss never exceeds the worst the trade stood at (no costs here), a gain never the best.
        EXPECT_LE(-t.pnl.micros, -t.mae.micros);
        EXPECT_LE(t.pnl.micros, t.mfe.micros);
    }
}

TEST(SimTradeFigures, MergerClosesAtTheLastTradedPriceAndPaysTheRestAsAnEvent) {
    // 100 shares bought at 10; the last close before the merger is 9; the merger pays 11 a share.
    data::MarketData d;
    auto s = security(1, "AAA", {{10, 10, 10, 10}, {10, 10, 10, 10}, {9, 9.5, 8.8, 9}});
    data::Action merger;
    merger.date = kDay0 + 3;
    merger.kind = data::ActionKind::merger;
    merger.cash = px(11);
    s.actions = {merger};
    s.delisting = data::Delisting{kDay0 + 3, "acquired"};
    d.securities.push_back(s);
    d.securities.push_back(security(2, "BBB", flat(6, 50)));
    auto store = makeStore(d, "figures_merger");
    auto r = runScript(store, strategy("  enter when close == 10 and open == 10\n  size 100 shares\n  max 1 positions"), {},
                       "figures_merger");
    ASSERT_EQ(r.folder.trades.size(), 1u);
    const auto& t = r.folder.trades[0];
    ASSERT_TRUE(t.exit);
    EXPECT_EQ(t.exit->day.iso(), data::dayOf(kDay0 + 3).iso());
    EXPECT_EQ(t.exitPrice->micros, px(9));
    EXPECT_EQ(*t.exitReason, core::FillReason::corporateAction);
    EXPECT_TRUE(t.flags.contains(core::TradeFlags::corporateActionClose()));
    EXPECT_EQ(t.pnl.micros, px(100));  // -100 on the shares, +200 from the merger's cash
    EXPECT_EQ(t.mfe.micros, px(100));  // the shares went for 11 a share
    EXPECT_EQ(t.mae.micros, -px(120));  // the low of 8.8 the day before
    // The fill is at a traded price, with no order placed for it.
    ASSERT_EQ(r.folder.fills.size(), 2u);
    EXPECT_EQ(r.folder.fills[1].price.micros, px(9));
    EXPECT_EQ(r.folder.fills[1].orderSeq, 0);
    for (const auto& o : r.folder.orders) EXPECT_NE(o.reason, core::FillReason::corporateAction);
    // The event carries only the cash beyond the fill: fills and events sum to the ledger.
    auto closes = eventsOf(r.folder, core::EventKind::corporateActionClose);
    ASSERT_EQ(closes.size(), 1u);
    EXPECT_EQ(closes[0].amount.micros, px(200));
    EXPECT_EQ(closes[0].qty->steps, 100);
    const int64_t fromFills = -1000'000'000 + 900'000'000;
    EXPECT_EQ(r.folder.daily.back().cash.micros, 100'000'000'000 + fromFills + closes[0].amount.micros);

    // A merger for stock alone (no cash) closes the same way and its event moves nothing.
    s.actions[0].cash.reset();
    data::MarketData stock;
    stock.securities = {s, security(2, "BBB", flat(6, 50))};
    auto r2 = runScript(makeStore(stock, "figures_merger_stock"),
                        strategy("  enter when close == 10 and open == 10\n  size 100 shares\n  max 1 positions"), {},
                        "figures_merger_stock");
    ASSERT_EQ(r2.folder.trades.size(), 1u);
    EXPECT_EQ(r2.folder.trades[0].pnl.micros, -px(100));
    auto closes2 = eventsOf(r2.folder, core::EventKind::corporateActionClose);
    ASSERT_EQ(closes2.size(), 1u);
    EXPECT_EQ(closes2[0].amount.micros, 0);
    EXPECT_EQ(r2.folder.daily.back().cash.micros, 100'000'000'000 + fromFills);
}

TEST(SimTradeFigures, InterestAccruesBeforeTheDaysTransfer) {
    // Bars on days 0, 1 and 4: three nights pass before day 4's transfer. At 36.5 % a year a
    // balance earns or costs 0.1 % a night.
    struct Case {
        std::string name;
        double transfer;      // on day 4
        bool regT;
        double cashInterest;  // on day 4
        double marginInterest;
    };
    const std::vector<Case> cases = {
        {"deposit", 1'000'000, false, 300, 0},
        {"withdrawal", -50'000, false, 300, 0},
        {"withdrawal into a loan", -150'000, true, 300, 0},
    };
    data::MarketData d;
    data::SecurityData s = security(1, "AAA", {});
    for (DayNumber day : {kDay0, kDay0 + 1, kDay0 + 4}) s.addBar(day, px(10), px(10), px(10), px(10), 1'000'000);
    d.securities.push_back(s);
    auto store = makeStore(d, "figures_interest");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        core::RunSettings settings{.cashRate = core::Ppm{365'000}, .marginRate = core::Ppm{365'000},
                                   .transfers = std::vector<core::Transfer>{{data::dayOf(kDay0 + 4), core::Money{px(c.transfer)}}}};
        if (c.regT) settings.account = core::Account::regT();
        auto r = runScript(store, strategy("  enter when close < 0"), settings, "figures_interest");
        int64_t earned = 0, paid = 0;
        for (const auto& e : eventsOf(r.folder, core::EventKind::cashInterest))
            if (e.moment.day == data::dayOf(kDay0 + 4)) earned += e.amount.micros;
        for (const auto& e : eventsOf(r.folder, core::EventKind::marginInterest))
            if (e.moment.day == data::dayOf(kDay0 + 4)) paid -= e.amount.micros;
        // Day 1 earned one night on 100,000: 100; day 4 three nights on 100,100.
        EXPECT_EQ(earned, px(c.cashInterest * 1.001));
        EXPECT_EQ(paid, px(c.marginInterest));
        EXPECT_EQ(r.folder.daily.back().cash.micros, px(100'000 + 100 + 300.3 + c.transfer));
    }
}

TEST(SimTradeFigures, AssumedBorrowFlagsOnlyStocksWithoutARate) {
    // A flat borrow rate on a store with a borrow_rate series: AAA has a rate, BBB has none.
    data::MarketData d;
    d.securities.push_back(security(1, "AAA", flat(6, 10)));
    d.securities.push_back(security(2, "BBB", flat(6, 20)));
    d.series["borrow_rate"] = {{1, kDay0, 2'000'000}};
    auto store = makeStore(d, "figures_borrow");
    core::RunSettings settings{.account = core::Account::regT(), .borrow = core::Borrow::flat(core::Ppm{36'500})};
    auto r = runScript(store, strategy("  enter short when close > 0\n  size 100 shares\n  max bars 2\n  max 2 positions"),
                       settings, "figures_borrow");
    bool sawA = false, sawB = false;
    for (const auto& t : r.folder.trades) {
        ASSERT_EQ(t.direction, core::Direction::short_);
        EXPECT_GT(t.borrowFees.micros, 0);  // both pay the flat rate
        if (t.security.rawValue == 1) {
            sawA = true;
            EXPECT_FALSE(t.flags.contains(core::TradeFlags::assumedBorrow()));
        } else {
            sawB = true;
            EXPECT_TRUE(t.flags.contains(core::TradeFlags::assumedBorrow()));
        }
    }
    EXPECT_TRUE(sawA && sawB);
    EXPECT_TRUE(r.folder.assumptions.borrowAssumed);
}
