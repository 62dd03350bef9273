#pragma once
// What the Timeline tab is given by the window that places it: the run, its analysis, the run set
// beside it, and the run's stored span with the few commands that change it. The window wires these
// to its project model; `TimelineSpanStore` keeps spans in memory for a tab shown on its own.
#include <cstdint>
#include <QPointer>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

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
    // The bar's "Beside …" toggle switches comparisons on tabs (the Returns tab shares the switch).
    std::function<void(bool)> setComparesOnTabs;
    // Calls `changed` with the member's name whenever the stored spans ("timelines"), the count of day
    // picks ("dayPicks") or comparisons on tabs ("comparesOnTabs") change elsewhere, for as long as
    // `context` lives.
    std::function<void(QObject* context, std::function<void(const QString& member)> changed)> watch;
    // Comparisons on tabs as they stand now.
    std::function<bool()> readComparesOnTabs;
};

// Spans kept in memory by run folder name, as the project window keeps them while it is open.
class TimelineSpanStore {
public:
    TimelineShownSpan span(const std::string& run) const;
    void setSpan(const std::string& run, const TimelineShownSpan& span);
    void pickDay(const std::string& run, int64_t day);
    int64_t dayPicks() const { return picks_; }
    bool comparesOnTabs() const { return comparesOnTabs_; }
    void setComparesOnTabs(bool on);
    // Inputs wired to this store for the run.
    TimelineInputs inputs(const std::filesystem::path& runPath, std::shared_ptr<const core::RunFolder> run,
                          std::shared_ptr<const RunAnalysis> analysis);
    std::string inspectorPage = "info";

private:
    void tell(const QString& member);
    std::map<std::string, TimelineShownSpan> spans_;
    int64_t picks_ = 0;
    bool comparesOnTabs_ = true;
    std::vector<std::pair<QPointer<QObject>, std::function<void(const QString&)>>> watchers_;
};

}  // namespace qm::kit
