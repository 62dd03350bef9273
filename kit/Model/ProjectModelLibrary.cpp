// The project model's run library, made with the model.
#include "kit/Model/ProjectModel.h"
#include "kit/Model/ProjectRenames.h"
#include "kit/Model/ProjectRuns.h"

namespace qm::kit {

ProjectRuns* ProjectModel::makeRunLibrary() {
    auto* library = new ProjectRuns(
        runsView_, ProjectRuns::Reads{contents_.file(), contents_.runs(), contents_.portfolioRunIDs(), selection_, activeRun_, moveToTrash, showAlert},
        ProjectRuns::Asks{
            [this](std::optional<SidebarItem> item) { setSelection(std::move(item)); },
            [this] { contents_.reloadRuns(); },
            [this](const RunEntry& run) { return runNumber(run); },
            [this](const ProjectFile& copy) { contents_.writeProjectFile(copy); },
            [this](const std::string& actionName, const std::optional<std::string>& notice, std::function<void()> undo) {
                undo_.registerUndo(actionName, notice, std::move(undo));
            },
            [this] { return renames_->renameCount(); },
            [this](const std::string& owner, bool portfolio, size_t since) { return renames_->ownerNow(owner, portfolio, since); }},
        this);
    // The Runs pane follows the runs picked in it through the window's model.
    connect(library, &ProjectRuns::changed, this, &ProjectModel::changed);
    return library;
}

}  // namespace qm::kit
