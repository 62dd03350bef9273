// Days and Qt's dates.
#include <gtest/gtest.h>

#include <QTimeZone>

#include "kit/Model/CalendarDay.h"

using namespace qm;
using namespace qm::kit;

TEST(CalendarDay, DatesOfDaysAndBack) {
    struct Case {
        core::Day day;
        QDate date;
    };
    const Case cases[] = {
        {{2024, 2, 29}, QDate(2024, 2, 29)}, {{1970, 1, 1}, QDate(1970, 1, 1)}, {{1899, 12, 31}, QDate(1899, 12, 31)},
        {{2024, 2, 31}, QDate(2024, 3, 2)},   // carried over as the calendar would
        {{2023, 13, 1}, QDate(2024, 1, 1)},   {{2024, 3, 0}, QDate(2024, 2, 29)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CalendarDay::date(c.day), c.date) << c.day.iso();
        EXPECT_EQ(CalendarDay::of(c.date), core::Day::fromDaysSinceEpoch(c.day.daysSinceEpoch())) << c.day.iso();
    }
    EXPECT_EQ(CalendarDay::of(QDate()), core::Day{});
    // Another calendar gives its own fields for the same date.
    EXPECT_EQ(CalendarDay::of(QDate(2024, 1, 1), QCalendar(QCalendar::System::Julian)), (core::Day{2023, 12, 19}));
}

TEST(CalendarDay, TheDayBeginsInTheLocalZoneAndAMomentFallsOnItsLocalDay) {
    const QByteArray saved = qgetenv("TZ");
    qputenv("TZ", "America/Sao_Paulo");  // 2018-11-04 began at 01:00: midnight was skipped
    const QDateTime start = CalendarDay::start({2018, 11, 4});
    EXPECT_EQ(start.date(), QDate(2018, 11, 4));
    EXPECT_EQ(start.time(), QTime(1, 0));
    EXPECT_EQ(CalendarDay::start({2024, 5, 6}).time(), QTime(0, 0));
    // 02:30 UTC on the 6th is still the 5th in São Paulo.
    EXPECT_EQ(CalendarDay::of(QDateTime(QDate(2024, 5, 6), QTime(2, 30), QTimeZone::utc())), (core::Day{2024, 5, 5}));
    EXPECT_EQ(CalendarDay::of(QDateTime()), core::Day{});
    if (saved.isEmpty()) qunsetenv("TZ");
    else qputenv("TZ", saved);
}
