#pragma once
// The desktop's Trash as the desktops share it: "files" holds the items, "info" a ".trashinfo"
// per item naming where it was and when it was deleted. Moving an item there, and putting it back
// where it was: a rename that never replaces what now stands at the old place, and the removal of
// the Trash's record of the item, so the desktop's Trash shows no ghost of it.
#include <filesystem>

#include "core/io/HomeFolder.h"

namespace qm::kit {

struct RunTrash {
    // The user's Trash: "Trash" in the user's data folder ($XDG_DATA_HOME, else ~/.local/share).
    // Always an absolute path, whatever the environment holds.
    static std::filesystem::path folder(const core::Environment& environment);
    // Moves the item into the Trash at `trash` (made when missing) under its own name, or the name
    // with " 2", " 3", … when taken, records it in "info", and returns where it went. Throws a
    // ProjectError with the reason; on failure the item stays where it was.
    static std::filesystem::path moveIn(const std::filesystem::path& item, const std::filesystem::path& trash);
    // The same into the user's Trash of the process environment.
    static std::filesystem::path moveIn(const std::filesystem::path& item) {
        return moveIn(item, folder(core::processEnvironment()));
    }
    // Moves `trashed` back to `home`. Throws ProjectError "“name” is no longer in the Trash, so it
    // can’t be put back." or "Something else is now called “name”, so it can’t be put back."
    // (also when something takes the name while the move happens); other errors as raised.
    static void putBack(const std::filesystem::path& trashed, const std::filesystem::path& home);
    // The Trash's record of an item in its "files" folder: "info/<name>.trashinfo" beside it.
    static std::filesystem::path infoFile(const std::filesystem::path& trashed);
};

}  // namespace qm::kit
