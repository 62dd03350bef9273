/*
 * Checks the date value in its three forms: ISO text, year-month-day fields and a count of days
 * since 1970-01-01. Reading text is strict about shape but checks the day only against 1 to 31,
 * while a date built from fields may hold any numbers and is still written out. Going through the
 * day count turns an impossible date into a real one.
 */
#include <gtest/gtest.h>

#include "core/values/Values.h"

using namespace qm::core;

TEST(Day, ReadsTheDateRule) {
    // 2024-02-31 is valid because the day's limit does not depend on the month.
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

TEST(Day, WritesWhatTheIsoFormatWritesOnEitherSideOfFourDigits) {
    // Padding counts the minus sign: -1 fills four places as `-001`, and -4 fills two as `-4`.
    // Longer numbers are not cut.
    struct Case {
        Day day;
        const char* text;
    } cases[] = {
        {{0, 1, 1}, "0000-01-01"},      {{9999, 12, 31}, "9999-12-31"}, {{10000, 1, 1}, "10000-01-01"},
        {{-1, 2, 3}, "-001-02-03"},     {{2024, 0, 0}, "2024-00-00"},   {{2024, 99, 99}, "2024-99-99"},
        {{2024, 100, 5}, "2024-100-05"}, {{2024, 7, -4}, "2024-07--4"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.day.iso(), c.text) << c.text;
    // 99 × 60 + 59 splits into 99 and 59. For -5 the division truncates towards zero, giving hour
    // 0 and minute -5.
    struct MomentCase {
        std::optional<int> minute;
        const char* text;
    } moments[] = {{std::nullopt, "2024-03-07"}, {0, "2024-03-07 00:00"}, {23 * 60 + 59, "2024-03-07 23:59"},
                   {99 * 60 + 59, "2024-03-07 99:59"}, {100 * 60, "2024-03-07 100:00"}, {-5, "2024-03-07 00:-5"}};
    for (const auto& c : moments) EXPECT_EQ((Moment{Day{2024, 3, 7}, c.minute}).iso(), c.text) << c.text;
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
    // 10,957 days lead to 2000-01-01, then 31 for January and 29 for February, a leap month:
    // 11,017.
    EXPECT_EQ((Day{2000, 3, 1}).daysSinceEpoch(), 11017);
    EXPECT_EQ(Day::fromDaysSinceEpoch(19789), (Day{2024, 3, 7}));
    EXPECT_EQ((Day{2024, 3, 7}).weekday(), 4);   // a Thursday
    EXPECT_EQ((Day{2024, 3, 10}).weekday(), 7);  // a Sunday
    // An impossible date counts as the calendar would: 2024-02-31 is 2024-03-02.
    EXPECT_EQ(Day::fromDaysSinceEpoch((Day{2024, 2, 31}).daysSinceEpoch()), (Day{2024, 3, 2}));
    // The day before the epoch has a negative count, which must convert back too.
    EXPECT_EQ(Day::fromDaysSinceEpoch((Day{1969, 12, 31}).daysSinceEpoch()), (Day{1969, 12, 31}));
}
