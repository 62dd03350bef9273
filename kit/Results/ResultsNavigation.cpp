#include "kit/Results/ResultsNavigation.h"

#include "kit/Model/ProjectComparisons.h"
#include "kit/Model/ProjectModel.h"
#include "kit/Results/ChartModel.h"
#include "kit/Results/RunAnalysis.h"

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
    return ClosedSpan<int64_t>{*start, std::max(*start, end)};
}

TimelineSpan ResultsNavigation::inspected(const std::optional<TimelineSpan>& stored, ClosedSpan<int64_t> range) {
    TimelineSpan span;
    if (stored && stored->zoom && stored->zoom->contains(range.lower) && stored->zoom->contains(range.upper))
        span.zoom = stored->zoom;
    if (stored) span.day = stored->day;
    span.range = range;
    return span;
}

void ResultsNavigation::showOnChart(ProjectModel& model, ChartModel& chart, const std::string& line) {
    auto hidden = chart.hidden();
    if (hidden.erase(line) > 0) chart.setHidden(std::move(hidden));
    chart.setLowerLine(line);
    model.setRunTab(RunTab::chart);
}

void ResultsNavigation::showOnTimeline(ProjectModel& model, const core::RunBreakdown::Fall& fall,
                                       const core::RunFolder& run, const RunAnalysis& analysis) {
    auto entry = model.runEntry(run.url.filename().string());
    if (!entry) return;
    std::vector<core::Day> days;
    days.reserve(analysis.curve.samples.size());
    for (const auto& s : analysis.curve.samples) days.push_back(s.day);
    auto range = fallRange(days, fall.peak, fall.recovered);
    if (!range) return;
    auto spans = model.comparisons().timelines();
    spans[entry->id()] = TimelineSpan{std::nullopt, range, std::nullopt};
    model.comparisons().setTimelines(spans);
    model.setRunTab(RunTab::timeline);
}

void ResultsNavigation::inspectOnTimeline(ProjectModel& model, ClosedSpan<int64_t> range, const RunEntry& run) {
    auto spans = model.comparisons().timelines();
    auto it = spans.find(run.id());
    std::optional<TimelineSpan> stored;
    if (it != spans.end()) stored = it->second;
    spans[run.id()] = inspected(stored, range);
    model.comparisons().setTimelines(spans);
    model.setRunTab(RunTab::timeline);
    if (model.inspectorTab() != InspectorTab::range) model.setInspectorTab(InspectorTab::range);
    if (!model.showsInspector()) model.setShowsInspector(true);
}

// The project model's navigation actions.

void ProjectModel::showOnChart(const core::RunFolder& run, const std::string& line) {
    ResultsNavigation::showOnChart(*this, *ChartModel::model(run), line);
}

void ProjectModel::showOnTimeline(const core::RunBreakdown::Fall& fall, const core::RunFolder& run,
                                  const RunAnalysis& analysis) {
    ResultsNavigation::showOnTimeline(*this, fall, run, analysis);
}

void ProjectModel::inspectOnTimeline(ClosedSpan<int64_t> range, const RunEntry& run) {
    ResultsNavigation::inspectOnTimeline(*this, range, run);
}

}  // namespace qm::kit
