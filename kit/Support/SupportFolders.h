#pragma once
// Private working folders for support reports: the user's note and trades with prices never sit in
// the shared temporary folder. Each is made 0700 under "<cache>/support" and removed once its zip
// is saved; those older than a day are removed at start (a zip handed to the mail program lives
// until then).
#include <chrono>
#include <filesystem>
#include <string>

namespace qm::kit {

struct SupportFolders {
    // "<user cache>/Quillmar/support" (XDG_CACHE_HOME or ~/.cache).
    static std::filesystem::path root();
    // A new folder "<prefix><UUID>" in `root`, made with mode 0700; throws std::runtime_error.
    static std::filesystem::path make(const std::string& prefix, const std::filesystem::path& in = root());
    // Removes the folders in `in` last changed before `now` - `age`; never fails.
    static int removeOld(const std::filesystem::path& in = root(),
                         std::chrono::system_clock::duration age = std::chrono::hours(24),
                         std::filesystem::file_time_type now = std::filesystem::file_time_type::clock::now());
};

}  // namespace qm::kit
