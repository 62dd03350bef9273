// Search plans of scripts and portfolios: their axes, fixed values, counts and the sentence that
// blocks a search.
#include <gtest/gtest.h>

#include "kit/Search/SearchPlan.h"
#include "support/TestLocales.h"

using namespace qm;
using kit::SearchPlan;
using kit::SearchSetup;
using kit::ScriptSettings;
using kit::SpaceAxis;

namespace {

using qmtest::english;

// For a whole-number parameter, whole receives just the two bounds, cut to integers, and not the
// values between them. Left unset, the parameter takes fractions.
core::ParamInfo param(const std::string& name, double def, double lo, double hi, double step, bool whole = false) {
    core::ParamInfo p;
    p.name = name;
    p.defaultValue = def;
    p.lo = lo;
    p.hi = hi;
    p.step = step;
    if (whole) p.whole = std::vector<int64_t>{int64_t(lo), int64_t(hi)};
    return p;
}

// Puts the number in both samples and trials, so the setup carries the wanted count whichever of
// the two its kind reads.
SearchSetup setupOf(SearchSetup::Kind kind, int64_t samplesOrTrials) {
    SearchSetup s;
    s.kind = kind;
    s.samples = samplesOrTrials;
    s.trials = samplesOrTrials;
    return s;
}

// Axes missing from space keep the plan's defaults, so leaving the map out changes the search
// method alone.
ScriptSettings withSetup(SearchSetup setup, std::map<std::string, SpaceAxis> space = {}) {
    ScriptSettings s;
    s.search = setup;
    s.space = std::move(space);
    return s;
}

// Weights are in parts per million, so 500000 is half the portfolio. Nothing here makes them add
// up to a whole; a test that wants that must pass such numbers.
core::PortfolioSpec portfolioOf(std::vector<int64_t> weights) {
    core::PortfolioSpec spec;
    for (size_t i = 0; i < weights.size(); ++i) {
        core::PortfolioSpec::Strategy s;
        s.script = "s" + std::to_string(i) + ".qlm";
        s.weight = weights[i];
        spec.strategies.push_back(s);
    }
    return spec;
}

// Keys are the strategy's index from zero followed by ".weight". These ranges are in percent,
// unlike the portfolio's own weights. From 30 to 70 by 5 is 9 values, so two axes make 81
// combinations. The axes are switched on because weights are off by default.
std::map<std::string, SpaceAxis> weightsOn(size_t n) {
    std::map<std::string, SpaceAxis> space;
    for (size_t i = 0; i < n; ++i) space[std::to_string(i) + ".weight"] = SpaceAxis{{30, 70, 5}, true};
    return space;
}

// entry_level has 6 values, 5 to 30 by 5, and stop_pct has 7, 4 to 16 by 2. The 42 combinations
// counted in the tests below are 6 × 7.
const std::vector<core::ParamInfo> kRsi = {param("entry_level", 10, 5, 30, 5), param("stop_pct", 8, 4, 16, 2)};

}  // namespace

TEST(SearchPlan, AScriptsDefaultPlan) {
    const SearchPlan plan(kRsi, std::nullopt);
    EXPECT_FALSE(plan.isPortfolio);
    EXPECT_EQ(plan.setup, SearchSetup{});
    // The comparison above would hold whatever the defaults were, so the numbers themselves are
    // pinned here.
    EXPECT_EQ(plan.setup.seed, 1u);
    EXPECT_EQ(plan.setup.samples, 200);
    EXPECT_EQ(plan.setup.trials, 500);
    ASSERT_EQ(plan.axes.size(), 2u);
    EXPECT_TRUE(plan.axes[0].on);
    EXPECT_FALSE(plan.axes[0].isCustom());
    EXPECT_EQ(plan.space(), (std::map<std::string, core::SearchRange>{{"entry_level", {5, 30, 5}}, {"stop_pct", {4, 16, 2}}}));
    EXPECT_EQ(plan.gridSize(), 42);
    EXPECT_EQ(plan.trialCount(), 42);
    // Combinations are left out because of their weights, and a script has none, so the run count
    // equals the trial count.
    EXPECT_EQ(plan.leftOut(), 0);
    EXPECT_EQ(plan.runCount(), 42);
    EXPECT_FALSE(plan.adapts());
    EXPECT_EQ(plan.blocker(english), std::nullopt);
}

TEST(SearchPlan, FixedHoldsOnlyAcceptedSavedValuesOfAxesTurnedOff) {
    ScriptSettings s;
    // "other" matches no declared parameter and is dropped. days is a whole-number parameter, and
    // its saved value is near enough to 3 to be accepted as 3.
    s.params = {{"entry_level", 15}, {"stop_pct", 99}, {"days", 3.0000000001}, {"other", 1}};
    s.space["entry_level"] = SpaceAxis{{5, 30, 5}, false};
    s.space["stop_pct"] = SpaceAxis{{4, 16, 2}, false};
    s.space["days"] = SpaceAxis{{1, 5, 1}, false};
    auto params = kRsi;
    params.push_back(param("days", 2, 1, 5, 1, true));
    const SearchPlan plan(params, s);
    // stop_pct's saved value is outside its range; days is taken as the whole number.
    EXPECT_EQ(plan.fixed, (std::map<std::string, double>{{"entry_level", 15}, {"days", 3}}));
    EXPECT_EQ(plan.blocker(english), "Choose at least one parameter to vary.");

    // An axis that is switched on is searched, so its saved value of 15 no longer counts as fixed.
    s.space["entry_level"].on = true;
    EXPECT_EQ(SearchPlan(params, s).fixed, (std::map<std::string, double>{{"days", 3}}));
}

// blocker gives a sentence when the search can't start and nothing when it can. The plans below
// run into its checks one after another.
TEST(SearchPlan, ScriptBlockersInOrder) {
    EXPECT_EQ(SearchPlan({}, std::nullopt).blocker(english), "This script has no parameters to search.");

    // A saved range the script no longer allows stays, and names its axis.
    ScriptSettings outside;
    outside.space["stop_pct"] = SpaceAxis{{2, 20, 2}, true};
    const SearchPlan stale(kRsi, outside);
    EXPECT_EQ(stale.axes[1].range, (core::SearchRange{2, 20, 2}));
    EXPECT_TRUE(stale.axes[1].isCustom());
    // A range with a problem yields no values to count, so the sizes are empty rather than 0. A
    // caller has to allow for that before using them.
    EXPECT_EQ(stale.gridSize(), std::nullopt);
    EXPECT_EQ(stale.trialCount(), std::nullopt);
    EXPECT_EQ(stale.blocker(english), "stop_pct: The script allows 4\u201316.");
    // Off, the same problem blocks nothing.
    outside.space["stop_pct"].on = false;
    EXPECT_EQ(SearchPlan(kRsi, outside).blocker(english), std::nullopt);

    // From 0 to 100 by 1 is 101 values, and 101 × 101 = 10,201 is just over the limit.
    const std::vector<core::ParamInfo> wide = {param("a", 0, 0, 100, 1), param("b", 0, 0, 100, 1)};
    const SearchPlan grid(wide, std::nullopt);
    EXPECT_EQ(grid.trialCount(), 10201);
    EXPECT_EQ(grid.blocker(english),
              "10,201 trials is over the limit of 10,000. Narrow the ranges, or use a random sample or a genetic or CMA-ES search.");
    // The same ranges pass with a random sample, because its trials are capped at the 200 asked
    // for, whatever the size of the grid.
    const SearchPlan random(wide, withSetup(setupOf(SearchSetup::Kind::random, 200)));
    EXPECT_EQ(random.trialCount(), 200);
    EXPECT_EQ(random.leftOut(), 0);
    EXPECT_EQ(random.runCount(), 200);
    EXPECT_EQ(random.blocker(english), std::nullopt);

    const std::vector<core::ParamInfo> huge = {param("a", 0, 0, 1e6, 1), param("b", 0, 0, 1e6, 1), param("c", 0, 0, 1e6, 1), param("d", 0, 0, 1e6, 1)};
    ScriptSettings hugeRanges;
    // One axis of 100,000 values is still allowed, so no single range is at fault. Four of them
    // multiply to 10^20, past the 64-bit maximum of about 9.22 × 10^18, so there is no count to
    // print and a different sentence is needed.
    for (const char* n : {"a", "b", "c", "d"}) hugeRanges.space[n] = SpaceAxis{{0, 99999, 1}, true};
    EXPECT_EQ(SearchPlan(huge, hugeRanges).blocker(english),
              "The grid is too large to count. Narrow the ranges, or use a random sample or a genetic or CMA-ES search.");

    // The grid has 3 × 3 = 9 combinations, fewer than the 20 trials asked for. All of them can be
    // run, so the search has nothing to adapt and the minimum of 30 doesn't apply.
    const std::vector<core::ParamInfo> small = {param("a", 0, 0, 2, 1), param("b", 0, 0, 2, 1)};
    const SearchPlan fewGenetic(small, withSetup(setupOf(SearchSetup::Kind::genetic, 20)));
    EXPECT_EQ(fewGenetic.trialCount(), 9);
    EXPECT_FALSE(fewGenetic.adapts());
    EXPECT_EQ(fewGenetic.blocker(english), std::nullopt);
    // Here 10 × 10 = 100 combinations exceed the 20 trials. The search does adapt, so the minimum
    // of 30 applies and blocks it.
    const std::vector<core::ParamInfo> tens = {param("a", 0, 0, 9, 1), param("b", 0, 0, 9, 1)};
    const SearchPlan genetic(tens, withSetup(setupOf(SearchSetup::Kind::genetic, 20)));
    EXPECT_EQ(genetic.trialCount(), 20);
    EXPECT_TRUE(genetic.adapts());
    EXPECT_EQ(genetic.blocker(english), "A genetic search needs at least 30 trials, unless every combination fits in fewer.");
    EXPECT_EQ(SearchPlan(tens, withSetup(setupOf(SearchSetup::Kind::cmaes, 20))).blocker(english),
              "A CMA-ES search needs at least 30 trials, unless every combination fits in fewer.");

    const SearchPlan noSamples({param("a", 0, 0, 9, 1)}, withSetup(setupOf(SearchSetup::Kind::random, 0)));
    // No samples is a known count of 0, not an unknown one, and it has a sentence of its own.
    EXPECT_EQ(noSamples.trialCount(), 0);
    EXPECT_EQ(noSamples.blocker(english), "A random search needs at least one trial.");
}

TEST(SearchPlan, WeightAxisDefaults) {
    // The expected ranges reach 20 points either side of the strategy's weight, fall on multiples
    // of 5 and stay within 5 to 100. 33.3% gives 13.3 to 53.3, so 15 to 55. 2% gives -18 to 22, so
    // 5 to 20. 100% would reach 120 and stops at 100.
    const std::vector<std::pair<int64_t, core::SearchRange>> cases = {
        {500000, {30, 70, 5}}, {333333, {15, 55, 5}}, {1000000, {80, 100, 5}}, {20000, {5, 20, 5}}, {125000, {5, 35, 5}},
    };
    for (const auto& [ppm, expected] : cases) {
        // The second strategy takes the remainder, so the portfolio adds up to 100%. Just the
        // first strategy's axis is compared with the case.
        const SearchPlan plan({{}, {}}, portfolioOf({ppm, 1000000 - ppm}), std::nullopt);
        ASSERT_EQ(plan.axes.size(), 2u);
        EXPECT_TRUE(plan.axes[0].isWeight);
        // Weights have to be switched on by the user, whereas parameter axes start switched on.
        EXPECT_FALSE(plan.axes[0].on);
        EXPECT_EQ(plan.axes[0].name(), "0.weight");
        EXPECT_EQ(plan.axes[0].range, expected) << ppm;
    }
}

TEST(SearchPlan, PortfolioAxesAndFixedValues) {
    core::PortfolioSpec spec = portfolioOf({600000, 400000});
    // An override in the portfolio itself wins over the value saved for the same axis, so 10 is
    // expected in fixed and not 45.
    spec.strategies[1].params = {{"fast", 10}};
    ScriptSettings saved;
    saved.params = {{"1.fast", 45}};  // gives way to the file's own override
    saved.space["1.fast"] = SpaceAxis{{5, 50, 5}, false};
    // Parameter axes come first, in the order of the strategies, and the weights follow. The
    // second strategy also declares a parameter called "weight", whose axis would have the same
    // name as that strategy's weight, so "1.weight" is expected just once.
    const SearchPlan plan({kRsi, {param("fast", 20, 5, 50, 5), param("weight", 1, 0, 5, 1)}}, spec, saved);
    std::vector<std::string> names;
    for (const auto& a : plan.axes) names.push_back(a.name());
    EXPECT_EQ(names, (std::vector<std::string>{"0.entry_level", "0.stop_pct", "1.fast", "0.weight", "1.weight"}));
    EXPECT_TRUE(plan.isPortfolio);
    EXPECT_EQ(plan.weights, (std::vector<int64_t>{600000, 400000}));
    EXPECT_EQ(plan.fixed, (std::map<std::string, double>{{"1.fast", 10}}));
    EXPECT_EQ(plan.axes[0].info.line, kRsi[0].line);
    // 1.fast is off and so are both weights, which leaves the first strategy's 6 × 7 values.
    EXPECT_EQ(plan.gridSize(), 42);
    EXPECT_EQ(plan.leftOut(), 0);

    // No parameters and every weight off.
    EXPECT_EQ(SearchPlan({{}, {}}, spec, std::nullopt).blocker(english),
              "No strategy of this portfolio has parameters to search. Turn on a weight to search the weights.");
    ScriptSettings allOff;
    // 5 to 30 lies outside what stop_pct declares, but the range of an axis that is off isn't
    // checked. The sentence is therefore the one about having nothing to vary.
    for (const char* n : {"0.entry_level", "0.stop_pct"}) allOff.space[n] = SpaceAxis{{5, 30, 5}, false};
    EXPECT_EQ(SearchPlan({kRsi, {}}, spec, allOff).blocker(english), "Choose at least one parameter or weight to vary.");
    ScriptSettings outside;
    outside.space["0.stop_pct"] = SpaceAxis{{0, 16, 2}, true};
    EXPECT_EQ(SearchPlan({kRsi, {}}, spec, outside).blocker(english), "0.stop_pct: The script allows 4\u201316.");
}

TEST(SearchPlan, WeightCombinationsOverAHundredPercentAreLeftOut) {
    const auto spec = portfolioOf({500000, 500000});
    const SearchPlan both({{}, {}}, spec, withSetup(SearchSetup{}, weightsOn(2)));
    EXPECT_EQ(both.gridSize(), 81);
    EXPECT_EQ(both.trialCount(), 81);
    // A sum of exactly 100 still passes. A first weight of 30 goes with all 9 second weights, 35
    // with 8, and so on down to 70 with 1. That is 45 to run, and 81 - 45 = 36 left out.
    EXPECT_EQ(both.leftOut(), 36);
    EXPECT_EQ(both.runCount(), 45);
    EXPECT_EQ(both.blocker(english), std::nullopt);

    // With a parameter axis each weight combination counts once per parameter value.
    const SearchPlan withParams({{param("n", 1, 1, 3, 1)}, {}}, spec, withSetup(SearchSetup{}, weightsOn(2)));
    // The parameter has 3 values, so the counts triple: 36 × 3 = 108 and 45 × 3 = 135.
    EXPECT_EQ(withParams.leftOut(), 108);
    EXPECT_EQ(withParams.runCount(), 135);

    const SearchPlan random({{}, {}}, spec, withSetup(setupOf(SearchSetup::Kind::random, 50), weightsOn(2)));
    // How many drawn combinations would go over 100% isn't counted for a random sample. The result
    // is empty rather than 0, and the run count falls back to the trial count.
    EXPECT_EQ(random.leftOut(), std::nullopt);
    EXPECT_EQ(random.runCount(), random.trialCount());

    auto over = weightsOn(2);
    // The smallest sum is now 60 + 60 = 120, so no combination is left to run.
    over["0.weight"].range = {60, 100, 5};
    over["1.weight"].range = {60, 100, 5};
    const SearchPlan allOver({{}, {}}, spec, withSetup(SearchSetup{}, over));
    EXPECT_EQ(allOver.leftOut(), allOver.trialCount());
    EXPECT_EQ(allOver.blocker(english), "Every combination of weights adds up to more than 100%. Lower the weights\u2019 ranges.");

    // A zero weight leaves its combinations out, the unsearched strategy's weight counts too.
    auto zero = weightsOn(1);
    zero["0.weight"].range = {0, 10, 5};
    const SearchPlan withZero({{}, {}}, portfolioOf({500000, 950000}), withSetup(SearchSetup{}, zero));
    // The range gives 0, 5 and 10. Just 5% + 95% = 100% can be run.
    EXPECT_EQ(withZero.trialCount(), 3);
    EXPECT_EQ(withZero.leftOut(), 2);  // 0% leaves a strategy with nothing; 10% + 95% passes 100%
}

TEST(SearchPlan, LeftOutIsCountedOnlyForGridsOfAtMostTenThousandWeightCombinations) {
    // Two weight axes of 100 values each: exactly the bound, counted.
    auto atBound = weightsOn(2);
    atBound["0.weight"].range = {1, 100, 1};
    atBound["1.weight"].range = {1, 100, 1};
    const SearchPlan counted({{}, {}}, portfolioOf({500000, 500000}), withSetup(SearchSetup{}, atBound));
    EXPECT_EQ(counted.trialCount(), 10'000);
    // A first weight a passes with 100 - a second weights, and 99 + 98 + … + 0 = 4,950.
    EXPECT_EQ(counted.leftOut(), 5'050);  // only the 4,950 pairs a + b <= 100 pass
    EXPECT_EQ(counted.runCount(), 4'950);
    // One value more: not counted, and the run count falls back to the trial count.
    auto past = atBound;
    // The second axis now has 101 values, so there are 100 × 101 = 10,100 weight combinations,
    // over the bound.
    past["1.weight"].range = {0, 100, 1};
    const SearchPlan uncounted({{}, {}}, portfolioOf({500000, 500000}), withSetup(SearchSetup{}, past));
    EXPECT_EQ(uncounted.leftOut(), std::nullopt);
    EXPECT_EQ(uncounted.runCount(), uncounted.trialCount());
}

// Eight axes of 101 values make about 1.08 × 10^16 combinations. That still fits in 64 bits, so
// the limit sentence applies and not the one about a grid too large to count. Walking through them
// would never finish, so leftOut has to give up on the size alone.
TEST(SearchPlan, EightStrategiesWithEveryWeightSearchedAnswerAtOnce) {
    auto all = weightsOn(8);
    for (auto& [name, axis] : all) axis.range = {0, 100, 1};
    const SearchPlan plan(std::vector<std::vector<core::ParamInfo>>(8), portfolioOf(std::vector<int64_t>(8, 125000)),
                          withSetup(SearchSetup{}, all));
    EXPECT_EQ(plan.leftOut(), std::nullopt);
    const auto blocker = plan.blocker(english);
    ASSERT_TRUE(blocker.has_value());
    EXPECT_NE(blocker->find("over the limit of 10,000"), std::string::npos) << *blocker;
}
