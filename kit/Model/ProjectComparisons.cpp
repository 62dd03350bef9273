// The run each run is compared with, the baselines, and each run's Timeline state.
#include "kit/Model/ProjectComparisons.h"

#include "core/io/Files.h"
#include "kit/History/RunsViewState.h"
#include "kit/Model/ProjectFolders.h"

namespace qm::kit {

// Choices and Timeline states are kept by run folder name, while runs are looked up in the
// project's live list, so a name whose run has gone resolves to none. comparedRun takes the stored
// choice or defaultCompareChoice and turns it into a listed run. Baselines live in the run library
// and are changed through its view state, not here.
ProjectComparisons::ProjectComparisons(const Reads& reads, Asks asks, QObject* parent)
    : ObservedModel(parent),
      runs_(reads.runs),
      folders_(reads.folders),
      runsView_(reads.runsView),
      inspectorTab_(reads.inspectorTab),
      asks_(std::move(asks)) {}

std::optional<RunEntry> ProjectComparisons::baseline(const std::string& owner) const {
    const auto& baselines = runsView_.library().baselines;
    auto it = baselines.find(owner);
    if (it == baselines.end()) return std::nullopt;
    for (const auto& r : runs_)
        if (sameText(r.id(), it->second)) return r;
    return std::nullopt;
}

// If run A is its script's baseline, B gets the baseline choice and A gets the previous run, so
// that A isn't set against itself.
CompareChoice ProjectComparisons::defaultCompareChoice(const RunEntry& run) const {
    auto b = baseline(run.script);
    return b && !sameText(b->id(), run.id()) ? CompareChoice::baseline() : CompareChoice::previous();
}

std::optional<RunEntry> ProjectComparisons::comparedRun(const RunEntry& run) const {
    auto it = compareChoices_.find(run.id());
    const CompareChoice choice = it == compareChoices_.end() ? defaultCompareChoice(run) : it->second;
    switch (choice.kind) {
        case CompareChoice::Case::baseline: {
            auto b = baseline(run.script);
            // Unlike the default, a stored baseline choice doesn't fall back to the previous run:
            // on the baseline itself it gives none.
            if (!b || sameText(b->id(), run.id())) return std::nullopt;
            return b;
        }
        case CompareChoice::Case::previous: return previousRun(run);
        case CompareChoice::Case::none: return std::nullopt;
        case CompareChoice::Case::run:
            if (sameText(choice.payload, run.id())) return std::nullopt;
            for (const auto& r : runs_)
                if (sameText(r.id(), choice.payload)) return r;
            return std::nullopt;
    }
    return std::nullopt;
}

void ProjectComparisons::setBaseline(const std::optional<RunEntry>& run, const std::string& owner) {
    const std::optional<std::string> folderName = run ? std::optional(run->id()) : std::nullopt;
    runsView_.mark([&](RunLibrary& library) { library.setBaseline(folderName, owner); });
}

std::optional<RunEntry> ProjectComparisons::previousRun(const RunEntry& run) const { return folders_.previousRun(run); }

void ProjectComparisons::compareWithPrevious(const RunEntry& run) {
    auto previous = previousRun(run);
    if (!previous) return;
    // The runs are chosen before the view is selected, so it opens with both already in place.
    asks_.chooseRuns({run.id(), previous->id()});
    asks_.setSelection(SidebarItem::history());
}

std::optional<ClosedSpan<int64_t>> ProjectComparisons::inspectionRange() const {
    auto run = asks_.selectedRun();
    if (!run) return std::nullopt;
    auto it = timelines_.find(run->id());
    // None has three causes: no selected run, no Timeline entry for it, or an entry without a
    // range.
    return it == timelines_.end() ? std::nullopt : it->second.range;
}

std::optional<int64_t> ProjectComparisons::timelineDay() const {
    auto run = asks_.selectedRun();
    if (!run) return std::nullopt;
    auto it = timelines_.find(run->id());
    return it == timelines_.end() ? std::nullopt : it->second.day;
}

void ProjectComparisons::pickDay(int64_t day, const std::string& folderName) {
    // Creates the entry on a run's first pick and otherwise leaves its range as it was. The map is
    // changed in place, past setTimelines, so the notice has to be sent by hand.
    timelines_[folderName].day = day;
    notify("timelines");
    if (inspectorTab_ != InspectorTab::holdings) asks_.setInspectorTab(InspectorTab::holdings);
    // Picking day 12 twice leaves the day the same but moves the count from, say, 3 to 4, which is
    // how listeners learn of the second pick.
    setDayPicks(dayPicks_ + 1);
}

}  // namespace qm::kit
