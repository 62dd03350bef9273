// The project model's run library, made with the model.
#include "kit/Model/ProjectModel.h"
#include "kit/Model/ProjectRenames.h"
#include "kit/Model/ProjectRuns.h"

namespace qm::kit {

ProjectRuns* ProjectModel::makeRunLibrary() {
    return new ProjectRuns(
        runsView_, ProjectRuns::Reads{contents_.file(), contents_.runs(), contents_.portfolioRunIDs(), selection_, activeRun_, moveToTrash, showAlert},
        ProjectRuns::Asks{
            [this](std::optional<SidebarItem> item) { setSelection(std::move(item)); },
            [this](std::set<std::string> names) { setSelectedRunIDs(std::move(names)); },
            [this] { contents_.reloadRuns(); },
            [this](const RunEntry& run) { return runNumber(run); },
            [this](const ProjectFile& copy) { contents_.writeProjectFile(copy); },
            [this](const std::string& actionName, const std::optional<std::string>& notice, std::function<void()> undo) {
                undo_.registerUndo(actionName, notice, std::move(undo));
            },
            [this] { return renames_->renameCount(); },
            [this](const std::string& owner, bool portfolio, size_t since) { return renames_->ownerNow(owner, portfolio, since); }},
        this);
}

}  // namespace qm::kit
