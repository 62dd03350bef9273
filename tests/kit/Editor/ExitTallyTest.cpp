// Exit tallies, returns on entry and the line value histograms.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "EditorPrint.h"
#include "kit/Editor/ExitTally.h"
#include "kit/Trades/TradeItem.h"

using namespace qm;
using namespace qm::kit;
using core::FillReason;

namespace {

// A trade of `shares` at $100 that made `pnlDollars`.
core::TradeRow trade(std::optional<FillReason> reason, int64_t pnlDollars, int64_t shares = 10, bool foreign = false) {
    // With the price fixed at $100, the default 10 shares are worth $1,000 on entry, so each $10
    // of profit is a return of 0.01.
    core::TradeRow t;
    t.exitReason = reason;
    t.pnl = core::Money::dollars(pnlDollars);
    t.entryPrice = core::Money::dollars(100);
    t.qty = core::Quantity{shares, 0};
    t.foreign = foreign;
    return t;
}

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

}  // namespace

TEST(TradeReturn, PnlOverEntryValue) {
    EXPECT_DOUBLE_EQ(*returnOnEntry(trade(FillReason::stop, 50)), 0.05);
    EXPECT_DOUBLE_EQ(*returnOnEntry(trade(FillReason::stop, -50, -10)), -0.05) << "a short's value is its size";
    core::TradeRow future = trade(FillReason::stop, 50, 1);
    // The point value multiplies the entry value: 1 x $100 x 50 is $5,000, and $50 on that is
    // 0.01.
    future.pointValue = 50;
    EXPECT_DOUBLE_EQ(*returnOnEntry(future), 0.01);
    // Zero shares leave nothing to divide by, and a foreign trade has no return even with a price
    // and a size, so both give nullopt rather than 0.
    EXPECT_FALSE(returnOnEntry(trade(FillReason::stop, 50, 0)));
    EXPECT_FALSE(returnOnEntry(trade(FillReason::stop, 50, 10, true)));
}

TEST(ExitTally, CountsTradesForItsReasons) {
    // Four trades left by a stop. The one of zero shares and the foreign one have no return, so
    // they add to the count but not to `returns`, and the average is (0.01 - 0.03) / 2 = -0.01.
    const std::vector<core::TradeRow> trades = {trade(FillReason::stop, 10), trade(FillReason::target, 30),
                                                trade(FillReason::stop, -30), trade(std::nullopt, 99),
                                                trade(FillReason::stop, 5, 0), trade(FillReason::stop, 5, 10, true)};
    ExitTally stops({FillReason::stop}, trades);
    EXPECT_EQ(stops.count, 4);
    EXPECT_EQ(stops.returns, (std::vector<double>{0.01, -0.03}));
    ASSERT_TRUE(stops.averageReturn);
    EXPECT_DOUBLE_EQ(*stops.averageReturn, -0.01);
    ExitTally both({FillReason::target, FillReason::stop}, trades);
    EXPECT_EQ(both.count, 5);
    // The reasons keep the order they were given in, here target before stop.
    EXPECT_EQ(both.reasons, (std::vector<FillReason>{FillReason::target, FillReason::stop}));
    ExitTally none({FillReason::timeExit}, trades);
    EXPECT_EQ(none.count, 0);
    EXPECT_FALSE(none.averageReturn);
    // A count above zero doesn't promise an average: it needs at least one trade with a return.
    ExitTally foreignOnly({FillReason::stop}, {trade(FillReason::stop, 5, 10, true)});
    EXPECT_EQ(foreignOnly.count, 1);
    EXPECT_FALSE(foreignOnly.averageReturn);
}

TEST(ExitTally, AllByCountThenCode) {
    const std::vector<core::TradeRow> trades = {trade(FillReason::target, 1), trade(FillReason::stop, 1),
                                                trade(FillReason::exitSignal, 1), trade(FillReason::timeExit, 1),
                                                trade(FillReason::timeExit, 1), trade(std::nullopt, 1)};
    std::vector<FillReason> order;
    // Two time exits put that reason first. The other three tie at one each and follow the order
    // of their codes, which keeps the list stable whatever order the trades come in. The trade
    // without a reason gets no tally.
    for (const ExitTally& t : ExitTally::all(trades)) order.push_back(t.reasons.at(0));
    EXPECT_EQ(order, (std::vector<FillReason>{FillReason::timeExit, FillReason::exitSignal, FillReason::stop,
                                              FillReason::target}));
    EXPECT_TRUE(ExitTally::all({trade(std::nullopt, 1)}).empty());
}

TEST(Histogram, Bins) {
    // Bins are 0.5 wide and a value on an inner edge goes to the upper bin, so -0.5 falls in the
    // second. Finite values outside the range go to the end bins: -1 and -7 make 2, and 0.99, 1, 5
    // and 1e300 make 4. NaN and the infinities are left out.
    EXPECT_EQ(Histogram::bins({-1, -0.5, 0, 0.99, 1, 5, 1e300, -7, kNaN, kInf, -kInf}, {-1, 1}, 4),
              (std::vector<int64_t>{2, 1, 1, 4}));
    // A range of no width can't be divided, so finite values go to the middle bin, count / 2
    // rounded down: 2 for five bins, 2 for four, 0 for one.
    EXPECT_EQ(Histogram::bins({3, -2, kNaN}, {1, 1}, 5), (std::vector<int64_t>{0, 0, 2, 0, 0}));
    EXPECT_EQ(Histogram::bins({3}, {1, 1}, 4), (std::vector<int64_t>{0, 0, 1, 0}));
    EXPECT_EQ(Histogram::bins({3}, {1, 1}, 1), (std::vector<int64_t>{1}));
    EXPECT_TRUE(Histogram::bins({1, 2}, {0, 1}, 0).empty());
}

TEST(Histogram, SymmetricRange) {
    // Magnitudes run from 1 to n with odd values positive and even ones negative, so a range taken
    // from one sign alone would come out different.
    auto upTo = [](int n) {
        std::vector<double> v;
        for (int i = 1; i <= n; ++i) v.push_back(i % 2 ? i : -i);
        return v;
    };
    using R = std::pair<double, double>;
    EXPECT_EQ(Histogram::symmetric({}, 0.01), (R{-0.01, 0.01}));
    // Non-finite values are ignored, which leaves the same result as an empty list: the minimum
    // half-width.
    EXPECT_EQ(Histogram::symmetric({kNaN, kInf}, 0.01), (R{-0.01, 0.01}));
    EXPECT_EQ(Histogram::symmetric({0.001, -0.002}, 0.01), (R{-0.01, 0.01}));
    EXPECT_EQ(Histogram::symmetric(upTo(20), 0.01), (R{-20, 20}));
    // In a larger set the few greatest magnitudes don't stretch the range: of 100 values, 97 to
    // 100 fall outside it. With 20 values the greatest still counts.
    EXPECT_EQ(Histogram::symmetric(upTo(100), 0.01), (R{-96, 96}));
    EXPECT_EQ(Histogram::symmetric({-3}, 0.01), (R{-3, 3}));
}
