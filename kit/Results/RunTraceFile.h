#pragma once
// Reading a trace file the engine wrote for "run.trace".
#include <filesystem>

#include "core/results/RunTrace.h"

namespace qm::kit {

struct RunTraceFile {
    // Reads the whole file and decodes it. Throws std::system_error naming the path when the file
    // can't be read, and the JSON reading error (its path names the key) when it doesn't decode.
    // Per-bar lists shorter than the trace's dates are read (see RunTrace). The file is left as
    // it is.
    static core::RunTrace load(const std::filesystem::path& file);
};

}  // namespace qm::kit
