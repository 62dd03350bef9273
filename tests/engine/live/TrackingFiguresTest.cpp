// The tracking figures of a live account: time-weighted returns, drawdown, Sharpe, and how the
// account's daily returns relate to the backtest's, worked out by hand.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/live/Replay.h"

using namespace qm::engine::live;
using qm::core::Day;
using qm::core::Money;

namespace {

FigureInput threeDays() {
    FigureInput in;
    in.startEquity = Money::dollars(1000);
    in.startDay = Day{2024, 1, 1};
    auto row = [](int d, int64_t equity) {
        qm::core::DailyRow r;
        r.day = Day{2024, 1, d};
        r.equity = Money::dollars(equity);
        return r;
    };
    // Up 10 %, then a deposit of 500 and a flat day, then down 10 %.
    in.daily = {row(2, 1100), row(3, 1600), row(4, 1440)};
    in.flows = {Money{}, Money::dollars(500), Money{}};
    in.closedTrades = 2;
    in.openTrades = 1;
    return in;
}

}  // namespace

TEST(TrackingFigures, ReturnsLeaveDepositsOut) {
    auto in = threeDays();
    auto r = timeWeightedReturns(in);
    ASSERT_EQ(r.size(), 3u);
    EXPECT_NEAR(r[0], 0.1, 1e-12);
    EXPECT_NEAR(r[1], 0.0, 1e-12);
    EXPECT_NEAR(r[2], -0.1, 1e-12);

    auto f = figuresOf(in);
    EXPECT_EQ(f.endEquity, Money::dollars(1440));
    ASSERT_TRUE(f.totalReturn);
    EXPECT_NEAR(*f.totalReturn, 1.1 * 0.9 - 1, 1e-12);  // not the 44 % the equity grew
    EXPECT_NEAR(f.maxDrawdown, 0.99 / 1.1 - 1, 1e-12);
    ASSERT_TRUE(f.cagr);
    EXPECT_NEAR(*f.cagr, std::pow(0.99, 365.25 / 3) - 1, 1e-12);
    ASSERT_TRUE(f.sharpe);
    EXPECT_NEAR(*f.sharpe, 0.0, 1e-12);  // the mean return is nil
    EXPECT_EQ(f.closedTrades, 2);
    EXPECT_EQ(f.openTrades, 1);
}

TEST(TrackingFigures, WithoutDaysOnlyTheEquityAndTheCountsAreKnown) {
    FigureInput in;
    in.startEquity = Money::dollars(500);
    in.startDay = Day{2024, 1, 1};
    auto f = figuresOf(in);
    EXPECT_EQ(f.endEquity, Money::dollars(500));
    EXPECT_FALSE(f.totalReturn);
    EXPECT_FALSE(f.cagr);
    EXPECT_FALSE(f.sharpe);
    EXPECT_EQ(f.maxDrawdown, 0.0);
    // And the file form leaves the unknown figures out rather than writing NaN.
    auto j = f.toJson();
    EXPECT_FALSE(j.contains("total_return"));
    EXPECT_FALSE(j.contains("sharpe"));
}

TEST(TrackingFigures, RelationOfTwoReturnSeries) {
    auto rel = relationOf({0.1, 0.0, -0.1}, {0.05, 0.0, -0.05});
    ASSERT_TRUE(rel.correlation && rel.beta && rel.trackingError);
    EXPECT_NEAR(*rel.correlation, 1.0, 1e-12);
    EXPECT_NEAR(*rel.beta, 2.0, 1e-12);
    EXPECT_NEAR(*rel.trackingError, 0.05 * std::sqrt(252.0), 1e-12);

    // A backtest that did not move has no correlation or beta; one return has nothing.
    auto flat = relationOf({0.1, -0.1}, {0.0, 0.0});
    EXPECT_FALSE(flat.correlation);
    EXPECT_FALSE(flat.beta);
    ASSERT_TRUE(flat.trackingError);
    EXPECT_NEAR(*flat.trackingError, std::sqrt(0.02) * std::sqrt(252.0), 1e-12);
    auto one = relationOf({0.1}, {0.1});
    EXPECT_FALSE(one.correlation || one.beta || one.trackingError);
}
