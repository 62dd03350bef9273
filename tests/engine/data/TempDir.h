#pragma once
// A fresh temporary folder per test, removed afterwards.
#include <filesystem>
#include <random>
#include <string>

#include "support/ScratchDir.h"

namespace qm::test {

class TempDir : public ScratchDir {
public:
    TempDir() : ScratchDir("data-test") {}
};

inline std::filesystem::path fixture(const std::string& name) {
    return std::filesystem::path(QM_FIXTURES_DIR) / "data" / name;
}

// A copy of a fixture folder that a test may change.
inline std::filesystem::path copyFixture(const TempDir& dir, const std::string& name) {
    auto to = dir / name;
    std::filesystem::copy(fixture(name), to, std::filesystem::copy_options::recursive);
    return to;
}

}  // namespace qm::test
