#pragma once
// One temporary folder for a whole test program, for fixtures that name their folders themselves
// and share them between tests: everything in it is removed when the program ends, also after a
// failed test.
#include <filesystem>
#include <string>

#include "support/ScratchDir.h"

namespace qm::test {

inline const std::filesystem::path& programScratch() {
    static const ScratchDir dir{"program"};
    return dir.path();
}

// `name` in the program's folder, emptied if a test made it before.
inline std::filesystem::path freshProgramFolder(const std::string& name) {
    std::filesystem::path p = programScratch() / name;
    std::error_code ec;
    std::filesystem::remove_all(p, ec);
    return p;
}

}  // namespace qm::test
