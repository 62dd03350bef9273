#pragma once
// Run settings saved as the starting point of every new project: "run-defaults.json" in the home
// folder. Only what describes the account and its costs is kept; the period, the benchmark and the
// cash transfers stay with each project.
#include <filesystem>
#include <optional>

#include "core/settings/RunSettings.h"

namespace qm::kit {

class RunDefaults {
public:
    static constexpr const char* fileName = "run-defaults.json";

    // A copy without start, end, benchmark and transfers.
    static core::RunSettings kept(const core::RunSettings& settings);
    // The settings the file holds, exactly as read; nothing when the file is missing, unreadable
    // or invalid. Never fails.
    static std::optional<core::RunSettings> read(const std::filesystem::path& home);
    // Writes kept(settings), pretty-printed with sorted keys, slashes escaped, no final line feed,
    // atomically; creates the home folder. Throws the file system's error.
    static void save(const core::RunSettings& settings, const std::filesystem::path& home);
    // Removes the file when it exists. Throws the file system's error.
    static void clear(const std::filesystem::path& home);
};

}  // namespace qm::kit
