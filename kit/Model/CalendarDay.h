#pragma once
// Between a Day and Qt's dates. A Day's fields are handed to the calendar as they stand, and the
// calendar carries them over as it would (2024-02-31 is 2024-03-02, month 13 the next January),
// so every Day names a date.
#include <QCalendar>
#include <QDate>
#include <QDateTime>

#include "core/values/Day.h"

namespace qm::kit {

struct CalendarDay {
    // The date of the day (proleptic Gregorian).
    static QDate date(core::Day day);
    // The moment the day begins in the local time zone; the distant past (0001-01-01, UTC) when
    // the zone gives the day no beginning.
    static QDateTime start(core::Day day);
    // The year, month and day of the date in the calendar; 0 for each when the date is invalid.
    static core::Day of(QDate date, QCalendar calendar = QCalendar());
    // The day of the moment, in the local time zone.
    static core::Day of(const QDateTime& moment, QCalendar calendar = QCalendar());
};

}  // namespace qm::kit
