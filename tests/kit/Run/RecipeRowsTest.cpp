// The recipe's account text and its rebalancing and scaling lines.
#include <gtest/gtest.h>

#include "kit/Run/RecipeRows.h"

using namespace qm;
using namespace qm::kit;
using Row = RecipeRows::DepthRow;

namespace {

// Turns recipe data into the short texts a reader sees. `account` writes the account kind with its
// two margins, and `depthRows` turns each strategy's rules into title and text pairs, in the order
// rebalance, band, keep, adds, scale-out. Rules that are not set give no row, and numbers are
// added to titles when there is more than one strategy or scale-out step.
RunRecipe::Account regTAccount(std::optional<int64_t> initial, std::optional<int64_t> maint) {
    RunRecipe::Account a;
    a.kind = AccountKind::regT;
    if (initial) a.initialMargin = core::Ppm{*initial};
    if (maint) a.maintenanceMargin = core::Ppm{*maint};
    return a;
}

TEST(RecipeRows, AccountWritesExactMarginPercents) {
    EXPECT_EQ(RecipeRows::account(RunRecipe::Account()), "Cash");
    EXPECT_EQ(RecipeRows::account(regTAccount(500000, 250000)), "Reg T \u00b7 50% / 25%");
    // One part per million is 0.0001%, so even the smallest margin is written without rounding.
    EXPECT_EQ(RecipeRows::account(regTAccount(125000, 1)), "Reg T \u00b7 12.5% / 0.0001%");
    // A margin account whose margins are not both known reads as cash.
    EXPECT_EQ(RecipeRows::account(regTAccount(500000, std::nullopt)), "Cash");
}

TEST(RecipeRows, OneStrategyHasNoNumbersAndEveryRuleInOrder) {
    StrategyDepth s;
    // 50,000 parts per million is the 5% band; the 10 is the rank to stay within.
    s.rebalance = StrategyDepth::Rebalance{core::RebalancePeriod::days(21), core::Ppm{50000}, 10};
    s.maxAdds = 1;
    // A step without a gain target sells on its signal.
    s.scaleOut = {{core::Ppm{500000}, std::nullopt}};
    EXPECT_EQ(RecipeRows::depthRows({s}), (std::vector<Row>{{"Rebalance", "Every 21 days"},
                                                            {"Band", "5%"},
                                                            {"Keep", "While in the top 10"},
                                                            {"Adds", "Once a trade"},
                                                            {"Scale-out", "50% on its signal"}}));
}

TEST(RecipeRows, SeveralStrategiesAreNumberedAndStepsCounted) {
    StrategyDepth plain;  // nothing beyond entering and exiting
    StrategyDepth second;
    // Without a band or rank, the rebalance gives a single row.
    second.rebalance = StrategyDepth::Rebalance{core::RebalancePeriod::month(), std::nullopt, std::nullopt};
    second.maxAdds = 3;
    second.scaleOut = {{core::Ppm{250000}, core::Ppm{100000}}, {core::Ppm{250000}, std::nullopt}};
    // The plain strategy adds no rows but still counts, so the other keeps number 2.
    EXPECT_EQ(RecipeRows::depthRows({plain, second}), (std::vector<Row>{{"2. Rebalance", "Monthly"},
                                                                         {"2. Adds", "Up to 3 a trade"},
                                                                         {"2. Scale-out 1", "25% at +10%"},
                                                                         {"2. Scale-out 2", "25% on its signal"}}));
    EXPECT_TRUE(RecipeRows::depthRows({}).empty());
}

}  // namespace
