// The project window's live accounts as the model makes them, and where the selection goes when a
// selected item goes.
#include "kit/Model/LockboxStatus.h"
#include "kit/Model/ProjectEvening.h"
#include "kit/Model/ProjectLive.h"
#include "kit/Model/ProjectLockbox.h"
#include "kit/Model/ProjectModel.h"

namespace qm::kit {

void ProjectModel::makeLive() {
    live_ = new ProjectLive(
        folder_, engine_, ProjectLive::Reads{contents_.file(), selection_, openData_, contents_.portfolioRunIDs()},
        ProjectLive::Asks{
            [this] { return selectedRun(); },
            [this](const RunEntry& run) { return isPreview(run); },
            [this](const std::string& folderName) { return folders_.loadedRunFolder(folderName); },
            [this] {
                auto status = LockboxStatus::of(contents_.file().lockbox, lockbox_->lockboxLog());
                return status && status->state == core::LockboxState::sealed;
            },
            [this] { return evening_->eveningRunning(); },
            [this](std::optional<SidebarItem> item) { setSelection(std::move(item)); },
            [this] { return contents_.lastScriptSelection(); }},
        this);
    // The sidebar, the navigator and Open Quickly list the accounts from the window's changes.
    connect(live_, &ProjectLive::changed, this, &ProjectModel::changed);
}

}  // namespace qm::kit
