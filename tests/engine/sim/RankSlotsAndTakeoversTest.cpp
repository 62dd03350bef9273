// Exact ties in a rank score go by security id, a position whose exit can't fill keeps its slot,
// and a security taken over by a cash merger is not bought on or after the merger's day.
#include <gtest/gtest.h>

#include "engine/sim/Simulation.h"
#include "tests/engine/sim/SimTestSupport.h"

using namespace simtest;
using namespace qm;
namespace data = qm::engine::data;

namespace {

data::Action splitOn(DayNumber day, int64_t num) {
    data::Action a;
    a.date = day;
    a.kind = data::ActionKind::split;
    a.num = num;
    a.den = 1;
    return a;
}

}  // namespace

// Two stocks fall by exactly the same fraction of their stored prices, 2/57 in the first two
// cases and 22/627 in the third; one slot, ranked by the fall, as a rate of change or as a
// division of the closes. In doubles the second stock's ratio comes out a hair larger in each case
// (prices as traded, as traded before a later 2-for-1 split, and across a 5-for-1 split between
// the two closes), but the fractions are equal: a tie, which goes to the lower id.
TEST(SimRanking, ExactTiesOfARatioGoByTheSecurityId) {
    struct Case {
        std::string name;
        std::vector<Bar> first, second;
        std::vector<data::Action> secondActions;
    };
    const std::vector<Case> cases = {
        {"prices as traded", {{5.7, 5.7, 5.7, 5.7}, {5.5, 5.5, 5.5, 5.5}, {5.5, 5.5, 5.5, 5.5}},
         {{17.1, 17.1, 17.1, 17.1}, {16.5, 16.5, 16.5, 16.5}, {16.5, 16.5, 16.5, 16.5}}, {}},
        {"before a later split", {{5.7, 5.7, 5.7, 5.7}, {5.5, 5.5, 5.5, 5.5}, {5.5, 5.5, 5.5, 5.5}, {5.5, 5.5, 5.5, 5.5}},
         {{17.1, 17.1, 17.1, 17.1}, {16.5, 16.5, 16.5, 16.5}, {16.5, 16.5, 16.5, 16.5}, {8.25, 8.25, 8.25, 8.25}},
         {splitOn(kDay0 + 3, 2)}},
        {"across a split", {{6.27, 6.27, 6.27, 6.27}, {6.05, 6.05, 6.05, 6.05}, {6.05, 6.05, 6.05, 6.05}},
         {{31.35, 31.35, 31.35, 31.35}, {6.05, 6.05, 6.05, 6.05}, {6.05, 6.05, 6.05, 6.05}}, {splitOn(kDay0 + 1, 5)}},
    };
    for (const auto& c : cases) {
        data::MarketData d;
        d.securities.push_back(security(1, "AAA", c.first));
        auto second = security(2, "BBB", c.second);
        second.actions = c.secondActions;
        d.securities.push_back(second);
        auto store = makeStore(d, "ties");
        for (const std::string score : {"-roc(close, 1)", "-(close / close[1])", "close[1] / close", "-(close[0] / close[1])"}) {
            SCOPED_TRACE(c.name + ", rank by " + score);
            auto r = runScript(store,
                               strategy("  enter when close < close[1]\n  rank by " + score + "\n  size 100 shares\n  max 1 positions"),
                               core::RunSettings{}, "ties");
            ASSERT_FALSE(r.folder.fills.empty());
            EXPECT_EQ(r.folder.fills[0].security.rawValue, 1);
            EXPECT_EQ(data::dayNumber(r.folder.fills[0].moment.day), kDay0 + 2);
        }
    }
}

// The same share of each bar's range lies below its close, 5/7: (5.50 − 5.00) ÷ (5.70 − 5.00) and
// (38.50 − 35.00) ÷ (39.90 − 35.00). In doubles the second comes out a hair larger, as traded and
// before a later 2-for-1 split; the fractions are equal, so the lower id takes the one slot.
TEST(SimRanking, ExactTiesOfTheBarsRangeGoByTheSecurityId) {
    const std::vector<Bar> first = {{5.2, 5.7, 5.0, 5.5}, {5.5, 5.5, 5.5, 5.5}, {5.5, 5.5, 5.5, 5.5}};
    const std::vector<Bar> second = {{36, 39.9, 35.0, 38.5}, {38.5, 38.5, 38.5, 38.5}, {19.25, 19.25, 19.25, 19.25}};
    struct Case {
        std::string name;
        std::vector<data::Action> secondActions;
    };
    const std::vector<Case> cases = {{"prices as traded", {}}, {"before a later split", {splitOn(kDay0 + 2, 2)}}};
    for (const auto& c : cases) {
        data::MarketData d;
        d.securities.push_back(security(1, "AAA", first));
        auto b = security(2, "BBB", second);
        b.actions = c.secondActions;
        d.securities.push_back(b);
        auto store = makeStore(d, "range_ties");
        for (const std::string score : {"ibs()", "(close - low) / (high - low)"}) {
            SCOPED_TRACE(c.name + ", rank by " + score);
            auto r = runScript(store, strategy("  enter when close > 0\n  rank by " + score + "\n  size 100 shares\n  max 1 positions"),
                               core::RunSettings{}, "range_ties");
            ASSERT_FALSE(r.folder.fills.empty());
            EXPECT_EQ(r.folder.fills[0].security.rawValue, 1);
            EXPECT_EQ(data::dayNumber(r.folder.fills[0].moment.day), kDay0 + 1);
        }
    }
}

// One slot. AAA's bars stop after day 2 with no delisting: its time exit, ordered at day 2's close,
// never fills. At that close its slot is free (its exit is from that close), so BBB is ordered; but
// at day 3's open AAA is still held, so BBB's entry is refused, and from then on AAA keeps its
// slot: the book never holds more than one position.
TEST(SimSlots, APositionWhoseExitCantFillKeepsItsSlot) {
    data::MarketData d;
    d.securities.push_back(security(1, "AAA", flat(3, 10)));
    d.securities.push_back(security(2, "BBB", flat(12, 20)));
    auto store = makeStore(d, "stuck_exit");
    auto r = runScript(store, strategy("  enter when close > 0\n  size 100 shares\n  max 1 positions\n  max bars 2"),
                       core::RunSettings{}, "stuck_exit");
    EXPECT_TRUE(rowsWhere(r.folder.trades, [](const core::TradeRow& t) { return t.security.rawValue == 2; }).empty());
    auto bbbOrders = rowsWhere(r.folder.orders, [](const core::OrderRow& o) { return o.security.rawValue == 2; });
    ASSERT_EQ(bbbOrders.size(), 1u);
    EXPECT_EQ(bbbOrders[0].createdAt.day, data::dayOf(kDay0 + 2));
    EXPECT_EQ(bbbOrders[0].status, core::OrderStatus::cancelled);
    for (size_t k = 1; k < r.folder.daily.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(r.folder.daily[k].longs, 1);  // AAA alone, waiting for a bar to sell at
    }
}

// AAA is taken over for cash: 21.46 a share to its holders on day 3, the day its bars end at a
// close of 17.88 and it is delisted. A long bought the day before is paid the deal. A long ordered
// at day 2's close would fill at day 3's open, after the shares went for cash: it is refused, and
// a signal at day 3's close (BBB trades on, so it isn't the run's last) is not ordered.
TEST(SimTakeovers, NothingIsBoughtOnOrAfterACashMergersDay) {
    std::vector<Bar> bars = {{16, 16, 16, 16}, {17, 17, 17, 17}, {17.88, 17.88, 17.88, 17.88}, {17.88, 17.88, 17.88, 17.88}};
    auto aaa = security(1, "AAA", bars);
    data::Action merger;
    merger.date = kDay0 + 3;
    merger.kind = data::ActionKind::merger;
    merger.cash = px(21.46);
    aaa.actions = {merger};
    aaa.delisting = data::Delisting{kDay0 + 3, "merger"};
    data::MarketData d;
    d.securities.push_back(aaa);
    d.securities.push_back(security(2, "BBB", flat(6, 10)));
    auto store = makeStore(d, "takeover");
    struct Case {
        std::string name;
        std::string rule;
        size_t trades;
        int64_t cash;
    };
    const std::vector<Case> cases = {
        {"held from the day before", "close == 17", 1, px(100'000 - 1'788 + 2'146)},
        {"ordered for the merger's day", "close > 17.5", 0, px(100'000)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = runScript(store, strategy("  enter when " + c.rule + "\n  size 100 shares"), core::RunSettings{}, "takeover");
        auto trades = rowsWhere(r.folder.trades, [](const core::TradeRow& t) { return t.security.rawValue == 1; });
        ASSERT_EQ(trades.size(), c.trades);
        EXPECT_EQ(r.folder.daily.back().cash.micros, c.cash);
        if (c.trades == 0) {
            auto orders = rowsWhere(r.folder.orders, [](const core::OrderRow& o) { return o.security.rawValue == 1; });
            ASSERT_EQ(orders.size(), 1u);  // none at day 3's close
            EXPECT_EQ(orders[0].createdAt.day, data::dayOf(kDay0 + 2));
            EXPECT_EQ(orders[0].status, core::OrderStatus::cancelled);
        }
    }
}
