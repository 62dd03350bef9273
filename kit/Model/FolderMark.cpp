/*
 * Maps each mark to its item name and asks the file system whether that item is there.
 */
#include "kit/Model/FolderMark.h"

#include <sys/stat.h>

namespace qm::kit {

namespace {
// stat follows links, so a link whose target is gone counts as absent.
bool itemExists(const std::filesystem::path& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}
}  // namespace

std::string_view folderMarkName(FolderMark mark) {
    switch (mark) {
        case FolderMark::script: return "script.qlm";
        case FolderMark::portfolio: return "portfolio.json";
        case FolderMark::scripts: return "scripts";
        case FolderMark::walkForward: return "walkforward.json";
        case FolderMark::live: return "live.json";
    }
    return {};
}

bool holds(const std::filesystem::path& folder, FolderMark mark) {
    return itemExists(folder / std::string(folderMarkName(mark)));
}

// Without the empty check, the joined path would mean the folder itself and report it as an item.
bool FolderFiles::exists(std::string_view name) const {
    if (name.empty()) return false;
    return itemExists(url / std::string(name));
}

}  // namespace qm::kit
