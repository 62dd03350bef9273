#pragma once
// Whole-file reading and atomic writing.
#include <filesystem>
#include <string>
#include <string_view>

namespace qm::core {

// Reads a whole file; throws std::system_error naming the path when it can't.
std::string readFile(const std::filesystem::path& path);

// Writes `bytes` to a temporary file in the same folder, flushes it to disk and renames it over
// `path`, so readers see the old file or the new one, never a part. Throws std::system_error
// naming the path; on failure the previous file is untouched and the temporary file removed.
void writeFileAtomically(const std::filesystem::path& path, std::string_view bytes);

}  // namespace qm::core
