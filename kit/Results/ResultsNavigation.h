#pragma once
// Taking the user from a figure to the place where it can be seen in detail: a script line on the
// Chart tab, a fall of the equity curve or a range of days on the Timeline. The actions only set
// state (the run's chart model, the run's timeline span, the run tab, the inspector); the tabs
// follow it. Nothing here fails visibly: a run the project does not list, an empty curve or a fall
// past the last sample leave everything as it was. The project model's showOnChart,
// showOnTimeline and inspectOnTimeline are these.
#include <optional>
#include <string>
#include <vector>

#include "core/results/RunBreakdown.h"
#include "core/run/RunFolder.h"
#include "kit/Model/ClosedSpan.h"
#include "kit/Model/RunEntry.h"
#include "kit/Model/SidebarItem.h"

namespace qm::kit {

class ChartModel;
class ProjectModel;
struct RunAnalysis;

struct ResultsNavigation {
    // The day indexes a fall covers among the curve's days: from the first day on or after its
    // peak to the first on or after its recovery (the last day when it has not recovered, or
    // when no day is that late). None for an empty curve or a peak after the last day.
    static std::optional<ClosedSpan<int64_t>> fallRange(const std::vector<core::Day>& days, const core::Day& peak,
                                                        const std::optional<core::Day>& recovered);
    // The span a run gets when a range is inspected: the stored zoom only while it holds both ends,
    // the stored picked day kept.
    static TimelineSpan inspected(const std::optional<TimelineSpan>& stored, ClosedSpan<int64_t> range);

    // The chart model's lower pane on the script line, taken off the hidden lines; then the Chart tab.
    static void showOnChart(ProjectModel& model, ChartModel& chart, const std::string& line);
    // The Timeline with the fall's days picked (any zoom and picked day dropped).
    static void showOnTimeline(ProjectModel& model, const core::RunBreakdown::Fall& fall, const core::RunFolder& run,
                               const RunAnalysis& analysis);
    // The Timeline with the range picked and the Range inspector open.
    static void inspectOnTimeline(ProjectModel& model, ClosedSpan<int64_t> range, const RunEntry& run);
};

}  // namespace qm::kit
