/*
 * Checks how many days of embargo a set of scripts needs and how counts of tries are put into a
 * sentence. Script checks go in under their names, with the bars per session for intraday data;
 * EmbargoNeed works out a need for each, returns the largest and names its script. The cases fix
 * the arithmetic, its behaviour at the top of the integer range, and the choice among equal needs.
 * The sentence tests stand apart and share no state with them.
 */
#include <gtest/gtest.h>

#include <limits>

#include "kit/Model/EmbargoNeed.h"
#include "kit/Model/TriesWords.h"

using namespace qm;
using namespace qm::kit;

namespace {

core::ScriptCheck check(std::optional<int64_t> lookback, std::optional<int64_t> maxBars = std::nullopt,
                        std::optional<int64_t> rebalanceDays = std::nullopt,
                        std::optional<int64_t> lookbackBars = std::nullopt,
                        std::optional<int64_t> lookbackDays = std::nullopt) {
    core::ScriptCheck c;
    c.lookback = lookback;
    c.maxBars = maxBars;
    if (rebalanceDays) c.rebalance = core::ScriptCheck::RebalanceInfo{"quarter", *rebalanceDays};
    c.lookbackBars = lookbackBars;
    c.lookbackDays = lookbackDays;
    return c;
}

// Dereferences the result unchecked, so the check passed in must have a look-back; without one
// there is no need to read.
int64_t daysOf(const core::ScriptCheck& c, std::optional<int64_t> sessionBars = std::nullopt) {
    return EmbargoNeed::of({{"s", c}}, sessionBars)->days();
}

}  // namespace

TEST(EmbargoNeed, DaysForDailyAndIntradayData) {
    EXPECT_EQ(daysOf(check(200, 10)), 210);
    // With neither a bar limit nor a rebalance period, a holding of 20 days is assumed: 50 + 20.
    EXPECT_EQ(daysOf(check(50)), 70);
    EXPECT_EQ(daysOf(check(252, std::nullopt, 63)), 315);
    EXPECT_EQ(daysOf(check(10, 5)), 15);
    // Intraday bars are added up, rounded up to sessions, and one day is added: 100 + 10 = 110
    // bars, 2 sessions of 78, so 3 days.
    EXPECT_EQ(daysOf(check(100, 10, std::nullopt, 100), 78), 3);
    // The rebalance period is already in days and isn't divided: 390 bars are 5 sessions, and 5 +
    // 63 + 1 = 69.
    EXPECT_EQ(daysOf(check(390, std::nullopt, 63, 390), 78), 69);
    // Look-back days are added on top of the sessions: 4 + 2 + 1 = 7.
    EXPECT_EQ(daysOf(check(146, 10, std::nullopt, 146, 4), 78), 7);  // 156 bars are 2 sessions, no rounding up
    EXPECT_EQ(daysOf(check(100, 10), 78), 3);                         // lookback used as bars, no lookback days
    // A rebalance period counts only when it is longer than the assumed 20 days, so 20 leaves the
    // assumption in place and 21 replaces it.
    auto twenty = EmbargoNeed::of({{"s", check(5, std::nullopt, 20)}}, std::nullopt);
    EXPECT_EQ(twenty->holding, 20);
    EXPECT_FALSE(twenty->rebalancePeriod);
    EXPECT_TRUE(twenty->holdingAssumed);
    auto longer = EmbargoNeed::of({{"s", check(5, std::nullopt, 21)}}, std::nullopt);
    EXPECT_EQ(longer->holding, 21);
    EXPECT_TRUE(longer->rebalancePeriod);
}

// Look-backs far beyond any data, as a script may name them: the need holds at the largest
// count, never wraps round to a negative one, and still wins against every ordinary need.
TEST(EmbargoNeed, HugeLookBacksHoldAtTheLargestCount) {
    constexpr int64_t most = std::numeric_limits<int64_t>::max();
    // This lies 807 below the largest value, so adding 20 still fits, while adding 1000 would
    // overflow and has to stop at the maximum.
    const int64_t huge = 9223372036854775000;
    EXPECT_EQ(daysOf(check(huge)), huge + 20);
    EXPECT_EQ(daysOf(check(huge, 1000)), most);
    EXPECT_EQ(daysOf(check(huge, most)), most);
    EXPECT_EQ(daysOf(check(most, std::nullopt, 63)), most);
    EXPECT_EQ(daysOf(check(huge, 10, std::nullopt, huge), 78), huge / 78 + 2);
    EXPECT_EQ(daysOf(check(most, most, std::nullopt, most, most), 78), most);
    EXPECT_EQ(daysOf(check(10, std::nullopt, most, 10, 0), 1), most);
    EXPECT_EQ(daysOf(check(-5, 10)), 10);  // a negative count counts as none
    auto need = EmbargoNeed::of({{"small", check(30, 10)}, {"huge", check(huge, 1000)}}, std::nullopt);
    EXPECT_EQ(need->script, "huge");
}

TEST(EmbargoNeed, PicksTheLargestNeedAndTheFirstNameAmongEquals) {
    EXPECT_FALSE(EmbargoNeed::of({}, std::nullopt));
    // A script without a look-back yields no need, even with a bar limit.
    EXPECT_FALSE(EmbargoNeed::of({{"a", check(std::nullopt, 5)}}, std::nullopt));
    auto need = EmbargoNeed::of({{"zeta", check(30, 10)}, {"big", check(300)}, {"alpha", check(35, 5)}}, std::nullopt);
    EXPECT_EQ(need->script, "big");
    // All three need 40 days, so the alphabetically first name wins, although alpha is listed
    // last.
    need = EmbargoNeed::of({{"zeta", check(30, 10)}, {"beta", check(35, 5)}, {"alpha", check(20, 20)}}, std::nullopt);
    EXPECT_EQ(need->script, "alpha");
    EXPECT_EQ(need->days(), 40);
}

TEST(TriesWords, KindsInOneSentence) {
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    EXPECT_EQ(triesByKindWords({3, 1, 12, 0}, english), "3 runs, 1 preview and 12 search trials");
    EXPECT_EQ(triesByKindWords({0, 0, 0, 1}, english), "1 walk-forward");
    EXPECT_EQ(triesByKindWords({1, 1, 0, 0}, english), "1 run and 1 preview");
    // Zero and negative counts are left out, so -2 search trials neither appear nor lower the
    // other numbers.
    EXPECT_EQ(triesByKindWords({1000, 0, -2, 0}, english), "1,000 runs");
    EXPECT_EQ(triesByKindWords({0, 0, 0, 0}, english), "");
}
