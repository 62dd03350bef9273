#pragma once
// The days behind the ways from a figure to the Timeline: the day indexes a fall of the equity
// curve covers, and the span a run gets when a range of its days is inspected
// (kit/Model/ProjectFigureLinks.h takes the user there).
#include <optional>
#include <string>
#include <vector>

#include "core/results/RunBreakdown.h"
#include "kit/Model/ClosedSpan.h"
#include "kit/Model/SidebarItem.h"

namespace qm::kit {

struct ResultsNavigation {
    // The day indexes a fall covers among the curve's days: from the first day on or after its
    // peak to the first on or after its recovery (the last day when it has not recovered, or
    // when no day is that late). None for an empty curve or a peak after the last day.
    static std::optional<ClosedSpan<int64_t>> fallRange(const std::vector<core::Day>& days, const core::Day& peak,
                                                        const std::optional<core::Day>& recovered);
    // The span a run gets when a range is inspected: the stored zoom only while it holds both ends,
    // the stored picked day kept.
    static TimelineSpan inspected(const std::optional<TimelineSpan>& stored, ClosedSpan<int64_t> range);
};

}  // namespace qm::kit
