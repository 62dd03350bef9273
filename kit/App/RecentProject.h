#pragma once
// A project the user opened: its folder, when it was last opened and the data entry its project
// file names. The list lives in the home folder's "recents.json", most recent first.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace qm::kit {

struct RecentProject {
    using Clock = std::chrono::system_clock;
    static constexpr const char* fileName = "recents.json";
    static constexpr size_t maxCount = 12;

    std::filesystem::path url;  // the project folder
    Clock::time_point opened;
    std::optional<std::string> dataName;  // read from the project, not stored in the file

    // The folder's name; when another entry of `among` is a different folder of the same name,
    // the name, " — " and the parent folder's path with the user's home folder written as "~".
    std::string menuTitle(const std::vector<RecentProject>& among) const;

    // The file's entries in order: every entry with a "url" that is a file address and a numeric
    // "opened" (seconds since 2001-01-01 UTC). Entries that are not so are skipped one by one;
    // a file that is not a JSON array gives none. Data names are left empty.
    static std::vector<RecentProject> decode(const std::string& bytes);
    // Compact JSON, slashes escaped, no trailing newline.
    static std::string encode(const std::vector<RecentProject>& recents);

    // The user's home folder used for "~" in titles (HOME).
    static std::filesystem::path userHome();

    friend bool operator==(const RecentProject&, const RecentProject&) = default;
};

}  // namespace qm::kit
