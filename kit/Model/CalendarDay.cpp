/*
 * Converts between Day and Qt's dates through a day count from the epoch one way and calendar
 * parts the other, with an empty Day standing for anything invalid.
 */
#include "kit/Model/CalendarDay.h"

namespace qm::kit {

namespace {
// QDate's Julian day number of 1970-01-01.
constexpr qint64 kJulianDayOfEpoch = 2440588;
}  // namespace

QDate CalendarDay::date(core::Day day) { return QDate::fromJulianDay(kJulianDayOfEpoch + day.daysSinceEpoch()); }

QDateTime CalendarDay::start(core::Day day) {
    const QDateTime begins = date(day).startOfDay();
    if (begins.isValid()) return begins;
    return QDate(1, 1, 1).startOfDay(Qt::UTC);
}

core::Day CalendarDay::of(QDate date, QCalendar calendar) {
    if (!date.isValid()) return {};
    const QCalendar::YearMonthDay parts = calendar.partsFromDate(date);
    if (!parts.isValid()) return {};
    return core::Day{parts.year, parts.month, parts.day};
}

core::Day CalendarDay::of(const QDateTime& moment, QCalendar calendar) {
    if (!moment.isValid()) return {};
    // Local time comes first: 23:30 UTC in a zone two hours ahead belongs to the next day.
    return of(moment.toLocalTime().date(), calendar);
}

}  // namespace qm::kit
