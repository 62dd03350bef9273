#pragma once
// Marker items that tell what a folder is, and whether a named item exists in a folder.
#include <filesystem>
#include <string>
#include <string_view>

namespace qm::kit {

enum class FolderMark { script, portfolio, scripts, walkForward, live };

// "script.qlm", "portfolio.json", "scripts", "walkforward.json", "live.json".
std::string_view folderMarkName(FolderMark mark);

// Whether an item (file or folder) named by the mark exists directly in `folder`. An item the
// process can't see counts as absent.
bool holds(const std::filesystem::path& folder, FolderMark mark);

struct FolderFiles {
    std::filesystem::path url;
    // Whether an item of that name exists directly in the folder.
    bool exists(std::string_view name) const;
};

}  // namespace qm::kit
