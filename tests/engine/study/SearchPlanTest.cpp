/*
 * Checks the arithmetic a study does before and after its trials run, with hand-made inputs and no
 * store or folder. A search plan turns ranges, fixed values and a method into a trial count or a
 * refusal, the walk-forward windows cut a run of trading days into in-sample and out-of-sample
 * folds, and a trial's fitness is worked out from a run's metrics. The tests share no state.
 * Expected refusals are compared as whole sentences, so rewording one in the engine means changing
 * it here too.
 */
#include <gtest/gtest.h>

#include "engine/study/SearchPlan.h"
#include "engine/study/TrialFigures.h"
#include "engine/study/WalkForward.h"
#include "tests/engine/study/StudyTestSupport.h"

using namespace qm::engine::study;
using qm::core::ParamInfo;
using qm::core::SearchMethod;
using qm::core::SearchRange;

using studytest::param;

namespace {

// Gives the refusal's sentence, or an empty string when the plan is accepted. Only SearchRefusal
// is caught, so any other exception escapes and fails the calling test.
std::string refusal(const SearchPlan::Input& input) {
    try {
        SearchPlan::make(input);
    } catch (const SearchRefusal& e) {
        return e.what();
    }
    return "";
}

}  // namespace

// Each input lists, in order, the searched ranges, the fixed values, the method, the declared
// parameters and the strategies' weights, where 500000 stands for 50 %. The limits are hit closely
// where it matters: two axes of 0 to 100 by 1 give 101 × 101 = 10,201 trials, CMA-ES asks for 29
// against a minimum of 30, and weights starting at 60 % already add up to 120 % at their lowest.
TEST(SearchPlan, RefusesWhatCannotStart) {
    const std::vector<ParamInfo> two{param("fast", 0, 200), param("slow", 0, 200)};
    struct Case {
        SearchPlan::Input input;
        std::string sentence;
    } cases[] = {
        {{{}, {}, SearchMethod::grid(), {}, {}}, "This script has no parameters to search."},
        {{{}, {}, SearchMethod::grid(), two, {}}, "Choose at least one parameter to vary."},
        {{{}, {}, SearchMethod::grid(), {}, {500000, 500000}},
         "No strategy of this portfolio has parameters to search. Turn on a weight to search the weights."},
        {{{{"nope", {0, 1, 1}}}, {}, SearchMethod::grid(), two, {}}, "nope: the script declares no such parameter."},
        {{{{"fast", {0, 10, 0}}}, {}, SearchMethod::grid(), two, {}}, "fast: The step must be above zero."},
        {{{{"fast", {10, 0, 1}}}, {}, SearchMethod::grid(), two, {}}, "fast: From is above To."},
        {{{{"fast", {0, 300, 1}}}, {}, SearchMethod::grid(), two, {}}, "fast: The script allows 0\u2013200."},
        {{{{"fast", {0, 100, 1}}, {"slow", {0, 100, 1}}}, {}, SearchMethod::grid(), two, {}},
         "10,201 trials is over the limit of 10,000. Narrow the ranges, or use a random sample or a genetic or CMA-ES search."},
        {{{{"fast", {0, 100, 1}}, {"slow", {0, 100, 1}}}, {}, SearchMethod::genetic(20, 1), two, {}},
         "A genetic search needs at least 30 trials, unless every combination fits in fewer."},
        {{{{"fast", {0, 100, 1}}, {"slow", {0, 100, 1}}}, {}, SearchMethod::cmaes(29, 1), two, {}},
         "A CMA-ES search needs at least 30 trials, unless every combination fits in fewer."},
        {{{{"fast", {0, 10, 1}}}, {}, SearchMethod::random(0, 1), two, {}}, "A random search needs at least one trial."},
        {{{{"0.weight", {60, 100, 10}}, {"1.weight", {60, 100, 10}}}, {}, SearchMethod::grid(), {}, {500000, 500000}},
         "Every combination of weights adds up to more than 100%. Lower the weights\u2019 ranges."},
    };
    for (const auto& c : cases) EXPECT_EQ(refusal(c.input), c.sentence);

    // Passing plans: an adaptive search over a grid smaller than 30; a random sample of a grid
    // too large to count.
    SearchPlan small = SearchPlan::make({{{"fast", {0, 2, 1}}, {"slow", {0, 2, 1}}}, {}, SearchMethod::genetic(20, 1), two, {}});
    // Three values on each axis make 9 combinations. That fits below the minimum of 30, so the 20
    // trials asked for are not refused and the plan runs the whole grid instead of adapting.
    EXPECT_EQ(small.trialCount(), 9);
    EXPECT_FALSE(small.adapts());
    std::vector<ParamInfo> many;
    std::map<std::string, SearchRange> space;
    for (const char* name : {"p0", "p1", "p2", "p3", "p4", "p5"}) {
        many.push_back(param(name, 0, 1e6));
        // Six axes of 100,000 values make 10^30 combinations, more than a 64-bit integer holds, so
        // the plan has no grid size. A random sample doesn't need one, while the grid method is
        // refused for it.
        space[name] = {0, 99999, 1};
    }
    SearchPlan huge = SearchPlan::make({space, {}, SearchMethod::random(200, 1), many, {}});
    EXPECT_FALSE(huge.gridSize());
    EXPECT_EQ(huge.trialCount(), 200);
    EXPECT_EQ(refusal({space, {}, SearchMethod::grid(), many, {}}),
              "The grid is too large to count. Narrow the ranges, or use a random sample or a genetic or CMA-ES search.");
}

TEST(SearchPlan, PortfolioWeightsLeaveOutCombinationsOver100Percent) {
    // Two strategies at 50 %, both weights searched from 30 % to 70 % by 5: 81 combinations, of
    // which 36 add up to more than 100 %.
    SearchPlan::Input input{{{"0.weight", {30, 70, 5}}, {"1.weight", {30, 70, 5}}}, {}, SearchMethod::grid(), {param("0.fast", 1, 50)}, {500000, 500000}};
    SearchPlan plan = SearchPlan::make(input);
    EXPECT_EQ(plan.trialCount(), 81);
    // Each axis has 9 values, and positions i and j give 60 + 5(i + j) percent, which passes 100
    // when i + j is above 8. That holds for 36 of the 81 pairs and leaves 45 to run.
    EXPECT_EQ(plan.leftOut(), 36);
    EXPECT_EQ(plan.runCount(), 45);
    // The arguments are positions on the axes, not weights: position 8 is 30 + 8 × 5 = 70 %. A sum
    // of exactly 100 % is still valid.
    EXPECT_TRUE(plan.valid({0, 0}));      // 30 % + 30 %
    EXPECT_TRUE(plan.valid({8, 0}));      // 70 % + 30 %
    EXPECT_FALSE(plan.valid({8, 1}));     // 70 % + 35 %
    // A weight of 0 % is left out too, and a parameter axis multiplies the count.
    input.space = {{"0.weight", {0, 10, 10}}, {"0.fast", {1, 3, 1}}};
    plan = SearchPlan::make(input);
    EXPECT_EQ(plan.trialCount(), 6);
    // Two weights times three values of the parameter make 6 trials, and the three at 0 % drop
    // out. The 10 % ones stay, as the other strategy's 50 % brings them to only 60 %.
    EXPECT_EQ(plan.leftOut(), 3);
    // Random samples leave nothing out in the count.
    input.method = SearchMethod::random(200, 1);
    EXPECT_EQ(SearchPlan::make(input).leftOut(), 0);
}

TEST(SearchPlan, SettingsOverlayAxisValuesOnTheFixedOnes) {
    SearchPlan plan = SearchPlan::make({{{"fast", {2, 6, 2}}}, {{"slow", 30}, {"fast", 99}}, SearchMethod::grid(),
                                        {param("fast", 0, 10), param("slow", 0, 100)}, {}});
    // A fixed value for a searched parameter is dropped, so the 99 given for "fast" neither
    // overrides the axis nor is refused for lying outside the declared 0 to 10.
    EXPECT_EQ(plan.fixed(), (std::map<std::string, double>{{"slow", 30}}));
    auto s = plan.setting(1, std::nullopt, {1});
    // The axis holds 2, 4 and 6, so position 1 is 4.
    EXPECT_EQ(s.values, std::vector<double>{4});
    EXPECT_EQ(s.params, (std::map<std::string, double>{{"fast", 4}, {"slow", 30}}));
}

TEST(WalkForwardWindows, FoldCountsOverTradingDays) {
    // Traded is the total of out-of-sample days over the folds. Days left after the last full
    // window make a shorter fold only if there are at least 20. With 756 and 252, 1279 days leave
    // 523 = 2 × 252 + 19, so two folds and 504 days. One day more leaves 20, so a third fold and
    // 524 days.
    struct Case {
        int64_t is, oos, days, folds, traded;
    } cases[] = {
        {756, 252, 1000, 1, 244}, {756, 252, 2000, 5, 1244}, {756, 252, 1030, 2, 274}, {756, 252, 1020, 1, 252},
        {756, 252, 756, 0, 0},    {19, 252, 5000, 0, 0},     {756, 19, 5000, 0, 0},    {756, 252, 1279, 2, 504},
        {756, 252, 1280, 3, 524}, {756, 252, 1008, 1, 252},  {756, 252, 775, 0, 0},    {756, 252, 776, 1, 20},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WalkForwardWindows::count(c.is, c.oos, c.days), (FoldCount{c.folds, c.traded})) << c.is << "/" << c.oos << " over " << c.days;
}

TEST(WalkForwardWindows, RollingAndAnchoredWindows) {
    using qm::core::WalkForwardScheme;
    auto rolling = WalkForwardWindows::spans(WalkForwardScheme::rolling, 100, 40, 230);
    // Stops the test before the indexing below could read past a shorter result.
    ASSERT_EQ(rolling.size(), 3u);
    EXPECT_EQ(rolling[0], (FoldSpan{0, 99, 100, 139}));
    EXPECT_EQ(rolling[1], (FoldSpan{40, 139, 140, 179}));
    // Both ends of a span are inclusive positions. Each rolling fold moves on by the 40
    // out-of-sample days, and positions 220 to 229 go unused because 10 days are too few for
    // another fold.
    EXPECT_EQ(rolling[2], (FoldSpan{80, 179, 180, 219}));
    auto anchored = WalkForwardWindows::spans(WalkForwardScheme::anchored, 100, 40, 230);
    ASSERT_EQ(anchored.size(), 3u);
    // Anchored folds keep their start at 0, so the in-sample window grows, here to 180 days, while
    // the out-of-sample window matches the rolling one.
    EXPECT_EQ(anchored[2], (FoldSpan{0, 179, 180, 219}));
    // The out-of-sample windows follow one another without overlap.
    for (size_t i = 1; i < anchored.size(); ++i) EXPECT_EQ(anchored[i].oosStart, anchored[i - 1].oosEnd + 1);

    // Over a calendar: the days at those positions.
    std::vector<qm::core::Day> calendar;
    // The integer division skips two days in every seven, so position 40 falls 56 days after the
    // first. A fold that added positions to the first date instead of looking them up in the
    // calendar would fail.
    for (int64_t d = 0; d < 230; ++d) calendar.push_back(qm::core::Day::fromDaysSinceEpoch(19000 + d * 7 / 5));
    auto folds = WalkForwardWindows::folds(WalkForwardScheme::rolling, 100, 40, calendar, 10);
    ASSERT_EQ(folds.size(), 3u);
    EXPECT_EQ(folds[1].isStart, calendar[40]);
    EXPECT_EQ(folds[1].oosEnd, calendar[179]);
}

TEST(WalkForwardWindows, RefusesWalkForwardsThatCannotRun) {
    using qm::core::WalkForwardScheme;
    auto refused = [](int64_t is, int64_t oos, int64_t days, int64_t trials) -> std::string {
        std::vector<qm::core::Day> calendar;
        for (int64_t d = 0; d < days; ++d) calendar.push_back(qm::core::Day::fromDaysSinceEpoch(10000 + d));
        try {
            WalkForwardWindows::folds(WalkForwardScheme::rolling, is, oos, calendar, trials);
        } catch (const SearchRefusal& e) {
            return e.what();
        }
        return "";
    };
    EXPECT_EQ(refused(10, 300, 5000, 1), "Each window needs at least 20 trading days.");
    // The minimum is the in-sample window plus the shortest out-of-sample fold: 756 + 20 = 776.
    EXPECT_EQ(refused(756, 252, 775, 1), "The data has 775 trading days; these windows need at least 776.");
    EXPECT_EQ(refused(756, 252, 776, 1), "");
    // 10,000 trials × 5 folds pass; × 6 folds, or 5,001 × 10, are over 50,000 in-sample runs.
    EXPECT_EQ(refused(756, 252, 756 + 5 * 252, 10000), "");
    const std::string over = "That is over 50,000 in-sample runs. Narrow the ranges, use a random sample, or lower the trials of a genetic or CMA-ES search.";
    EXPECT_EQ(refused(756, 252, 756 + 6 * 252, 10000), over);
    // 5,001 × 10 is 50,010, just past the limit.
    EXPECT_EQ(refused(100, 20, 100 + 10 * 20, 5001), over);
}

TEST(TrialFigures, FitnessFromTheRunsFigures) {
    qm::core::Metrics m;
    m.cagr = 0.12;
    m.totalReturn = 0.4;
    // Stored as a negative number, but a formula reads max_drawdown as its size, which is why
    // "cagr / max_drawdown" below expects 0.12 / 0.25.
    m.maxDrawdown = -0.25;
    m.sharpe = 1.1;
    m.sortino = 1.6;
    m.mar = 0.48;
    m.ulcerIndex = 0.05;
    m.upi = 2.2;
    m.closedTrades = 30;
    m.openTrades = 2;
    m.exposure = 0.6;
    using qm::core::SearchFitness;
    struct Case {
        SearchFitness fitness;
        std::optional<double> value;
    } cases[] = {
        {SearchFitness::preset(SearchFitness::Preset::sharpe), 1.1},
        {SearchFitness::preset(SearchFitness::Preset::totalReturn), 0.4},
        {SearchFitness::preset(SearchFitness::Preset::upi), 2.2},
        {SearchFitness::fromText("cagr / max_drawdown"), 0.12 / 0.25},
        {SearchFitness::fromText("sharpe - 2 * ulcer"), 1.1 - 2 * 0.05},
        {SearchFitness::fromText("volatility"), std::nullopt},  // the caller had no returns
        {SearchFitness::fromText("cagr / 0"), std::nullopt},
    };
    for (const auto& c : cases) {
        // A formula that needs a figure the run lacks, or that divides by zero, gives no fitness
        // rather than an infinity or a zero that could be ranked.
        TrialResult r = trialResult(m, false, c.fitness);
        if (c.value) {
            ASSERT_TRUE(r.fitness) << c.fitness.text();
            EXPECT_DOUBLE_EQ(*r.fitness, *c.value) << c.fitness.text();
        } else {
            EXPECT_FALSE(r.fitness) << c.fitness.text();
        }
    }
    // Volatility is not taken from the metrics: it comes in as the last argument, and without it
    // the same formula has no value.
    EXPECT_EQ(*trialResult(m, false, SearchFitness::fromText("volatility"), 0.18).fitness, 0.18);
    TrialResult r = trialResult(m, true, SearchFitness::preset(SearchFitness::Preset::cagr));
    EXPECT_EQ(r.maxDrawdown, -0.25);
    // Closed and open trades both count: 30 + 2.
    EXPECT_EQ(r.trades, 32);
    EXPECT_TRUE(r.wipedOut);
    // A run without a Sharpe ratio has no Sharpe fitness.
    m.sharpe.reset();
    EXPECT_FALSE(trialResult(m, false, SearchFitness::preset(SearchFitness::Preset::sharpe)).fitness);
}
