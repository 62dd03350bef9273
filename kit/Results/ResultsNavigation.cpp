/*
 * Turns the dates of a fall into day indexes on the equity curve, and builds the span that marks
 * such a range, carrying over what still fits from the stored one. Both functions work only on
 * their arguments.
 */
#include "kit/Model/ProjectTabs.h"
#include "kit/Results/ResultsNavigation.h"

#include <algorithm>

namespace qm::kit {

std::optional<ClosedSpan<int64_t>> ResultsNavigation::fallRange(const std::vector<core::Day>& days,
                                                                const core::Day& peak,
                                                                const std::optional<core::Day>& recovered) {
    if (days.empty()) return std::nullopt;
    auto firstFrom = [&days](const core::Day& d) -> std::optional<int64_t> {
        for (size_t i = 0; i < days.size(); ++i)
            if (!(days[i] < d)) return int64_t(i);
        return std::nullopt;
    };
    auto start = firstFrom(peak);
    if (!start) return std::nullopt;
    const int64_t last = int64_t(days.size()) - 1;
    int64_t end = last;
    if (recovered) end = firstFrom(*recovered).value_or(last);
    // Raising the end to the start keeps the span in order when the recovery is dated before the
    // peak.
    return ClosedSpan<int64_t>{*start, std::max(*start, end)};
}

TimelineSpan ResultsNavigation::inspected(const std::optional<TimelineSpan>& stored, ClosedSpan<int64_t> range) {
    TimelineSpan span;
    // A zoom that misses either end is not carried over.
    if (stored && stored->zoom && stored->zoom->contains(range.lower) && stored->zoom->contains(range.upper))
        span.zoom = stored->zoom;
    if (stored) span.day = stored->day;
    span.range = range;
    return span;
}

}  // namespace qm::kit
