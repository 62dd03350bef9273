#pragma once
// A fresh temporary folder per test, removed afterwards.
#include <filesystem>
#include <random>
#include <string>

namespace qm::test {

class TempDir {
public:
    TempDir() {
        std::random_device rd;
        path_ = std::filesystem::temp_directory_path() / ("qlm-data-test-" + std::to_string(rd()) + std::to_string(rd()));
        std::filesystem::create_directories(path_);
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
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
