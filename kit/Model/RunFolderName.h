#pragma once
// Names of run, search and preview folders: YYYYMMDD-HHMMSS-NAME-XXXX, the creation moment in the
// user's time zone, the name of the script, portfolio or signals folder, and four lower-case hex
// digits. Plain-text order of names is creation order within one time zone.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qm::kit {

using TimePoint = std::chrono::system_clock::time_point;

struct ParsedRunFolderName {
    TimePoint created;
    std::string script;
};

// The folder name for `name` made at `at` (whole seconds, local time) with `suffix` ("%04x").
std::string runFolderName(std::string_view name, TimePoint at, uint16_t suffix);

// Reads a folder name of the pattern above, counting user-perceived characters. The date and
// time fields are joined in the local time zone, out-of-range values carried over (month 13 is
// January of the next year). Nothing when the name doesn't follow the pattern.
std::optional<ParsedRunFolderName> parseRunFolderName(std::string_view name);

// Creates, and returns, a new empty folder in `parent` (created with its parents when missing)
// named after `name` and `at`. The first folder of a name within a second gets a random suffix
// from 0000 to 0fff; each later one a suffix above every suffix already used, so that name order
// stays creation order. The folder is made with an exclusive create, so two callers never get the
// same folder; the number of tries is bounded. Throws ProjectError when no folder can be made.
std::filesystem::path createNewRunFolder(const std::filesystem::path& parent, std::string_view name, TimePoint at);

}  // namespace qm::kit
