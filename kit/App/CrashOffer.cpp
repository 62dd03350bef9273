#include "kit/App/CrashOffer.h"

#include <algorithm>
#include <fstream>
#include <string>
#include <system_error>

namespace qm::kit {

namespace {

bool logHoldsPanic(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::string line;
    while (std::getline(in, line))
        if (line.find(CrashOffer::panicMark) != std::string::npos) return true;
    return false;
}

std::chrono::system_clock::time_point toSystemTime(std::filesystem::file_time_type t) {
    return std::chrono::time_point_cast<std::chrono::system_clock::duration>(std::chrono::file_clock::to_sys(t));
}

}  // namespace

std::optional<CrashReport> CrashOffer::latest(const std::filesystem::path& logs,
                                              std::chrono::system_clock::time_point since) {
    std::error_code ec;
    std::vector<std::pair<std::chrono::system_clock::time_point, std::filesystem::path>> found;
    for (std::filesystem::directory_iterator it(logs, ec), end; !ec && it != end; it.increment(ec)) {
        const auto& path = it->path();
        const std::string name = path.filename().string();
        const bool ours = name == "app.log" || name.starts_with("engine-");
        if (!ours || path.extension() != ".log" || !it->is_regular_file(ec)) continue;
        auto modified = toSystemTime(it->last_write_time(ec));
        if (ec || modified <= since) continue;
        if (logHoldsPanic(path)) found.emplace_back(modified, path);
    }
    if (found.empty()) return std::nullopt;
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first > b.first : a.second < b.second;
    });
    CrashReport report;
    report.date = found.front().first;
    for (size_t i = 0; i < found.size() && i < maxFiles; ++i) report.files.push_back(found[i].second);
    return report;
}

}  // namespace qm::kit
