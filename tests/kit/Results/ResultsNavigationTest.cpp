// Which days a fall of the equity curve picks on the Timeline, and what an inspected range keeps
// of the run's stored zoom and picked day.
#include <gtest/gtest.h>

#include "kit/Results/ResultsNavigation.h"

using namespace qm;
using namespace qm::kit;

namespace {

core::Day d(int year, int month, int day) { return core::Day{year, month, day}; }

const std::vector<core::Day> days = {d(2020, 1, 2), d(2020, 1, 3), d(2020, 1, 6), d(2020, 1, 7), d(2020, 1, 8)};

}  // namespace

TEST(ResultsNavigation, AFallPicksFromItsPeakToItsRecovery) {
    struct Case {
        core::Day peak;
        std::optional<core::Day> recovered;
        std::optional<ClosedSpan<int64_t>> range;
    };
    const Case cases[] = {
        {d(2020, 1, 3), d(2020, 1, 7), ClosedSpan<int64_t>{1, 3}},
        // A peak on a day without a sample starts at the next sample.
        {d(2020, 1, 4), d(2020, 1, 7), ClosedSpan<int64_t>{2, 3}},
        // Not recovered: to the run's end; recovered after the last sample: the end too.
        {d(2020, 1, 3), std::nullopt, ClosedSpan<int64_t>{1, 4}},
        {d(2020, 1, 3), d(2021, 1, 1), ClosedSpan<int64_t>{1, 4}},
        // A peak on the last day is one day.
        {d(2020, 1, 8), std::nullopt, ClosedSpan<int64_t>{4, 4}},
        // A peak after the last sample picks nothing.
        {d(2020, 2, 1), std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(ResultsNavigation::fallRange(days, c.peak, c.recovered), c.range) << c.peak.iso();
    EXPECT_FALSE(ResultsNavigation::fallRange({}, d(2020, 1, 3), std::nullopt));
}

TEST(ResultsNavigation, AnInspectedRangeKeepsAZoomThatHoldsItAndThePickedDay) {
    const TimelineSpan stored{ClosedSpan<int64_t>{10, 50}, ClosedSpan<int64_t>{12, 14}, 30};
    TimelineSpan inside = ResultsNavigation::inspected(stored, {20, 40});
    EXPECT_EQ(inside.zoom, stored.zoom);
    EXPECT_EQ(inside.range, (ClosedSpan<int64_t>{20, 40}));
    EXPECT_EQ(inside.day, 30);
    TimelineSpan outside = ResultsNavigation::inspected(stored, {5, 40});
    EXPECT_FALSE(outside.zoom);
    EXPECT_EQ(outside.day, 30);
    TimelineSpan fresh = ResultsNavigation::inspected(std::nullopt, {1, 2});
    EXPECT_FALSE(fresh.zoom);
    EXPECT_FALSE(fresh.day);
    EXPECT_EQ(fresh.range, (ClosedSpan<int64_t>{1, 2}));
}
