// The verdicts on a search (both luck statistics) and on a walk-forward, by their worked tables.
#include <gtest/gtest.h>

#include <cmath>

#include "core/records/LuckVerdict.h"
#include "kit/Search/WalkForwardVerdict.h"
#include "tests/kit/Search/SearchTestSupport.h"

using namespace qm;
using kit::WalkForwardVerdict;
using core::LuckVerdict;

using searchtest::none;

namespace {

// A figure that is present but not a number, kept apart from none because the rules answer
// differently: a lone NaN dsr gives cantTell, where two absent figures give notEnough. Ordered
// comparisons with NaN are false, so it can't reach a threshold from either side.
const double notANumber = std::nan("");

}  // namespace

// A pbo of 0.5 or more, or a dsr below 0.5, is enough for probablyLuck whatever the other figure
// says. probablyNotLuck needs a dsr of at least 0.95 and a pbo that is absent or at most 0.2. A
// low pbo without a dsr stays at cantTell.
TEST(LuckVerdictRule, TableOfBothStatistics) {
    struct Case {
        std::optional<double> dsr, pbo;
        LuckVerdict expected;
    };
    // Rows sit on both sides of each limit, so turning a >= into a > shows up: dsr 0.949 against
    // 0.95, dsr 0.49 against 0.5, pbo 0.2 against 0.2000001.
    const std::vector<Case> cases = {
        {none, none, LuckVerdict::notEnough},
        {none, 0.1, LuckVerdict::cantTell},
        {none, 0.3, LuckVerdict::cantTell},
        {none, 0.5, LuckVerdict::probablyLuck},
        {0.3, none, LuckVerdict::probablyLuck},
        {0.3, 0.1, LuckVerdict::probablyLuck},
        {0.49, 0.3, LuckVerdict::probablyLuck},
        {0.5, none, LuckVerdict::cantTell},
        {0.7, 0.1, LuckVerdict::cantTell},
        {0.7, 0.6, LuckVerdict::probablyLuck},
        {0.97, none, LuckVerdict::probablyNotLuck},
        {0.95, 0.2, LuckVerdict::probablyNotLuck},
        {0.95, 0.2000001, LuckVerdict::cantTell},
        {0.99, 0.5, LuckVerdict::probablyLuck},
        {0.949, none, LuckVerdict::cantTell},
        {notANumber, none, LuckVerdict::cantTell},
        {notANumber, 0.7, LuckVerdict::probablyLuck},
        {0.99, notANumber, LuckVerdict::cantTell},
    };
    // An absent figure prints as -1, a value no row uses, so a failing row can be recognised in
    // the message.
    for (const auto& c : cases)
        EXPECT_EQ(core::luckVerdictOf(c.dsr, c.pbo), c.expected) << c.dsr.value_or(-1) << " " << c.pbo.value_or(-1);
}

// One record is changed step by step, so each expectation depends on the figures left by the steps
// before it.
TEST(LuckVerdictRule, ReadsTheLuckRecord) {
    core::Luck luck;
    EXPECT_EQ(core::luckVerdictOf(luck), LuckVerdict::notEnough);
    EXPECT_EQ(core::luckVerdictTitle(core::luckVerdictOf(luck)), "Not enough to tell");
    // The statistic is itself optional and has to be given a value before its dsr is written
    // through the arrow.
    luck.deflatedSharpe = core::DeflatedSharpe{};
    luck.deflatedSharpe->dsr = 0.97;
    EXPECT_EQ(core::luckVerdictOf(luck), LuckVerdict::probablyNotLuck);
    // The dsr of 0.97 is still set here; the pbo of 0.55 overrules it.
    luck.overfitting = core::BacktestOverfitting{};
    luck.overfitting->pbo = 0.55;
    EXPECT_EQ(core::luckVerdictOf(luck), LuckVerdict::probablyLuck);
    luck.deflatedSharpe.reset();
    luck.overfitting->pbo = 0.1;
    EXPECT_EQ(core::luckVerdictOf(luck), LuckVerdict::cantTell);
    EXPECT_EQ(core::luckVerdictTitle(LuckVerdict::cantTell), "Can\u2019t tell");
}

// Without a chance there is notEnough, even at an efficiency of 0.8. A chance below 0.5 or an
// efficiency of zero or less gives didNotHold; heldUp needs a chance of at least 0.95 together
// with an efficiency of at least 0.5. Unlike the luck rule, a high chance alone doesn't suffice:
// 0.97 with no efficiency is mixed.
TEST(WalkForwardVerdict, TableOfChanceAndEfficiency) {
    struct Case {
        std::optional<double> chance, efficiency;
        WalkForwardVerdict::Value expected;
    };
    const std::vector<Case> cases = {
        {none, 0.8, WalkForwardVerdict::notEnough},  {0.49, 0.9, WalkForwardVerdict::didNotHold},
        {0.97, 0, WalkForwardVerdict::didNotHold},   {0.97, -0.3, WalkForwardVerdict::didNotHold},
        {0.97, none, WalkForwardVerdict::mixed},     {0.97, 0.49, WalkForwardVerdict::mixed},
        {0.95, 0.5, WalkForwardVerdict::heldUp},     {0.949, 0.9, WalkForwardVerdict::mixed},
        {0.5, none, WalkForwardVerdict::mixed},      {0.5, 0.01, WalkForwardVerdict::mixed},
        {0.3, none, WalkForwardVerdict::didNotHold}, {notANumber, 0.9, WalkForwardVerdict::mixed},
        {0.99, notANumber, WalkForwardVerdict::mixed},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WalkForwardVerdict(c.chance, c.efficiency).value(), c.expected) << c.chance.value_or(-1) << " " << c.efficiency.value_or(-1);
}

TEST(WalkForwardVerdict, TitlesAndTheLuckRecord) {
    EXPECT_EQ(WalkForwardVerdict(WalkForwardVerdict::heldUp).title(), "Held up out of sample");
    EXPECT_EQ(WalkForwardVerdict(WalkForwardVerdict::didNotHold).title(), "Didn\u2019t hold up");
    EXPECT_EQ(WalkForwardVerdict(WalkForwardVerdict::mixed).title(), "Mixed out of sample");
    EXPECT_EQ(WalkForwardVerdict(WalkForwardVerdict::notEnough).title(), "Not enough to tell");

    // The record's dsr serves as the chance, so efficiency alone leaves the verdict at notEnough
    // until the dsr of 0.96 is added.
    core::WalkForwardLuck luck;
    luck.efficiency = 0.8;
    EXPECT_EQ(WalkForwardVerdict(luck).value(), WalkForwardVerdict::notEnough);
    luck.deflatedSharpe = core::DeflatedSharpe{};
    luck.deflatedSharpe->dsr = 0.96;
    EXPECT_EQ(WalkForwardVerdict(luck).value(), WalkForwardVerdict::heldUp);
}
