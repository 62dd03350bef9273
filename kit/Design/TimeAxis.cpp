/*
 * Chooses the ticks of a date axis by trying years, then months, then days, and stops at the first
 * unit that gives at least two; days are the last resort. Candidates are midnights in the given
 * zone, kept only when they fall inside the range.
 */
#include "kit/Design/TimeAxis.h"

#include "kit/Results/ChartScale.h"

namespace qm::kit {

namespace {
QDateTime axisMidnight(QDate d, const QTimeZone& zone) { return QDateTime(d, QTime(0, 0), zone); }
}  // namespace

std::vector<QDateTime> TimeAxis::yearTicks(const QDateTime& lower, const QDateTime& upper, const QTimeZone& zone) {
    const QDateTime lo = lower.toTimeZone(zone), hi = upper.toTimeZone(zone);
    std::vector<QDateTime> out;
    for (int year : ChartScale::yearTicks(lo.date().year(), hi.date().year(), 12)) {
        const QDateTime start = axisMidnight(QDate(year, 1, 1), zone);
        // A zone can skip midnight when its clocks change, so a start that isn't valid is left
        // out.
        if (!start.isValid()) continue;
        if (lower <= start && start <= upper) out.push_back(start);
    }
    return out;
}

TimeAxis TimeAxis::of(const QDateTime& lower, const QDateTime& upper, const QTimeZone& zone) {
    TimeAxis axis;
    axis.ticks = yearTicks(lower, upper, zone);
    if (axis.ticks.size() >= 2) {
        axis.format = DateText::Tick::year;
        return axis;
    }
    // A single year start may be left from the attempt above; it must not mix with month or day
    // ticks.
    axis.ticks.clear();
    const QDateTime lo = lower.toTimeZone(zone);
    // Whole days from lower to upper.
    int64_t days = lo.date().daysTo(upper.toTimeZone(zone).date());
    while (days > 0 && lo.addDays(days) > upper) --days;
    if (days < 0) days = 0;

    const QDateTime monthStart = axisMidnight(QDate(lo.date().year(), lo.date().month(), 1), zone);
    std::vector<QDateTime> months;
    // No month is shorter than 28 days, so this many steps reach past the upper end; the test
    // below drops the surplus.
    for (int64_t i = 0; i <= days / 28 + 1; ++i) {
        const QDateTime c = monthStart.addMonths(int(i));
        if (c.isValid() && lower < c && c <= upper) months.push_back(c);
    }
    if (months.size() >= 2) {
        const size_t n = months.size();
        int step = 12;
        // The smallest step leaving at most 8 ticks, rounding up: 20 months give 20, 10, then 7,
        // so the step is 3. Counting from January then keeps January, April, July and October.
        for (int s : {1, 2, 3, 6, 12})
            if ((n + size_t(s) - 1) / size_t(s) <= 8) {
                step = s;
                break;
            }
        for (const auto& c : months)
            if ((c.date().month() - 1) % step == 0) axis.ticks.push_back(c);
        axis.format = DateText::Tick::month;
        return axis;
    }
    int step = 28;
    // Whole-number division: for 30 days the steps give 30, 15, then 6, so ticks stand 5 days
    // apart.
    for (int s : {1, 2, 5, 7, 14, 28})
        if (days / s <= 8) {
            step = s;
            break;
        }
    const QDateTime dayStart = axisMidnight(lo.date(), zone);
    for (int64_t k = 0; k <= days; k += step) {
        const QDateTime c = dayStart.addDays(k);
        if (c.isValid() && lower <= c && c <= upper) axis.ticks.push_back(c);
    }
    axis.format = DateText::Tick::day;
    return axis;
}

}  // namespace qm::kit
