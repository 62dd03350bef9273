#pragma once
// A run folder under a project's "runs", and a study folder under its "searches".
#include <filesystem>
#include <optional>
#include <string>

#include "kit/Model/RunFolderName.h"

namespace qm::kit {

struct RunEntry {
    std::filesystem::path url;
    // The moment in the folder's name; absent when the name doesn't follow the folder name pattern.
    std::optional<TimePoint> created;
    // The name part of the folder's name, or the whole folder name when it doesn't follow the pattern.
    std::string script;

    std::string id() const { return url.filename().string(); }
    friend bool operator==(const RunEntry&, const RunEntry&) = default;
};

struct SearchEntry {
    std::filesystem::path url;
    std::optional<TimePoint> created;
    std::string script;

    std::string id() const { return url.filename().string(); }
    friend bool operator==(const SearchEntry&, const SearchEntry&) = default;
};

// The entry for a folder, its time and name read from the folder's name.
template <class Entry>
Entry entryForFolder(const std::filesystem::path& folder) {
    std::string name = folder.filename().string();
    if (auto parsed = parseRunFolderName(name)) return Entry{folder, parsed->created, parsed->script};
    return Entry{folder, std::nullopt, name};
}

}  // namespace qm::kit
