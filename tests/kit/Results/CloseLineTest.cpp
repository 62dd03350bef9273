// The look-up's close line: thinned to about a point per point of width, scaled over all closes,
// the last close kept only when the step lands on it, and nothing for flat or too short histories.
#include <gtest/gtest.h>

#include <cmath>

#include "kit/Results/CloseLine.h"

using qm::kit::CloseLine;

TEST(CloseLine, ScalesBetweenTheSmallestAndLargestClose) {
    const auto points = CloseLine::points({10, 20, 15}, false, 200, 100);
    ASSERT_EQ(points.size(), 3u);
    EXPECT_DOUBLE_EQ(points[0].x(), 0);
    EXPECT_DOUBLE_EQ(points[0].y(), 98);  // the lowest close sits at H - 2
    EXPECT_DOUBLE_EQ(points[1].x(), 100);
    EXPECT_DOUBLE_EQ(points[1].y(), 2);  // the highest at 2
    EXPECT_DOUBLE_EQ(points[2].x(), 200);
    EXPECT_DOUBLE_EQ(points[2].y(), 50);
}

TEST(CloseLine, ThinsToTheWidthButScalesOverEveryClose) {
    // 10 closes on 3 points of width: every third, the last (index 9) kept since 9 is a multiple of 3.
    std::vector<double> closes{1, 2, 3, 4, 100, 6, 7, 8, 9, 10};
    auto points = CloseLine::points(closes, false, 3.9, 100);
    ASSERT_EQ(points.size(), 4u);
    EXPECT_DOUBLE_EQ(points[1].x(), 3.9 * 3 / 9);
    // 100, at index 4, is not drawn but still the top of the scale.
    EXPECT_DOUBLE_EQ(points[1].y(), 98 - 96 * (4.0 - 1) / 99);
    // 11 closes on 3 points: step 3, indexes 0, 3, 6, 9; the last close (10) is left out.
    closes.push_back(11);
    points = CloseLine::points(closes, false, 3, 100);
    ASSERT_EQ(points.size(), 4u);
    EXPECT_DOUBLE_EQ(points.back().x(), 3.0 * 9 / 10);
    // Under 2 points of width only the first point is left.
    EXPECT_EQ(CloseLine::points(closes, false, 1.5, 100).size(), 1u);
}

TEST(CloseLine, LogScaleFloorsCloses) {
    const auto points = CloseLine::points({0, 1, std::exp(1.0)}, true, 100, 100);
    ASSERT_EQ(points.size(), 3u);
    // ln(1e-9) is the bottom; ln(1) = 0 lies 9/10 of the way up to ln(e) = 1.
    EXPECT_DOUBLE_EQ(points[0].y(), 98);
    EXPECT_NEAR(points[1].y(), 98 - 96 * (std::log(1e9) / (1 + std::log(1e9))), 1e-9);
    EXPECT_DOUBLE_EQ(points[2].y(), 2);
}

TEST(CloseLine, DrawsNothingFlatOrShort) {
    EXPECT_TRUE(CloseLine::points({}, false, 100, 100).empty());
    EXPECT_TRUE(CloseLine::points({5}, false, 100, 100).empty());
    EXPECT_TRUE(CloseLine::points({5, 5, 5}, false, 100, 100).empty());
    EXPECT_TRUE(CloseLine::points({-1, -1}, true, 100, 100).empty()) << "both floored to the same value";
}

TEST(CloseLine, ClosesAreMillionthsAsPrices) {
    qm::core::Bars bars;
    bars.close = {qm::core::Money{101'250'000}, qm::core::Money{99'500'000}};
    EXPECT_EQ(CloseLine::closes(bars), (std::vector<double>{101.25, 99.5}));
}
