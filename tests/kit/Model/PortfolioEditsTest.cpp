/*
 * Checks the rules by which a portfolio is edited: how typed text becomes a stored number, how the
 * stored number is shown again, how strategies are added, moved and swapped, and which sentences
 * describe the result. Weights and bands are whole parts per million, so 1'000'000 is 100% and one
 * percent is 10'000. The functions under test need no object: they take the spec or value to work
 * on, and either return a new value or change the spec passed in. Text that can't be used comes
 * back as an empty optional, so a caller can keep the old value.
 */
#include <gtest/gtest.h>

#include "kit/Model/PortfolioEdits.h"
#include "support/TestLocales.h"

using namespace qm;
using namespace qm::kit;
using E = PortfolioEdits;
using Rebalance = core::PortfolioSpec::Rebalance;

namespace {

using qmtest::english;
using qmtest::french;

// Scripts are named by position from 1, so `weighted({1, 2})` holds "s1.qlm" and "s2.qlm", each
// without parameter overrides. The moving test relies on these names.
core::PortfolioSpec weighted(std::vector<int64_t> weights) {
    core::PortfolioSpec p;
    for (size_t i = 0; i < weights.size(); ++i)
        p.strategies.push_back({"s" + std::to_string(i + 1) + ".qlm", {}, weights[i], std::nullopt});
    return p;
}

}  // namespace

TEST(PortfolioEditsTest, WeightEntriesBecomePartsPerMillionOrAreRefused) {
    struct Case {
        const char* typed;
        const QLocale* locale;
        std::optional<int64_t> stored;
    };
    // The typed percent is multiplied by 10'000: 12.345 gives 123'450. Negative entries become 0,
    // but entries above 100 are kept, as 250 shows. 0.00005 is half a part per million and rounds
    // up to 1. 1e20 would be 1e24 parts, far beyond 64 bits.
    const std::vector<Case> cases = {
        {"12.345", &english, 123'450},
        {"-5", &english, 0},
        {"250", &english, 2'500'000},
        {"12,5", &french, 125'000},
        {"12.5", &french, 125'000},  // the plain form is read in any locale
        {"40 %", &english, 400'000},
        {"0.00005", &english, 1},      // half away from zero
        {"abc", &english, std::nullopt},
        {"", &english, std::nullopt},
        {"1e20", &english, std::nullopt},  // past the 64-bit range: refused, not wrapped
        {"1e400", &english, std::nullopt},
        {"inf", &english, std::nullopt},
        {"nan", &english, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(E::weight(c.typed, *c.locale), c.stored) << c.typed;
}

TEST(PortfolioEditsTest, TheStepperMovesFivePointsAndNeverBelowZero) {
    // One step is 50'000. Here 30'000 - 50'000 would be -20'000, so the result stops at 0.
    EXPECT_EQ(E::steppedWeight(30'000, false), 0);
    // There is no upper stop at 100%: a total that is too high is reported elsewhere, not
    // prevented here.
    EXPECT_EQ(E::steppedWeight(980'000, true), 1'030'000);
    // Near the top of the range the step saturates instead of overflowing.
    EXPECT_EQ(E::steppedWeight(INT64_MAX - 10, true), INT64_MAX);
    // 123'450 is 12.345%, and the field shows two decimals at most.
    EXPECT_EQ(E::fieldText(123'450, english), "12.35");
    EXPECT_EQ(E::fieldText(125'000, french), "12,5");
    // No group separator, unlike the sentences, so that the text stays easy to read back.
    EXPECT_EQ(E::fieldText(25'000'000, english), "2500");
    // What the field shows reads back as the same weight in its own locale.
    EXPECT_EQ(E::weight(E::fieldText(25'005'000, french), french), 25'005'000);
}

TEST(PortfolioEditsTest, ThePickerKeepsBandAndSellAndDaysStartAt21) {
    const Rebalance weekly{core::RebalancePeriod::week(), 50'000, true};
    // Picking another period replaces only the period; the band and the sell flag come from the
    // previous setting.
    auto q = E::rebalance(E::Choice::quarter, weekly);
    ASSERT_TRUE(q);
    EXPECT_EQ(q->every, core::RebalancePeriod::quarter());
    EXPECT_EQ(q->band, 50'000);
    EXPECT_TRUE(q->sell);
    // With no earlier setting the band starts at 0 and selling is off.
    auto monthly = E::rebalance(E::Choice::month, std::nullopt);
    ASSERT_TRUE(monthly);
    EXPECT_EQ(*monthly, (Rebalance{core::RebalancePeriod::month(), 0, false}));
    EXPECT_FALSE(E::rebalance(E::Choice::never, weekly));
    const Rebalance five{core::RebalancePeriod::days(5), 0, false};
    // Already on days, so the count of 5 stays.
    EXPECT_EQ(E::rebalance(E::Choice::days, five)->every.count, 5);
    // Going through "week" loses the 5, and coming back to days starts at 21.
    EXPECT_EQ(E::rebalance(E::Choice::days, E::rebalance(E::Choice::week, five))->every.count, 21);
    EXPECT_EQ(E::choice(five), E::Choice::days);
    EXPECT_EQ(E::choice(std::nullopt), E::Choice::never);

    // A number below 1 is raised to 1, while text that is no number is refused.
    EXPECT_EQ(E::withDays(five, "0", english)->every.count, 1);
    EXPECT_EQ(E::withDays(five, "-3", english)->every.count, 1);
    EXPECT_FALSE(E::withDays(five, "x", english));
    // The band is held between 0 and 100%: 150 gives 1'000'000 and -2 gives 0. A number too large
    // to convert, such as 1e30 below, is refused, not cut to 100%.
    EXPECT_EQ(E::withBand(five, "150", english)->band, 1'000'000);
    EXPECT_EQ(E::withBand(five, "-2", english)->band, 0);
    EXPECT_EQ(E::withBand(five, "2,5", french)->band, 25'000);
    EXPECT_FALSE(E::withBand(five, "1e30", english));
}

TEST(PortfolioEditsTest, AddedStrategiesTakeWhatIsLeftElseTenPercent) {
    // 1'000'000 - 600'000 leaves 400'000 for the new strategy. When nothing is left, or the total
    // is already over, it gets 100'000 instead.
    EXPECT_EQ(E::added(weighted({300'000, 300'000}), "a.qlm").weight, 400'000);
    EXPECT_EQ(E::added(weighted({500'000, 500'000}), "a.qlm").weight, 100'000);
    EXPECT_EQ(E::added(weighted({900'000, 500'000}), "a.qlm").weight, 100'000);
    // The plain sum of these two would overflow a signed 64-bit integer.
    EXPECT_EQ(E::added(weighted({INT64_MAX, INT64_MAX}), "a.qlm").weight, 100'000);
    const auto s = E::added(weighted({}), "../strategies/trend.qlm");
    EXPECT_EQ(s.script, "../strategies/trend.qlm");
    EXPECT_EQ(s.weight, 1'000'000);
    EXPECT_TRUE(s.params.empty());
    EXPECT_FALSE(s.name);
}

TEST(PortfolioEditsTest, MovingAndChoosingScripts) {
    auto spec = weighted({1, 2, 3});
    spec.strategies[0].params["fast"] = 12;
    // The last argument is an offset. The whole strategy moves, overrides included, so the weights
    // now read 2, 1, 3; an offset of 1 from index 2 would land on 3, past the end.
    E::move(spec, 0, 1);
    EXPECT_EQ(spec.strategies[0].weight, 2);
    EXPECT_EQ(spec.strategies[1].params.at("fast"), 12);
    E::move(spec, 2, 1);  // outside: nothing
    EXPECT_EQ(spec.strategies[2].weight, 3);
    // After the move, index 1 holds "s1.qlm".
    E::choose(spec, 1, "s1.qlm");  // the same script keeps its overrides
    EXPECT_EQ(spec.strategies[1].params.size(), 1u);
    // Overrides belong to the old script's parameters and are cleared, but the weight of the place
    // in line is kept.
    E::choose(spec, 1, "other.qlm");
    EXPECT_TRUE(spec.strategies[1].params.empty());
    EXPECT_EQ(spec.strategies[1].weight, 1);

    std::vector<ScriptFile> scripts = {{"a.qlm", {}}, {"b.qlm", {}}, {"c.qlm", {}}};
    EXPECT_EQ(E::fresh({}).strategies.size(), 0u);
    EXPECT_EQ(E::fresh({scripts[0]}).strategies.size(), 1u);
    // A new portfolio takes the first two scripts at most, so "c.qlm" is left out, and each of the
    // two gets half.
    const auto fresh = E::fresh(scripts);
    ASSERT_EQ(fresh.strategies.size(), 2u);
    EXPECT_EQ(fresh.strategies[1].script, "b.qlm");
    EXPECT_EQ(fresh.strategies[1].weight, 500'000);
    EXPECT_EQ(fresh.mode, core::PortfolioMode::shared);
    EXPECT_FALSE(fresh.rebalance);
}

TEST(PortfolioEditsTest, SentencesOfTheHeaderTotalAndModes) {
    EXPECT_EQ(E::summary(weighted({400'000, 300'000, 200'000}), english), "3 strategies \u00b7 90% invested");
    EXPECT_EQ(E::summary(weighted({}), english), "0 strategies \u00b7 0% invested");
    // rfind with position 0 matches only at the very start, so this tests the singular without
    // fixing the rest.
    EXPECT_EQ(E::summary(weighted({1'000'000}), english).rfind("1 strategy ", 0), 0u);
    EXPECT_EQ(E::totalText(1'000'000, english), "100% in all");
    EXPECT_EQ(E::totalText(1'000'100, english), "100.01% in all");
    EXPECT_EQ(E::totalText(1'200'000, english), "120% in all");
    // Below 100% the sentence turns to the remainder: 1'000'000 - 750'000 is 25%.
    EXPECT_EQ(E::totalText(750'000, english), "25% left in cash");
    EXPECT_EQ(E::totalText(0, english), "100% left in cash");

    auto spec = weighted({1, 2});
    EXPECT_NE(E::modeLine(spec).find("first in line is funded first"), std::string::npos);
    spec.mode = core::PortfolioMode::sleeves;
    EXPECT_NE(E::modeLine(spec).find("any cash left over stays idle."), std::string::npos);
    // Same mode as before; adding a rebalance alone changes what the line says about spare cash.
    spec.rebalance = Rebalance{core::RebalancePeriod::month(), 0, false};
    EXPECT_NE(E::modeLine(spec).find("spare cash moves between them"), std::string::npos);
    EXPECT_NE(E::rebalanceExplanation(std::nullopt).find("keeps what it makes"), std::string::npos);
    EXPECT_NE(E::rebalanceExplanation(spec.rebalance).find("nothing is sold"), std::string::npos);
    spec.rebalance->sell = true;
    EXPECT_NE(E::rebalanceExplanation(spec.rebalance).find("sells part of each of its longs"), std::string::npos);
}

TEST(PortfolioEditsTest, TheParamsSummaryListsEveryDeclaredValue) {
    core::ParamInfo fast;
    fast.name = "fast";
    fast.defaultValue = 10;
    fast.lo = 2;
    fast.hi = 50;
    fast.step = 1;
    // A copy, so `slow` shares the lower bound and the step of `fast`.
    core::ParamInfo slow = fast;
    slow.name = "slow";
    slow.defaultValue = 30;
    slow.hi = 100;
    // The declared parameters set the list and its order: "gone" isn't declared and is skipped,
    // and "slow" has no override, so its default of 30 is shown. Below, 80 is above the upper
    // bound of 50.
    EXPECT_EQ(E::paramsSummary({fast, slow}, {{"fast", 12}, {"gone", 3}}, english), "fast 12 \u00b7 slow 30");
    // A refused override shows the default.
    EXPECT_EQ(E::paramsSummary({fast, slow}, {{"fast", 80}}, english), "fast 10 \u00b7 slow 30");
}
