#pragma once
// What the Returns tab is given by the window that places it: the run, its analysis, the engine's
// breakdown when it has arrived, the run set beside it, and the commands that open the Timeline.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/results/RunBreakdown.h"
#include "core/run/RunFolder.h"
#include "kit/Results/ConditionSplit.h"
#include "kit/Results/DataMismatch.h"
#include "kit/Results/DayZoom.h"
#include "kit/Results/ReturnsFigures.h"
#include "kit/Results/RunAnalysis.h"

namespace qm::kit {

struct ReturnsInputs {
    std::shared_ptr<const core::RunFolder> run;
    std::shared_ptr<const RunAnalysis> analysis;
    std::shared_ptr<const core::RunBreakdown> breakdown;  // null until it arrives
    // The run set beside this one on the Summary: its folder, folder name and title.
    std::shared_ptr<const core::RunFolder> comparedRun;
    std::string comparedFolder;
    std::string comparedTitle;
    // The window's "compare on tabs" switch, shared with the Timeline.
    std::function<bool()> comparesOnTabs;
    std::function<void(bool)> setComparesOnTabs;
    // Opens the Timeline with a range of days picked (a heatmap month, a worst fall); unset when
    // the project has no entry for the run.
    std::function<void(DayWindow)> inspectOnTimeline;
    // Opens the Timeline with a worst fall's days picked; when unset, the fall is inspected instead.
    std::function<void(const core::RunBreakdown::Fall&)> showOnTimeline;
    // The window's condition split (its engine, open data and condition); unset members leave the
    // section its own condition and no data.
    ConditionSplitHost split;
    // How the run's data differs from the project's, when it does.
    std::optional<DataMismatch> mismatch;
};

// The benchmark's display name: its ticker on the run's last day, else "Benchmark"; nothing when
// the run's curve has no benchmark.
std::optional<std::string> benchmarkName(const core::RunFolder& run, const RunAnalysis& analysis);

}  // namespace qm::kit
