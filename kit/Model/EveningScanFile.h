#pragma once
// Filing a scan's rows in the project: the engine's output moved to the day's file.
#include <filesystem>

namespace qm::kit::EveningScanFile {

// Moves the file at `from` to `to`, replacing a file already at `to` in one step: a rename over
// it, or, when `from` lies on another file system, a copy written whole under a hidden name beside
// `to` and renamed over it, after which `from` is removed. Throws std::filesystem::filesystem_error
// naming both paths; on failure whatever was at `to` is still there as it was, and no partial copy
// is left behind.
void place(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace qm::kit::EveningScanFile
