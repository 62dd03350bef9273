#pragma once
// Where the application's home folder is. The engine and the application both find it here, so
// that both keep their files in one place; the environment is given, so the rules can be tried
// without touching the process's own.
#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace qm::core {

using Environment = std::map<std::string, std::string>;

// The process environment as a map.
Environment processEnvironment();

// The user's home folder: HOME when it holds an absolute path, else the account's home folder when
// that is absolute. Nothing otherwise: never a relative folder.
std::optional<std::filesystem::path> userHomeFolder(const Environment& environment);

// A base folder of the XDG rules: the variable when it holds an absolute path (a relative one is
// invalid and ignored), else `fallback` inside the user's home folder; e.g. ("XDG_DATA_HOME",
// ".local/share"). Nothing when no home folder can be found.
std::optional<std::filesystem::path> baseFolder(const Environment& environment, const std::string& variable,
                                                const std::filesystem::path& fallback);

// QUILLMAR_HOME when set and not empty (a relative value is taken relative to the current folder);
// else "Quillmar" in the XDG data folder ($XDG_DATA_HOME when absolute, else ".local/share" in the
// user's home folder). Nothing when no home folder can be found. The folder is not created.
std::optional<std::filesystem::path> homeFolder(const Environment& environment);
std::optional<std::filesystem::path> homeFolder();

// True exactly when QUILLMAR_HOME is set and not empty.
bool homeFolderOverridden(const Environment& environment);

// The same folders for the application, which must always have one: where no home folder can be
// found at all the root folder stands in for the user's home ("/.local/share/Quillmar"), so that
// nothing meant for the home folder lands in the current folder.
std::filesystem::path homeFolderOrRoot(const Environment& environment);
std::filesystem::path homeFolderOrRoot();
std::filesystem::path baseFolderOrRoot(const Environment& environment, const std::string& variable,
                                       const std::filesystem::path& fallback);

}  // namespace qm::core
