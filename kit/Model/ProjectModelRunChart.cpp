// The project model's ways from a figure to the Chart and Timeline tabs, made with what they read
// and ask.
#include "kit/Model/ProjectComparisons.h"
#include "kit/Model/ProjectFigureLinks.h"
#include "kit/Model/ProjectModel.h"
#include "kit/Model/ProjectTabs.h"

namespace qm::kit {

void ProjectModel::makeFigureLinks() {
    ProjectFigureLinks::Asks asks;
    asks.runFolder = [this](const RunEntry& run) { return runFolder(run); };
    asks.runEntry = [this](const std::string& folderName) { return runEntry(folderName); };
    asks.selectedRun = [this] { return selectedRun(); };
    asks.setSelection = [this](std::optional<SidebarItem> item) { setSelection(std::move(item)); };
    asks.setRunTab = [this](RunTab tab) { tabs_->setRunTab(tab); };
    asks.showNavigator = [this](NavigatorTab tab) { tabs_->showNavigator(tab); };
    asks.setInspectorTab = [this](InspectorTab tab) { tabs_->setInspectorTab(tab); };
    asks.setShowsInspector = [this](bool shows) { tabs_->setShowsInspector(shows); };
    figureLinks_ = new ProjectFigureLinks(
        ProjectFigureLinks::Reads{contents_.runs(), *comparisons_, tabs_->inspectorTab(), tabs_->showsInspector()}, std::move(asks), this);
}

}  // namespace qm::kit
