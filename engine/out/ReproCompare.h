#pragma once
// Comparing a saved folder with its rerun, file by file and byte for byte. A file that differs
// gets its sizes and SHA-256 digests; a CSV file also its first differing line, a JSON file the
// values that differ.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/results/ReproResult.h"

namespace qm::engine::out {

// At most this many differing values are listed for one JSON file; the rest are counted in "more".
inline constexpr size_t kReproJsonValues = 20;
// A differing CSV line is given up to this many bytes.
inline constexpr size_t kReproLineBytes = 4096;

// One file of both sides: the bytes of each, absent where the side lacks the file.
core::ReproFile compareFile(const std::string& name, const std::optional<std::string>& saved,
                            const std::optional<std::string>& rerun);

// Every regular file below `saved` or `rerun`, by relative path ("/" between components) in byte
// order, compared. Hidden names (starting with ".") and symbolic links are passed over at every
// level, and so are the relative paths in `leaveOut`. `check` is called before each file (it throws to stop).
std::vector<core::ReproFile> compareFolders(const std::filesystem::path& saved, const std::filesystem::path& rerun,
                                            const std::set<std::string>& leaveOut = {},
                                            const std::function<void()>& check = {});

// The rerun's manifest text as a folder saved by an earlier engine would hold it: without "files"
// when the saved manifest has none (the files themselves are compared anyway), without
// "manifest_version" when it has none; otherwise the rerun's text as it is.
std::string manifestAsSaved(std::string_view savedManifest, std::string_view rerunManifest);

// True when two manifests differ in their "engine_version" and in nothing else.
bool onlyEngineVersionDiffers(std::string_view savedManifest, std::string_view rerunManifest);

}  // namespace qm::engine::out
