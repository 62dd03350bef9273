#pragma once
// The script or portfolio a project's window showed last, kept per project folder in the user's
// settings (group "shown"), so that the next window on the project opens on it.
#include <QString>
#include <filesystem>
#include <optional>
#include <vector>

#include "kit/Model/PortfolioFile.h"
#include "kit/Model/ScriptFile.h"
#include "kit/Model/SidebarItem.h"

namespace qm::kit::RememberedShown {

// The settings key of a project folder: its standardized path ("." and ".." removed),
// percent-encoded so that "/" stays in the key.
QString key(const std::filesystem::path& folder);
// The remembered item of the folder when it is still one of these scripts or portfolios.
std::optional<SidebarItem> read(const std::filesystem::path& folder, const std::vector<ScriptFile>& scripts,
                                const std::vector<PortfolioFile>& portfolios);
// Remembers the item for the folder; an item that is not remembered (a run, a page) changes nothing.
void write(const std::filesystem::path& folder, const SidebarItem& item);

}  // namespace qm::kit::RememberedShown
