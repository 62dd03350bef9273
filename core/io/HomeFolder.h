#pragma once
// Where the application's home folder is, as the engine finds it: the same rules the application
// follows, so that both keep their files in one place.
#include <filesystem>
#include <optional>

namespace qm::core {

// QUILLMAR_HOME when set and not empty (a relative value is taken relative to the current folder);
// else "Quillmar" in $XDG_DATA_HOME when that holds an absolute path; else
// ".local/share/Quillmar" in the user's home folder (HOME when absolute, else the account's).
// Nothing when no home folder can be found. The folder is not created.
std::optional<std::filesystem::path> homeFolder();

}  // namespace qm::core
