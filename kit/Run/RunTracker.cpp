/*
 * Clears up after an ended job: deletes a folder left without a manifest and gives up the owner's
 * mark.
 */
#include "kit/Run/RunTracker.h"

#include <system_error>

#include "kit/Model/JobFolderOwner.h"

namespace qm::kit::RunTracker {

void removeUnfinished(const std::filesystem::path& folder) {
    std::error_code ec;
    // symlink_status does not follow a link, so one whose target is gone still counts as present.
    const auto status = std::filesystem::symlink_status(folder, ec);
    if (!std::filesystem::exists(status)) return;
    std::error_code manifestError;
    const auto manifest = std::filesystem::symlink_status(folder / "manifest.json", manifestError);
    if (std::filesystem::exists(manifest)) return;
    std::filesystem::remove_all(folder, ec);
}

void releaseFolder(const std::filesystem::path& folder) { JobFolderOwner::release(folder); }

}  // namespace qm::kit::RunTracker
