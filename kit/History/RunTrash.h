#pragma once
// Putting an item moved to the desktop's Trash back where it was: a rename that never replaces
// what now stands at the old place, and the removal of the Trash's record of the item, so the
// desktop's Trash shows no ghost of it.
#include <filesystem>

namespace qm::kit {

struct RunTrash {
    // Moves `trashed` back to `home`. Throws ProjectError "“name” is no longer in the Trash, so it
    // can’t be put back." or "Something else is now called “name”, so it can’t be put back."
    // (also when something takes the name while the move happens); other errors as raised.
    static void putBack(const std::filesystem::path& trashed, const std::filesystem::path& home);
    // The Trash's record of an item in its "files" folder: "info/<name>.trashinfo" beside it.
    static std::filesystem::path infoFile(const std::filesystem::path& trashed);
};

}  // namespace qm::kit
