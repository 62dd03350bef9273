// The values a searched range yields for a declared parameter, its problems and their sentences,
// and the trial counts of the search methods.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "kit/Search/SearchSpace.h"
#include "support/TestLocales.h"

using namespace qm;
using kit::SearchSpace;
using Problem = SearchSpace::Problem;

namespace {

using qmtest::english;

// Declares the bounds that a searched range is checked against. For whole-number parameters whole
// holds just the two bounds, cut to integers.
core::ParamInfo rangeParam(double lo, double hi, double step = 1, bool whole = false) {
    core::ParamInfo p;
    p.name = "p";
    p.lo = lo;
    p.hi = hi;
    p.step = step;
    if (whole) p.whole = std::vector<int64_t>{int64_t(lo), int64_t(hi)};
    return p;
}

// Expects the range to be free of problems and prints the problem's sentence if it isn't. It uses
// EXPECT because a failing ASSERT needs a function that returns nothing.
std::vector<double> valuesOf(core::SearchRange r, const core::ParamInfo& p) {
    auto v = SearchSpace::values(r, p);
    EXPECT_TRUE(v.ok()) << (v.problem ? v.problem->description(english) : "");
    return v.list;
}

}  // namespace

TEST(SearchSpace, ProblemsInTheirOrder) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        core::SearchRange range;
        Problem expected;
    };
    // The first problem found wins: {5, 1, -1} is backwards as well, but its step is reported.
    // 1000.000002 is past the tolerance at the upper bound, and 0 to 1000 by 0.001 would give
    // 1,000,001 values.
    const std::vector<Case> cases = {
        {{0, inf, 1}, Problem::notFinite()},
        {{1, 5, std::nan("")}, Problem::notFinite()},
        {{1, 5, 0}, Problem::stepNotPositive()},
        {{5, 1, -1}, Problem::stepNotPositive()},
        {{5, 1, 1}, Problem::backwards()},
        {{-1, 5, 1}, Problem::outsideDeclared(0, 1000)},
        {{0, 1000.000002, 1}, Problem::outsideDeclared(0, 1000)},
        {{0, 1000, 0.001}, Problem::tooManyValues()},
    };
    for (const auto& c : cases) {
        auto v = SearchSpace::values(c.range, rangeParam(0, 1000));
        ASSERT_TRUE(v.problem) << c.range.lo << " " << c.range.hi << " " << c.range.step;
        EXPECT_EQ(*v.problem, c.expected);
        // A range with a problem gives no values at all, never the part that would have fitted.
        EXPECT_TRUE(v.list.empty());
    }
    // Exactly 100,000 values pass; a range leaving the bounds within the tolerance passes unclamped.
    EXPECT_EQ(valuesOf({0, 99999, 1}, rangeParam(0, 100000)).size(), 100000u);
    EXPECT_EQ(valuesOf({0, 1000.0000001, 500}, rangeParam(0, 1000)), (std::vector<double>{0, 500, 1000}));
    EXPECT_EQ(valuesOf({-1e-10, 0.5, 0.25}, rangeParam(0, 0.5)).front(), -1e-10);
}

TEST(SearchSpace, ProblemSentences) {
    EXPECT_EQ(Problem::notFinite().description(english), "The range must be numbers.");
    EXPECT_EQ(Problem::stepNotPositive().description(english), "The step must be above zero.");
    EXPECT_EQ(Problem::backwards().description(english), "From is above To.");
    EXPECT_EQ(Problem::outsideDeclared(0.5, 1000).description(english), "The script allows 0.5\u20131,000.");
    EXPECT_EQ(Problem::outsideDeclared(-2, 2.25).description(english), "The script allows -2\u20132.25.");
    EXPECT_EQ(Problem::tooManyValues().description(english), "More than 100,000 values.");
    // The locale sets just the thousands separator; the words stay English.
    EXPECT_EQ(Problem::tooManyValues().description(QLocale(QLocale::German, QLocale::Germany)), "More than 100.000 values.");
}

TEST(SearchSpace, ValuesNeverPassHiAndWholeParametersDropRepeats) {
    EXPECT_EQ(valuesOf({5, 30, 5}, rangeParam(5, 30)), (std::vector<double>{5, 10, 15, 20, 25, 30}));
    // The values are 1, 1.3, 1.6 and 1.9, as 2.2 would pass 2. The last is compared with a
    // tolerance because 0.3 has no exact binary form.
    const auto thirds = valuesOf({1, 2, 0.3}, rangeParam(0, 10));
    ASSERT_EQ(thirds.size(), 4u);
    EXPECT_NEAR(thirds.back(), 1.9, 1e-12);
    EXPECT_EQ(valuesOf({6, 6.9, 0.3}, rangeParam(0, 10)).size(), 4u);  // the 1e-9 slack keeps 6.9
    EXPECT_EQ(valuesOf({3, 3, 1}, rangeParam(0, 10)), (std::vector<double>{3}));
    // Rounded to whole numbers, halves away from zero, every repeat dropped.
    EXPECT_EQ(valuesOf({1, 3, 0.5}, rangeParam(0, 10, 1, true)), (std::vector<double>{1, 2, 3}));
    // 0.5, 1.25 and 2 round to 1, 1 and 2, and the second 1 is dropped.
    EXPECT_EQ(valuesOf({0.5, 2, 0.75}, rangeParam(0, 10, 1, true)), (std::vector<double>{1, 2}));
}

TEST(SearchSpace, TrialCounts) {
    using M = core::SearchMethod;
    // Two axes of this size multiply to 2^80, which overflows 64 bits. A grid then has no count,
    // while the other methods still have their own number of trials to fall back on.
    const int64_t big = int64_t(1) << 40;
    struct Case {
        std::vector<int64_t> counts;
        M method;
        std::optional<int64_t> expected;
    };
    // No axes means one combination, the empty product. The other methods take the smaller of
    // their trials and the grid, so random gives 12 for 3 × 4 but 200 for 101 × 101.
    const std::vector<Case> cases = {
        {{}, M::grid(), 1},
        {{}, M::random(0, 1), 0},
        {{}, M::random(5, 1), 1},
        {{3, 4}, M::grid(), 12},
        {{3, 4}, M::random(200, 9), 12},
        {{101, 101}, M::random(200, 9), 200},
        {{3, 3}, M::genetic(20, 1), 9},
        {{10, 10}, M::cmaes(20, 1), 20},
        {{big, big}, M::grid(), std::nullopt},
        {{big, big}, M::random(200, 1), 200},
        {{big, big}, M::genetic(500, 1), 500},
    };
    for (const auto& c : cases) EXPECT_EQ(SearchSpace::trialCount(c.counts, c.method), c.expected);
}
