#pragma once
// A script of a project: a ".qlm" file somewhere in the project folder.
#include <filesystem>
#include <string>
#include <vector>

namespace qm::kit {

struct ScriptFile {
    // The path from the project folder, components joined by "/"; the script's identity and the
    // key of its entry in the project file.
    std::string relativePath;
    std::filesystem::path url;

    const std::string& id() const { return relativePath; }
    // The last component without its ".qlm" (its last four characters); empty when shorter.
    std::string name() const;

    friend bool operator==(const ScriptFile&, const ScriptFile&) = default;
};

// The components of a path relative to the project folder, joined by "/"; empty ones (a doubled,
// leading or trailing slash) are left out.
std::vector<std::string> relativePathComponents(const std::string& path);

}  // namespace qm::kit
