#pragma once
// Reading the run folder a request names, with the failures a user can act on.
#include <string>

#include "core/run/RunFolder.h"

namespace qm::engine::study {

// Reads the finished run folder at `dir`. Throws ServeError: "NOT_FOUND" when there is no such
// folder, "BAD_REQUEST" when it holds no finished run (no "manifest.json") or a file can't be read,
// naming the folder and the file.
core::RunFolder loadRunFolder(const std::string& dir);

}  // namespace qm::engine::study
