#pragma once
// What the Timeline tab is given by the window that places it: the run, its analysis, the run set
// beside it, and the run's stored span with the few commands that change it. The window wires these
// to its project model; `TimelineSpanStore` keeps spans in memory for a tab shown on its own.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "core/run/RunFolder.h"
#include "kit/Results/RunAnalysis.h"
#include "kit/Results/Series.h"
#include "kit/Results/TimelineScale.h"

namespace qm::kit {

struct TimelineComparison {
    std::string folderName;  // the compared run's folder name
    std::string title;
    EquityCurve curve;
};

struct TimelineInputs {
    std::filesystem::path runPath;  // the run folder; its name identifies the run
    std::shared_ptr<const core::RunFolder> run;
    std::shared_ptr<const RunAnalysis> analysis;
    std::optional<TimelineComparison> compared;
    bool comparesOnTabs = true;

    // The run's stored span; an empty span when the project has no entry for the run.
    std::function<TimelineShownSpan()> span;
    // Applies a change to the stored span (nothing when the project has no entry for the run).
    std::function<void(const TimelineShownSpan&)> setSpan;
    // A click on a day: stores it and turns the inspector to Holdings.
    std::function<void(int64_t)> pickDay;
    // A range was picked: the inspector turns to Range unless it shows it.
    std::function<void()> showRange;
    // The range was cleared: an inspector showing Range turns to Info.
    std::function<void()> rangeCleared;
    // Another view picked a day: the timeline takes the keyboard focus.
    std::function<int64_t()> dayPicks;
};

// Spans kept in memory by run folder name, as the project window keeps them while it is open.
class TimelineSpanStore {
public:
    TimelineShownSpan span(const std::string& run) const;
    void setSpan(const std::string& run, const TimelineShownSpan& span) { spans_[run] = span; }
    void pickDay(const std::string& run, int64_t day);
    int64_t dayPicks() const { return picks_; }
    // Inputs wired to this store for the run.
    TimelineInputs inputs(const std::filesystem::path& runPath, std::shared_ptr<const core::RunFolder> run,
                          std::shared_ptr<const RunAnalysis> analysis);
    std::string inspectorPage = "info";

private:
    std::map<std::string, TimelineShownSpan> spans_;
    int64_t picks_ = 0;
};

}  // namespace qm::kit
