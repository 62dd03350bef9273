#pragma once
// Where the application's home folder is: the data library, engine logs, run defaults, previews
// and other application-wide files live under it.
#include <filesystem>
#include <string>

#include "core/io/HomeFolder.h"

namespace qm::kit {

class QuillmarHome {
public:
    static constexpr const char* environmentKey = "QUILLMAR_HOME";
    using Environment = core::Environment;

    // The process environment as a map.
    static Environment processEnvironment();

    // QUILLMAR_HOME when present and not empty (a relative value is taken relative to the current
    // folder); otherwise "Quillmar" in $XDG_DATA_HOME, which defaults to ~/.local/share.
    // The folder is not created.
    static std::filesystem::path url(const Environment& environment);
    static std::filesystem::path url() { return url(processEnvironment()); }

    // The user's home folder: HOME when it holds an absolute path, else the account's home folder,
    // else the root folder. Never relative, so nothing meant for the home folder lands in the
    // current folder when HOME is unset or relative.
    static std::filesystem::path userHome(const Environment& environment);
    // A base folder of the XDG rules: the variable when it holds an absolute path (a relative one
    // is invalid and ignored), else `fallback` inside `userHome`; e.g. ("XDG_DATA_HOME",
    // ".local/share"). Always absolute.
    static std::filesystem::path baseFolder(const Environment& environment, const std::string& variable,
                                            const std::filesystem::path& fallback);

    // True exactly when QUILLMAR_HOME is present and not empty.
    static bool isOverridden(const Environment& environment);
    static bool isOverridden() { return isOverridden(processEnvironment()); }
};

}  // namespace qm::kit
