#pragma once
// What a project window compares a run with and how it looks at a run's days: the run each run is
// compared with (its chosen comparison, else its script's baseline, else the run before it), the
// baselines, whether the result tabs show the comparison, and per run the Timeline's zoom, the
// inspected range and the picked day. Notifies changed("timelines"), changed("dayPicks"),
// changed("compareChoices") and changed("comparesOnTabs") when those change.
#include <QObject>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "kit/Model/ClosedSpan.h"
#include "kit/Model/InspectorTab.h"
#include "kit/Model/Observed.h"
#include "kit/Model/RunEntry.h"
#include "kit/Model/SidebarItem.h"

namespace qm::kit {

class ProjectFolders;
class RunsViewState;

class ProjectComparisons : public ObservedModel {
    Q_OBJECT
public:
    using TimelineMap = std::map<std::string, TimelineSpan>;
    using CompareMap = std::map<std::string, CompareChoice>;

    // What the comparisons read of the project: its runs, their folders (for the run before a
    // run), the run library's marks that keep the baselines, and the inspector's tab, as they are
    // at each call.
    struct Reads {
        const std::vector<RunEntry>& runs;
        const ProjectFolders& folders;
        RunsViewState& runsView;
        const InspectorTab& inspectorTab;
    };
    // What they ask of the project.
    struct Asks {
        // The run the selection shows, if any.
        std::function<std::optional<RunEntry>()> selectedRun;
        // Chooses these runs in the Runs view, announced even when they were chosen already.
        std::function<void(std::set<std::string>)> chooseRuns;
        std::function<void(std::optional<SidebarItem>)> setSelection;
        std::function<void(InspectorTab)> setInspectorTab;
    };
    ProjectComparisons(const Reads& reads, Asks asks, QObject* parent = nullptr);

    // The run `run` is compared with: its chosen comparison, else the default one; none when that
    // is the run itself or names no listed run.
    std::optional<RunEntry> comparedRun(const RunEntry& run) const;
    // The baseline of the run's script when there is one other than the run, else the previous run.
    CompareChoice defaultCompareChoice(const RunEntry& run) const;
    // The listed run marked as the baseline of the script (or portfolio) `owner`.
    std::optional<RunEntry> baseline(const std::string& owner) const;
    // Marks the run as the owner's baseline (none clears it), written with the run library.
    void setBaseline(const std::optional<RunEntry>& run, const std::string& owner);
    // The run before it of the same script; for a preview, the script's newest run.
    std::optional<RunEntry> previousRun(const RunEntry& run) const;
    // Shows the Runs view with the run and the one before it chosen; nothing without one before.
    void compareWithPrevious(const RunEntry& run);

    // The selected run's inspected range of day indexes and its picked day, when it has them.
    std::optional<ClosedSpan<int64_t>> inspectionRange() const;
    std::optional<int64_t> timelineDay() const;
    // Picks a day of the run's Timeline and opens the Holdings inspector; every pick is counted,
    // the same day picked again too.
    void pickDay(int64_t day, const std::string& folderName);

    QM_OBSERVED(TimelineMap, timelines, setTimelines);
    QM_OBSERVED(int64_t, dayPicks, setDayPicks) = 0;
    QM_OBSERVED(CompareMap, compareChoices, setCompareChoices);
    QM_OBSERVED(bool, comparesOnTabs, setComparesOnTabs) = true;

private:
    const std::vector<RunEntry>& runs_;
    const ProjectFolders& folders_;
    RunsViewState& runsView_;
    const InspectorTab& inspectorTab_;
    const Asks asks_;
};

}  // namespace qm::kit
