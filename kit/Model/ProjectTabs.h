#pragma once
// What a project window lays out around its selection: the navigator's tab, the run tab, whether
// the script editor, the inspector and the line results show, the results' height, the pages a
// finished search or walk-forward opens on, the condition the results split trades by; and stepping between the runs of the shown script or
// portfolio, the security chart coming along. Every observed member, the run tab ("runTab") and
// the editor flag ("editorHidden") notify through changed(<member name>).
#include <QFuture>
#include <QObject>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/Model/FirstSessionStep.h"
#include "kit/Model/InspectorTab.h"
#include "kit/Model/NavigatorTab.h"
#include "kit/Model/Observed.h"
#include "kit/Model/RunEntry.h"
#include "kit/Model/RunTab.h"
#include "kit/Model/ScriptFile.h"
#include "kit/Model/SidebarItem.h"

namespace qm::core {
struct RunFolder;
}

namespace qm::kit {

class ProjectTabs : public ObservedModel {
    Q_OBJECT
public:
    // The page a finished study opens on.
    enum class SearchTab { verdict, stability, trials };
    enum class WalkForwardTab { verdict, folds, outOfSample };

    // A step to another run on the Chart tab, waiting for that run's folder to be read: the item
    // shown when the first of the quick steps was taken, and the run stepped to last.
    struct PendingRunStep {
        std::optional<SidebarItem> from;
        RunEntry to;
    };

    // What the layout reads of the project: the selection, the last item chosen in the Project
    // tab and the scripts, as they are at each call.
    struct Reads {
        const std::optional<SidebarItem>& selection;
        const std::optional<SidebarItem>& lastProjectSelection;
        const std::vector<ScriptFile>& scripts;
    };
    // What it asks of the project.
    struct Asks {
        std::function<void(std::optional<SidebarItem>)> setSelection;
        std::function<std::optional<RunEntry>()> selectedRun;
        std::function<std::optional<SearchEntry>()> selectedSearch;
        // The runs of the selected item's owner, in the order the project lists them.
        std::function<std::vector<RunEntry>()> ownerRuns;
        std::function<QFuture<std::shared_ptr<const core::RunFolder>>(const RunEntry&)> runFolder;
        // Records the place shown now in the Back and Forward history.
        std::function<void()> notePlace;
        // A step of the first session was taken.
        std::function<void(FirstSessionStep)> firstSessionStep;
    };
    ProjectTabs(const Reads& reads, Asks asks, QObject* parent = nullptr);

    // ---- The run tab and the editor ----
    RunTab runTab() const { return runTab_; }
    // A tab that fills the view hides the editor (remembered in editorHiddenByTab); another tab
    // brings back the editor such a tab hid.
    void setRunTab(RunTab tab);
    bool editorHidden() const { return editorHidden_; }
    void setEditorHidden(bool hidden);
    // Turns the navigator to `tab` and shows what it shows: the Project tab puts back the last
    // item chosen in it when a page was shown; the Runs and Data tabs show their pages.
    void showNavigator(NavigatorTab tab);

    // ---- Run stepping ----
    // The run a step to a newer (or older) run of the same owner reaches; none at the end of the
    // list, or while a study shows.
    std::optional<RunEntry> runStep(bool newer) const;
    void stepRun(bool newer);
    const std::optional<PendingRunStep>& pendingRunStep() const { return pendingRunStep_; }

    // ---- Observed layout ----
    QM_OBSERVED(NavigatorTab, navigator, setNavigator) = NavigatorTab::project;
    QM_OBSERVED(bool, showsLineResults, setShowsLineResults) = true;
    QM_OBSERVED(double, resultsHeight, setResultsHeight) = 340;
    QM_OBSERVED(InspectorTab, inspectorTab, setInspectorTab) = InspectorTab::settings;
    QM_OBSERVED(bool, editorHiddenByTab, setEditorHiddenByTab) = false;
    QM_OBSERVED(bool, showsInspector, setShowsInspector) = true;
    QM_OBSERVED(SearchTab, searchTab, setSearchTab) = SearchTab::verdict;
    QM_OBSERVED(WalkForwardTab, walkForwardTab, setWalkForwardTab) = WalkForwardTab::verdict;
    // The condition the results' split by condition divides the trades by, as typed.
    QM_OBSERVED(std::string, splitCondition, setSplitCondition);

private:
    const std::optional<SidebarItem>& selection_;
    const std::optional<SidebarItem>& lastProjectSelection_;
    const std::vector<ScriptFile>& scripts_;
    const Asks asks_;
    RunTab runTab_ = RunTab::overview;
    bool editorHidden_ = false;
    std::optional<PendingRunStep> pendingRunStep_;
};

}  // namespace qm::kit
