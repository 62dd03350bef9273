#include <gtest/gtest.h>

#include "core/values/Values.h"

using namespace qm::core;

TEST(Day, ReadsTheDateRule) {
    struct Case {
        const char* text;
        bool valid;
    } cases[] = {
        {"2024-02-31", true},  {"0000-01-01", true},  {"2024-13-01", false}, {"2024-00-10", false},
        {"2024-01-32", false}, {"2024-1-05", false},  {"2024-03-07T10:00", false}, {" 2024-03-07", false},
    };
    for (const auto& c : cases) EXPECT_EQ(Day::fromIso(c.text).has_value(), c.valid) << c.text;
    EXPECT_EQ(Day::fromIso("2024-03-07")->iso(), "2024-03-07");
    EXPECT_EQ((Day{999, 1, 2}).iso(), "0999-01-02");
}

TEST(Day, OrdersByYearMonthDayAndHashesLikeEquality) {
    EXPECT_LT((Day{2023, 12, 31}), (Day{2024, 1, 1}));
    EXPECT_LT((Day{2024, 1, 31}), (Day{2024, 2, 1}));
    EXPECT_LT((Day{2024, 2, 1}), (Day{2024, 2, 2}));
    EXPECT_EQ(std::hash<Day>()(Day{2024, 2, 1}), std::hash<Day>()(*Day::fromIso("2024-02-01")));
    EXPECT_NE((Day{2024, 2, 1}), (Day{2024, 1, 2}));
}

TEST(Day, CountsDaysAndWeekdays) {
    EXPECT_EQ((Day{1970, 1, 1}).daysSinceEpoch(), 0);
    EXPECT_EQ((Day{2000, 3, 1}).daysSinceEpoch(), 11017);
    EXPECT_EQ(Day::fromDaysSinceEpoch(19789), (Day{2024, 3, 7}));
    EXPECT_EQ((Day{2024, 3, 7}).weekday(), 4);   // a Thursday
    EXPECT_EQ((Day{2024, 3, 10}).weekday(), 7);  // a Sunday
    // An impossible date counts as the calendar would: 2024-02-31 is 2024-03-02.
    EXPECT_EQ(Day::fromDaysSinceEpoch((Day{2024, 2, 31}).daysSinceEpoch()), (Day{2024, 3, 2}));
    EXPECT_EQ(Day::fromDaysSinceEpoch((Day{1969, 12, 31}).daysSinceEpoch()), (Day{1969, 12, 31}));
}
