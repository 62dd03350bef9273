/*
 * Checks the arithmetic behind the charts: value ranges and ticks for axes, zooming a window of
 * days, the scale for probabilities and the stacking of dots. These are plain functions from
 * numbers to numbers, so each test gives inputs and expects exact or nearly exact results. Ranges
 * come first in a chart and ticks are then chosen within them, and the step between ticks in turn
 * sets the decimals of their labels. Many cases are edges: empty or non-finite input, a single
 * value, reversed bounds.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "kit/Results/ChartScale.h"
#include "kit/Results/DayZoom.h"
#include "kit/Results/Glance.h"

using namespace qm::kit;

namespace {

// The size check comes first because the loop indexes both lists. ASSERT leaves only this helper,
// so the calling test goes on with its next line.
void expectNear(const std::vector<double>& got, const std::vector<double>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-12) << i;
}

TEST(ChartScale, Domains) {
    const double nan = std::nan(""), inf = INFINITY;
    EXPECT_EQ(ChartScale::linearDomain({}, 0.05, false), (ClosedRange{0, 1}));
    EXPECT_EQ(ChartScale::linearDomain({nan, inf}, 0.05, false), (ClosedRange{0, 1}));
    // One value has no span to pad, so it gets one percent of itself on each side, and zero, where
    // that would be nothing, gets one unit.
    EXPECT_EQ(ChartScale::linearDomain({50}, 0.05, false), (ClosedRange{49.5, 50.5}));
    EXPECT_EQ(ChartScale::linearDomain({0}, 0.05, false), (ClosedRange{-1, 1}));
    // With zero included the span is 0 to 10, and five percent of it adds 0.5 at the top. The end
    // at zero gets no padding; for negative values that is the upper end.
    EXPECT_EQ(ChartScale::linearDomain({2, 10}, 0.05, true), (ClosedRange{0, 10.5}));
    auto neg = ChartScale::linearDomain({-8, -2}, 0.05, true);
    EXPECT_NEAR(neg.lower, -8.4, 1e-12);
    EXPECT_EQ(neg.upper, 0);
    // A logarithm needs values above zero, so the others are ignored; with none left the range is
    // 1 to 10.
    EXPECT_EQ(ChartScale::logDomain({-1, 0}, 0.05), (ClosedRange{1, 10}));
    auto single = ChartScale::logDomain({100}, 0.05);
    EXPECT_NEAR(single.lower, 98.0392156862745, 1e-9);
    EXPECT_NEAR(single.upper, 102, 1e-12);
    // Padding is a factor here: the values span a ratio of 4, and five percent of that on a log
    // scale is 4 to the power 0.05.
    auto two = ChartScale::logDomain({100, 400}, 0.05);
    EXPECT_NEAR(two.lower, 100 / std::pow(4.0, 0.05), 1e-9);
    EXPECT_NEAR(two.upper, 400 * std::pow(4.0, 0.05), 1e-9);
}

TEST(ChartScale, Ticks) {
    expectNear(ChartScale::linearTicks({0, 1}, 5), {0, 0.25, 0.5, 0.75, 1});
    expectNear(ChartScale::linearTicks({0, 1}, 4), {0, 0.25, 0.5, 0.75, 1});
    // The same span as above but another step: steps of 0.25 would put only four ticks in this
    // range, while 0.2 gives the five asked for.
    expectNear(ChartScale::linearTicks({-0.3, 0.7}, 5), {-0.2, 0, 0.2, 0.4, 0.6});
    EXPECT_EQ(ChartScale::linearTicks({5, 5}, 5), std::vector<double>{5});
    EXPECT_EQ(ChartScale::linearTicks({0, 1}, 1), std::vector<double>{0});
    EXPECT_FALSE(std::signbit(ChartScale::linearTicks({-0.3, 0.7}, 5)[1]));  // never −0
    expectNear(ChartScale::logTicks({1, 1000}), {1, 2, 5, 10, 20, 50, 100, 200, 500, 1000});
    // No value of the 1, 2, 5 series lies between 3 and 4, so the linear ticks step in.
    EXPECT_EQ(ChartScale::logTicks({3, 4}), ChartScale::linearTicks({3, 4}, 4));
    // The repeated zero has a gap of 0, which is passed over; otherwise the step would be useless
    // for choosing decimals.
    EXPECT_EQ(ChartScale::step({0, 0, 5, 10}), 5);
    EXPECT_EQ(ChartScale::step({1}), std::nullopt);
    EXPECT_EQ(ChartScale::decimals(0.1), 1);
    EXPECT_EQ(ChartScale::decimals(0.25), 2);
    EXPECT_EQ(ChartScale::decimals(1000), 0);
    EXPECT_EQ(ChartScale::decimals(0), 0);
    EXPECT_EQ(ChartScale::decimals(std::nan("")), 0);
    EXPECT_EQ(ChartScale::yearTicks(2001, 2024, 6), (std::vector<int>{2005, 2010, 2015, 2020}));
    EXPECT_EQ(ChartScale::yearTicks(2024, 2001, 6), std::vector<int>{2024});
    EXPECT_EQ(ChartScale::yearTicks(2020, 2022, 6), (std::vector<int>{2020, 2021, 2022}));
}

TEST(DayZoom, Scaled) {
    using W = DayWindow;
    // Both ends belong to the window: 0 to 99 is 100 days, and half of that is the 50 days from 24
    // to 73.
    EXPECT_EQ(DayZoom::scaled({0, 99}, 0.5, 1000), (W{24, 73}));
    // A tenth would be 10 days, but the window stops shrinking at 20.
    EXPECT_EQ(DayZoom::scaled({0, 99}, 0.1, 1000), (W{39, 58}));
    // The last argument is the point that holds still: 0 keeps the first day in place, 1 the last,
    // and without it the window shrinks around its middle.
    EXPECT_EQ(DayZoom::scaled({0, 99}, 0.5, 1000, 0.0), (W{0, 49}));
    EXPECT_EQ(DayZoom::scaled({0, 99}, 0.5, 1000, 1.0), (W{50, 99}));
    // A window that would cover the whole series comes back as no window. In the next case the
    // 20-day minimum already fills the series.
    EXPECT_EQ(DayZoom::scaled({0, 99}, 2, 200), std::nullopt);
    EXPECT_EQ(DayZoom::scaled({0, 9}, 0.5, 20), std::nullopt);
    EXPECT_EQ(DayZoom::scaled({900, 999}, 1.5, 1000), (W{850, 999}));  // kept inside the series
    for (double f : {0.0, -1.0, std::nan("")}) EXPECT_EQ(DayZoom::scaled({3, 40}, f, 1000), (W{3, 40}));
}

TEST(Glance, ProbabilityScaleAndDotStack) {
    EXPECT_EQ(ProbabilityScale::position(-0.3), 0);
    EXPECT_EQ(ProbabilityScale::position(0), 0);
    // Equal steps on this scale are equal factors of the remaining doubt: 0.9 leaves a tenth and
    // sits halfway, 0.99 leaves a hundredth and reaches the end.
    EXPECT_NEAR(ProbabilityScale::position(0.9), 0.5, 1e-12);
    EXPECT_NEAR(ProbabilityScale::position(0.5), 0.1505, 1e-4);
    EXPECT_EQ(ProbabilityScale::position(0.99), 1.0);
    EXPECT_EQ(ProbabilityScale::position(1), 1.0);

    // The range from 7 to 7 has no width to divide by, so every dot goes to the middle and they
    // stack alternately to either side.
    auto same = DotStack::layout({1, 2, 3, 4, 5}, 7, 7, 100, 10);
    ASSERT_EQ(same.size(), 5u);
    std::vector<int> steps;
    for (const auto& d : same) {
        EXPECT_EQ(d.x, 50);
        steps.push_back(d.step);
    }
    EXPECT_EQ(steps, (std::vector<int>{0, -1, 1, -2, 2}));
    auto dots = DotStack::layout({0.44, 0.46, 0.25, 0.75, -5, 5, 0.3}, 0, 1, 100, 10);
    EXPECT_EQ(dots[0].step, 0);
    EXPECT_EQ(dots[1].step, 0);  // columns 4 and 5 do not stack
    EXPECT_EQ(dots[2].step, 0);  // column 3 (2.5 rounds away from zero)
    EXPECT_EQ(dots[3].step, 0);  // column 8
    // Values outside the range are held at its edges and not dropped, so the result keeps one dot
    // for each input.
    EXPECT_EQ(dots[4].x, 0);
    EXPECT_EQ(dots[5].x, 100);
    EXPECT_EQ(dots[6].step, -1);  // 0.3 shares column 3 with 0.25
    EXPECT_EQ(DotStack::reach({}), 0);
    // The reach is the largest distance from the middle row, on whichever side it lies.
    EXPECT_EQ(DotStack::reach({{0, 0}, {0, -1}, {0, 1}, {0, -2}}), 2);
}

}  // namespace

TEST(ChartScale, CountTicksReachTheTallestBar) {
    struct Case {
        double top;
        std::vector<double> ticks;
    };
    const Case cases[] = {
        {37, {0, 10, 20, 30, 40}},
        {40, {0, 10, 20, 30, 40}},
        {1, {0, 0.25, 0.5, 0.75, 1}},
        {0, {0, 1}},
    };
    for (const auto& c : cases) {
        const auto ticks = ChartScale::countTicks(c.top, 4);
        EXPECT_EQ(ticks, c.ticks) << c.top;
        ASSERT_FALSE(ticks.empty());
        EXPECT_GE(ticks.back(), c.top);
    }
    // Whatever the tallest bar, the top tick is at or above it, and no more than one step above.
    for (double top = 1; top < 5000; top = top * 1.37 + 1) {
        const auto ticks = ChartScale::countTicks(std::round(top), 4);
        const auto step = ChartScale::step(ticks);
        ASSERT_TRUE(step);
        EXPECT_GE(ticks.back(), std::round(top));
        // For a top of 37 the last tick is 40, which is 3 above with a step of 10. A full step of
        // excess would mean a needless empty band; the tiny allowance covers rounding in the
        // ticks.
        EXPECT_LT(ticks.back() - std::round(top), *step + 1e-9) << top;
    }
}
