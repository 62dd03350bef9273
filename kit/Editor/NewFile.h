#pragma once
// Creating a file the user did not have: written whole under a temporary name, then moved into
// place only if nothing exists there yet, so an existing file is never overwritten and no reader
// ever sees part of the new one.
#include <filesystem>
#include <string_view>

namespace qm::kit {

// Throws std::system_error naming the path: EEXIST when a file is already there, or the error of
// the write; nothing is left behind on failure.
void writeNewFile(const std::filesystem::path& path, std::string_view bytes);

}  // namespace qm::kit
