#include "kit/Run/RunTracker.h"

#include <system_error>

namespace qm::kit::RunTracker {

void removeUnfinished(const std::filesystem::path& folder) {
    std::error_code ec;
    if (!std::filesystem::exists(std::filesystem::symlink_status(folder, ec))) return;
    if (std::filesystem::exists(std::filesystem::symlink_status(folder / "manifest.json", ec)) || ec) return;
    std::filesystem::remove_all(folder, ec);
}

}  // namespace qm::kit::RunTracker
