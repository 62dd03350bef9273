// Fill moments, stops and targets, worked out by hand on tiny stores.
#include <gtest/gtest.h>

#include "tests/engine/sim/SimTestSupport.h"

using namespace simtest;
using namespace qm;
namespace data = qm::engine::data;

namespace {

// Bar i opens at 10 + i and closes at 10.5 + i.
std::vector<Bar> rising(size_t n) {
    std::vector<Bar> b;
    for (size_t i = 0; i < n; ++i) {
        double o = 10.0 + static_cast<double>(i);
        b.push_back({o, o + 0.75, o - 0.25, o + 0.5});
    }
    return b;
}

// Bar i of a test security is expected on kDay0 + i, so a case's day number is also the index of
// the bar it fills on.
std::string day(int i) { return data::dayOf(kDay0 + i).iso(); }

}  // namespace

// Traced through the rising bars: next_open buys at open 1 (11.0), counts closes 1 and 2 and sells
// at open 3 (13.0). next_close buys at close 1 (11.5), so that close isn't counted; closes 2 and 3
// are, and it sells at close 4 (14.5). same_close_approx buys at the signal close itself (10.5),
// counts closes 1 and 2 and sells at close 2 (12.5).
TEST(SimFills, FillMomentsOfEachTiming) {
    struct Case {
        std::string fill;
        int entryDay;
        double entryPx;
        int exitDay;
        double exitPx;
        int64_t barsHeld;
        bool approximate;
    };
    // The only signal is at close 0 (10.5); `max bars 2` exits after two counted closes.
    const std::vector<Case> cases = {
        {"next_open", 1, 11.0, 3, 13.0, 2, false},
        {"next_close", 1, 11.5, 4, 14.5, 2, false},
        {"same_close_approx", 0, 10.5, 2, 12.5, 2, true},
    };
    data::MarketData d;
    // Closes run 10.5, 11.5, 12.5 and on, so `close < 10.6` holds on bar 0 alone and can't open a
    // second trade. Eight bars leave room past the latest exit, on day 4.
    d.securities.push_back(security(1, "AAA", rising(8)));
    auto store = makeStore(d, "timing");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fill);
        auto r = runScript(store, strategy("  enter when close < 10.6\n  size 100 shares\n  max bars 2\n  fill " + c.fill), {},
                           "timing_" + c.fill);
        ASSERT_EQ(r.folder.trades.size(), 1u);
        const auto& t = r.folder.trades[0];
        EXPECT_EQ(t.entry.day.iso(), day(c.entryDay));
        EXPECT_EQ(t.entryPrice.micros, px(c.entryPx));
        ASSERT_TRUE(t.exit);
        EXPECT_EQ(t.exit->day.iso(), day(c.exitDay));
        EXPECT_EQ(t.exitPrice->micros, px(c.exitPx));
        EXPECT_EQ(t.barsHeld, c.barsHeld);
        // With no costs set, the profit is the bare price difference on 100 shares: (13.0 - 11.0)
        // x 100 = 200 for next_open.
        EXPECT_EQ(t.pnl.micros, px((c.exitPx - c.entryPx) * 100));
        EXPECT_EQ(t.flags.contains(core::TradeFlags::approximateFill()), c.approximate);
        EXPECT_EQ(*t.exitReason, core::FillReason::timeExit);
        // The mark belongs to the run's timing, so the exit order must carry it as well as the
        // entry.
        for (const auto& o : r.folder.orders) EXPECT_EQ(o.approximate, c.approximate);
        EXPECT_EQ(r.folder.assumptions.fill, c.fill == "next_open"    ? core::FillTiming::nextOpen
                                             : c.fill == "next_close" ? core::FillTiming::nextClose
                                                                      : core::FillTiming::sameCloseApprox);
        // Cash after the round trip is the start plus the trade's P&L.
        EXPECT_EQ(r.folder.daily.back().cash.micros, 100'000'000'000 + t.pnl.micros);
        // Nothing is held on the last day, so no position value may be left in equity.
        EXPECT_EQ(r.folder.daily.back().equity.micros, r.folder.daily.back().cash.micros);
    }
}

// The levels come from the entry price of 10: a 10% stop at 9, a 20% target at 12, a $0.75 stop at
// 9.25. An open already past the level fills at that open, worse than the stop (8.0) or better
// than the target (12.5); otherwise the level itself is the price. A bar of 8.5 to 12.5 reaches
// both 9 and 12, and its prices don't tell which came first, so the same_bar rule decides.
TEST(SimFills, StopsTargetsAndGaps) {
    struct Case {
        std::string name;
        std::string rule;
        Bar bar2;  // the bar after the entry bar
        double exitPx;
        core::FillReason reason;
    };
    // Entry at the open of bar 1 at 10; bar 1 stays inside 9.5..10.5.
    const std::vector<Case> cases = {
        {"gap below the stop fills at the open", "stop 10%", {8, 8.5, 7.5, 8}, 8.0, core::FillReason::stop},
        {"stop reached inside the bar fills at the level", "stop 10%", {10, 10.2, 8.8, 9.5}, 9.0, core::FillReason::stop},
        {"gap above the target fills at the open", "target 20%", {12.5, 13, 12.4, 12.8}, 12.5, core::FillReason::target},
        {"target reached inside the bar", "target 20%", {10, 12.2, 9.9, 11}, 12.0, core::FillReason::target},
        {"both reached: stop first by default", "stop 10%\n  target 20%", {10, 12.5, 8.5, 10}, 9.0, core::FillReason::stop},
        {"both reached: target first when asked", "stop 10%\n  target 20%\n  same_bar target_first", {10, 12.5, 8.5, 10}, 12.0,
         core::FillReason::target},
        {"a stop at a price distance", "stop $0.75", {10, 10.1, 9.0, 9.5}, 9.25, core::FillReason::stop},
        {"a trail from the highest close", "trail 5%", {10, 10.1, 9.4, 9.5}, 9.5, core::FillReason::trailingStop},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The trail stands at 10 x 0.95 = 9.5, from the highest close. Bar 1's high of 10.5 would
        // put it at 9.975, so the expected 9.5 also checks that highs don't raise it. Bar 1's low
        // is 9.5 too, yet the exit is due on day 2: the trail must not fire on the entry bar.
        std::vector<Bar> bars = {{10, 10, 10, 10}, {10, 10.5, 9.5, 10}, c.bar2, {9, 9, 9, 9}, {9, 9, 9, 9}};
        data::MarketData d;
        d.securities.push_back(security(1, "AAA", bars));
        auto store = makeStore(d, "stops");
        // The test on the high keeps the signal to bar 0: bar 1 also opens and closes at 10, but
        // its high is 10.5.
        auto r = runScript(store, strategy("  enter when close == 10 and open == 10 and high == 10\n  size 100 shares\n  " + c.rule), {},
                           "stops");
        ASSERT_GE(r.folder.trades.size(), 1u);
        const auto& t = r.folder.trades[0];
        EXPECT_EQ(t.entryPrice.micros, px(10));
        ASSERT_TRUE(t.exit);
        EXPECT_EQ(t.exit->day.iso(), day(2));
        EXPECT_EQ(t.exitPrice->micros, px(c.exitPx));
        EXPECT_EQ(*t.exitReason, c.reason);
    }
}

// Both prices are fixed from the signal bar, 10 - 1 = 9 for the limit and 10 + 1 = 11 for the
// stop, and must not be worked out again from the bar they fill on.
TEST(SimFills, LimitAndStopEntriesLiveForOneBar) {
    struct Case {
        std::string name;
        std::string entry;
        Bar bar1;
        std::optional<double> fill;  // none: cancelled after its bar
    };
    // The signal close is 10 (high 10): a limit at 9 and a stop at 11.
    const std::vector<Case> cases = {
        {"limit reached inside the bar", "entry limit close - $1", {9.8, 10, 8.5, 9.5}, 9.0},
        {"limit gapped through fills at the open", "entry limit close - $1", {8.7, 9, 8.5, 8.8}, 8.7},
        {"limit not reached", "entry limit close - $1", {9.8, 10, 9.2, 9.5}, std::nullopt},
        {"stop reached inside the bar", "entry stop high + $1", {10.2, 11.3, 10, 11}, 11.0},
        {"stop gapped through fills at the open", "entry stop high + $1", {11.5, 12, 11.4, 11.8}, 11.5},
        {"stop not reached", "entry stop high + $1", {10.2, 10.8, 10, 10.5}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The bars at 12 after bar 1 lie above the stop at 11, so a stop order that outlived its
        // one bar would fill there and fail the empty-fills check. They never come down to the
        // limit at 9; for that case the cancelled status is the proof.
        std::vector<Bar> bars = {{10, 10, 10, 10}, c.bar1, {12, 12, 12, 12}, {12, 12, 12, 12}};
        data::MarketData d;
        d.securities.push_back(security(1, "AAA", bars));
        auto store = makeStore(d, "entries");
        auto r = runScript(store, strategy("  enter when close == 10 and open == 10\n  size 100 shares\n  " + c.entry), {},
                           "entries");
        // One signal and no exit rule: a second order would mean the entry was placed again after
        // its bar.
        ASSERT_EQ(r.folder.orders.size(), 1u);
        const auto& o = r.folder.orders[0];
        EXPECT_EQ(o.kind, c.entry.find("limit") != std::string::npos ? core::OrderKind::limit : core::OrderKind::stop);
        // An entry order carries its level in the field of its own kind, so the limit price is
        // read if there is one and the stop price otherwise.
        EXPECT_EQ((o.limitPrice ? o.limitPrice : o.stopPrice)->micros,
                  px(c.entry.find("limit") != std::string::npos ? 9 : 11));
        if (!c.fill) {
            EXPECT_EQ(o.status, core::OrderStatus::cancelled);
            EXPECT_TRUE(r.folder.fills.empty());
            continue;
        }
        EXPECT_EQ(o.status, core::OrderStatus::filled);
        ASSERT_EQ(r.folder.fills.size(), 1u);
        EXPECT_EQ(r.folder.fills[0].price.micros, px(*c.fill));
        EXPECT_EQ(r.folder.fills[0].moment.day.iso(), day(1));
    }
}

// The signal at close 0 buys at open 1 (10.2) and the position is sold at that same day's close
// (10.8), with no exit rule in the script.
TEST(SimFills, FlatAtCloseTradesOpenToClose) {
    std::vector<Bar> bars = {{10, 10, 10, 10}, {10.2, 11, 10, 10.8}, {11, 11, 11, 11}, {11, 11, 11, 11}};
    data::MarketData d;
    d.securities.push_back(security(1, "AAA", bars));
    auto store = makeStore(d, "flat");
    auto r = runScript(store, strategy("  enter when close == 10 and open == 10\n  size 100 shares\n  flat at close"), {}, "flat");
    ASSERT_EQ(r.folder.trades.size(), 1u);
    const auto& t = r.folder.trades[0];
    EXPECT_EQ(t.entry.day.iso(), day(1));
    EXPECT_EQ(t.entryPrice.micros, px(10.2));
    EXPECT_EQ(t.exit->day.iso(), day(1));
    EXPECT_EQ(t.exitPrice->micros, px(10.8));
    EXPECT_EQ(*t.exitReason, core::FillReason::sessionClose);
    // The day's row is taken after the closing sale, so a position opened and closed within the
    // day doesn't count as held.
    EXPECT_EQ(r.folder.daily[1].longs, 0);
    EXPECT_TRUE(r.folder.config.flatAtClose());
    // Entries that would fill at a close are not placed.
    auto close = runScript(store, strategy("  enter when close == 10\n  size 100 shares\n  flat at close\n  fill next_close"), {},
                           "flat_close");
    // A fill at the close would leave no session to hold the position in, so the run places
    // nothing and must say why in a warning.
    EXPECT_TRUE(close.folder.fills.empty());
    ASSERT_FALSE(close.folder.warnings.empty());
    EXPECT_EQ(close.folder.warnings[0].code, "UNTRADABLE");
}

TEST(SimFills, AddsAndScaleOuts) {
    // Entry of 100 at the open of day 1 (10); day 1 closes at 11, day 2 opens at 10.5 and reaches 11.2.
    std::vector<Bar> bars = {{10, 10, 10, 10}, {10, 11, 9.9, 11}, {10.5, 11.2, 10.4, 11}, {11, 11, 11, 11}, {11, 11, 11, 11}};
    data::MarketData d;
    d.securities.push_back(security(1, "AAA", bars));
    auto store = makeStore(d, "depth");
    // Only bar 0 both opens and closes at 10; bar 1 opens there but closes at 11. Each block below
    // therefore starts from the same single entry.
    const std::string base = "  enter when close == 10 and open == 10\n  size 100 shares\n";
    {
        SCOPED_TRACE("an add at the next open; the stop follows the average cost");
        auto r = runScript(store, strategy(base + "  add when close > 10.5\n  stop 10%"), {}, "adds");
        // Closes 1 to 4 are all above 10.5, yet only the entry and one add may fill.
        ASSERT_EQ(r.folder.fills.size(), 2u);
        EXPECT_EQ(r.folder.fills[1].reason, core::FillReason::add);
        EXPECT_EQ(r.folder.fills[1].side, core::Side::buy);
        EXPECT_EQ(r.folder.fills[1].price.micros, px(10.5));
        EXPECT_EQ(r.folder.fills[1].moment.day.iso(), day(2));
        ASSERT_EQ(r.folder.trades.size(), 1u);
        EXPECT_EQ(r.folder.trades[0].qty.steps, 200);
        // The average cost of 100 at 10 and 100 at 10.5 is 2,050 / 200 = 10.25.
        EXPECT_EQ(r.folder.trades[0].entryPrice.micros, px(10.25));
        // The stop at 10.25 x 0.9 is left as the next session's order.
        bool stop = false;
        // Every stop still pending is checked, so one left over at the first entry's level, 10 x
        // 0.9 = 9, would fail too.
        for (const auto& o : r.folder.orders)
            if (o.kind == core::OrderKind::stop && o.status == core::OrderStatus::pending) {
                stop = true;
                EXPECT_EQ(o.stopPrice->micros, px(9.225));
            }
        EXPECT_TRUE(stop);
    }
    {
        SCOPED_TRACE("a partial target inside the bar");
        // The target is 10 x 1.1 = 11, exactly the high of bar 1: a touch is enough, and it may
        // fill on the entry bar itself.
        auto r = runScript(store, strategy(base + "  scale out 50% at 10%"), {}, "partial");
        ASSERT_EQ(r.folder.fills.size(), 2u);
        EXPECT_EQ(r.folder.fills[1].reason, core::FillReason::partialTarget);
        EXPECT_EQ(r.folder.fills[1].qty.steps, 50);
        EXPECT_EQ(r.folder.fills[1].price.micros, px(11));
        EXPECT_EQ(r.folder.fills[1].moment.day.iso(), day(1));
        EXPECT_EQ(r.folder.daily.back().longValue.micros, px(50 * 11));
        // Half the shares remain, so the trade has no exit yet; its 50 shares are valued at the
        // last close of 11.
        EXPECT_TRUE(r.folder.trades[0].isOpen());
        const auto steps = r.folder.config.strategy->toJson()["scale_out"];
        ASSERT_EQ(steps.size(), 1u);
        // Shares and distances are stored in parts per million: 50% is 500000 and 10% is 100000.
        EXPECT_EQ(steps[0]["pct"], 500000);
        EXPECT_EQ(steps[0]["at"], 100000);
    }
    {
        SCOPED_TRACE("a scale-out on a condition, once");
        // Close 1 (11) meets the condition and half is sold at open 2 (10.5). Later closes meet it
        // again, so a step that could repeat would show as a third fill.
        auto r = runScript(store, strategy(base + "  scale out 1/2 when close > 10.5"), {}, "scaleout");
        ASSERT_EQ(r.folder.fills.size(), 2u);
        EXPECT_EQ(r.folder.fills[1].reason, core::FillReason::scaleOut);
        EXPECT_EQ(r.folder.fills[1].qty.steps, 50);
        EXPECT_EQ(r.folder.fills[1].price.micros, px(10.5));
        EXPECT_EQ(r.folder.daily.back().longs, 1);
    }
}
