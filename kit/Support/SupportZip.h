#pragma once
// Support files: a folder packed into one zip archive, and the last lines of a log.
#include <cstdint>
#include <filesystem>
#include <string>

namespace qm::kit {

struct SupportZip {
    // Writes a zip archive of the folder's files (their paths inside the folder, under a top
    // folder of the folder's own name) to `to`, replacing a file there only once the archive is
    // whole: it is written beside `to` and renamed over it. Throws std::runtime_error with the
    // user's sentence; a failure leaves what was at `to` as it was.
    static void zip(const std::filesystem::path& folder, const std::filesystem::path& to);

    // The last `lines` pieces of the file split at every line feed (a final line feed gives a last,
    // empty piece), joined with line feeds; "" when the file can't be read or the tail isn't UTF-8.
    // Reads from the end, so a large log costs only its tail.
    static std::string tail(const std::filesystem::path& file, int64_t lines);
};

}  // namespace qm::kit
