#pragma once
// Helpers the data flow tests share.
#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace dataflowstest {

// The names in `folder`, sorted; none when it cannot be listed.
inline std::vector<std::string> namesIn(const std::filesystem::path& folder) {
    std::vector<std::string> out;
    std::error_code ec;
    for (auto& e : std::filesystem::directory_iterator(folder, ec)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace dataflowstest
