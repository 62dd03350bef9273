/*
 * Cuts the run's days into consecutive periods and maps each day back to its period, by counting
 * through the periods' lengths. Both walks need the days in ascending order.
 */
#include "engine/sim/LinePeriods.h"

#include <algorithm>

namespace qm::engine::sim {

std::vector<core::LineResults::Period> linePeriods(std::span<const data::DayNumber> days) {
    std::vector<core::LineResults::Period> out;
    if (days.empty()) return out;
    const int firstYear = data::dayOf(days.front()).year, lastYear = data::dayOf(days.back()).year;
    // Counts calendar years touched, not full ones: a run from December to January of the year
    // after next covers three.
    if (lastYear - firstYear + 1 >= 3) {
        for (data::DayNumber d : days) {
            const core::Day day = data::dayOf(d);
            if (out.empty() || data::dayOf(data::dayNumber(out.back().from)).year != day.year) out.push_back({day, 0});
            ++out.back().days;
        }
        return out;
    }
    const size_t n = days.size(), spans = std::min<size_t>(10, n);
    for (size_t p = 0; p < spans; ++p) {
        // Rounding down spreads the remainder: 25 days in 10 spans get lengths 2, 3, 2, 3 and so
        // on.
        const size_t from = p * n / spans, to = (p + 1) * n / spans;
        out.push_back({data::dayOf(days[from]), static_cast<int64_t>(to - from)});
    }
    return out;
}

std::vector<size_t> periodOfDays(std::span<const data::DayNumber> days, const std::vector<core::LineResults::Period>& periods) {
    std::vector<size_t> out;
    out.reserve(days.size());
    size_t p = 0;
    int64_t left = periods.empty() ? 0 : periods[0].days;
    for (size_t k = 0; k < days.size(); ++k) {
        while (left == 0 && p + 1 < periods.size()) left = periods[++p].days;
        out.push_back(p);
        --left;
    }
    return out;
}

}  // namespace qm::engine::sim
