// What follows the project model's selection, the tabs' part made with the window, and the place
// the window shows.
#include <QtConcurrent>
#include <algorithm>
#include <fstream>
#include <sstream>

#include "core/io/Files.h"
#include "kit/Model/LockboxStatus.h"
#include "kit/Model/ProjectLockbox.h"
#include "kit/Model/ProjectModel.h"
#include "kit/Model/RememberedShown.h"
#include "kit/Model/ProjectRenames.h"
#include "kit/Model/ProjectTabs.h"
#include "kit/Model/RegularFile.h"
#include "kit/Model/SampleProject.h"
#include "kit/Results/ChartModel.h"
#include "kit/Results/RunAnalysis.h"

namespace qm::kit {

namespace fs = std::filesystem;

// ---- Following the selection ----

void ProjectModel::afterSelection(const std::optional<SidebarItem>& item) {
    // An empty selection skips this whole block, so the navigator, the last project item and the
    // visited list stay as they are; only the notePlace call at the end still runs.
    if (item) {
        using C = SidebarItem::Case;
        switch (item->kind) {
            case C::script:
            case C::portfolio:
            case C::run:
            case C::search: {
                selected_.setLastProjectSelection(item);
                RememberedShown::write(folder_, *item);
                // A study chosen among the runs stays chosen there, where its row is.
                const bool studyAmongRuns = item->kind == C::search && tabs_->navigator() == NavigatorTab::runs;
                // Example: a script chosen while the runs or data navigator is up brings the
                // project navigator back. So does a run chosen in the runs navigator, while a
                // search chosen there stays. The issues navigator is left alone in every case
                // here.
                if ((tabs_->navigator() == NavigatorTab::runs && !studyAmongRuns) ||
                    tabs_->navigator() == NavigatorTab::data)
                    tabs_->setNavigator(NavigatorTab::project);
                // The item carries only an id, so the listed runs or searches are walked to find
                // the script it belongs to, and the choice is stored under that script. An id that
                // matches no entry changes no choice.
                if (item->kind == C::run) {
                    for (const auto& r : contents_.runs())
                        if (sameText(r.id(), item->payload)) {
                            selected_.choose(r.script, ResultsItem::run(item->payload));
                            break;
                        }
                } else if (item->kind == C::search) {
                    for (const auto& s : contents_.searches())
                        if (sameText(s.id(), item->payload)) {
                            selected_.choose(s.script, ResultsItem::search(item->payload));
                            break;
                        }
                }
                // The editor a full-view run tab hid comes back with a script or portfolio that
                // shows no run: no such tab is in view to fill the pane, only its empty results.
                if ((item->kind == C::script || item->kind == C::portfolio) && tabs_->editorHiddenByTab() && !selectedRun())
                    tabs_->setEditorHidden(false);
                break;
            }
            // A live account counts as the last project selection too, but unlike the four kinds
            // above it is not handed to RememberedShown.
            case C::live:
                selected_.setLastProjectSelection(item);
                if (tabs_->navigator() == NavigatorTab::runs || tabs_->navigator() == NavigatorTab::data)
                    tabs_->setNavigator(NavigatorTab::project);
                break;
            case C::history:
                tabs_->setNavigator(NavigatorTab::runs);
                break;
            case C::data:
                // Both the issues and the data navigator can stay with a data selection; the
                // others give way to data.
                if (tabs_->navigator() != NavigatorTab::issues && tabs_->navigator() != NavigatorTab::data)
                    tabs_->setNavigator(NavigatorTab::data);
                break;
        }
        // Moves the item to the front without leaving a second copy: with A, B, C listed, choosing
        // C gives C, A, B. One item enters per call, so dropping one from the end is enough to
        // keep the list at eight.
        if (item->isProjectItem()) {
            auto list = navigation_.visited();
            list.erase(std::remove(list.begin(), list.end(), *item), list.end());
            list.insert(list.begin(), *item);
            if (list.size() > 8) list.pop_back();
            navigation_.setVisited(std::move(list));
        }
    }
    // Comes last, once the navigator and the chosen results are settled, so that the place is
    // noted after the changes this selection causes.
    navigation_.notePlace();
}

// afterSelection and currentPlace use tabs_ without a null check, so this has to run before
// either. The callbacks capture the model and ask it at the time of each call, which means the
// tabs hold no copies of the run or search answers.
void ProjectModel::makeTabs() {
    ProjectTabs::Asks asks;
    asks.setSelection = [this](std::optional<SidebarItem> item) { setSelection(std::move(item)); };
    asks.selectedRun = [this] { return selectedRun(); };
    asks.selectedSearch = [this] { return selectedSearch(); };
    asks.ownerRuns = [this] { return ownerRuns(); };
    asks.runFolder = [this](const RunEntry& run) { return runFolder(run); };
    asks.notePlace = [this] { navigation_.notePlace(); };
    // The hook is tested at each call rather than here, so it may be set or cleared after the tabs
    // are made.
    asks.firstSessionStep = [this](FirstSessionStep step) {
        if (firstSessionStep) firstSessionStep(step);
    };
    tabs_ = new ProjectTabs(ProjectTabs::Reads{selection_, selected_.lastProjectSelection(), contents_.scripts()}, std::move(asks), this);
    // The views follow the layout as announced by the model.
    connect(tabs_, &ProjectTabs::changed, this, &ProjectModel::changed);
}

// Reports the steps the project's contents already show as done. The checks are independent, so
// one call can report several steps or none, and without a hook it does no work.
void ProjectModel::reportFirstSession() {
    if (!firstSessionStep) return;
    if (contents_.file().data && *contents_.file().data == SampleProject::dataName) firstSessionStep(FirstSessionStep::sample);
    if (!contents_.runs().empty()) firstSessionStep(FirstSessionStep::run);
    // Stops at the first match, so the search step is reported once however many such searches
    // exist.
    for (const auto& s : contents_.searches())
        if (s.script == "down_days_overtuned") {
            firstSessionStep(FirstSessionStep::search);
            break;
        }
    if (LockboxStatus::of(contents_.file().lockbox, lockbox_->lockboxLog())) firstSessionStep(FirstSessionStep::lockbox);
}

// ---- Places ----

std::optional<ProjectModel::Place> ProjectModel::currentPlace() const {
    // The run comes from selectedRun and not from the selection's payload, so a place whose
    // selection is a script still records which run was shown beside it. The run is filled in
    // before the chart spot, because chartSpot looks the chart up by it.
    if (!selection_) return std::nullopt;
    Place place{*selection_, std::nullopt, tabs_->runTab(), std::nullopt};
    if (auto run = selectedRun()) place.run = run->id();
    if (tabs_->runTab() == RunTab::chart) place.chart = navigation_.chartSpot(place.run);
    return place;
}

}  // namespace qm::kit
