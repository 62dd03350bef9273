#include "kit/App/CrashOffer.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>

namespace qm::kit {

namespace {

bool logHoldsPanic(const std::filesystem::path& file) {
    // Read in large blocks and searched as bytes: a long log costs little more than reading it.
    // The block keeps the end of the one before, so a mark split between two reads is still found.
    const std::string_view mark = CrashOffer::panicMark;
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    constexpr size_t block = 1 << 20;
    std::string buffer(block + mark.size(), '\0');
    size_t kept = 0;
    while (in) {
        in.read(buffer.data() + kept, std::streamsize(block));
        const size_t got = size_t(in.gcount());
        if (got == 0) break;
        const std::string_view text(buffer.data(), kept + got);
        if (text.find(mark) != std::string_view::npos) return true;
        kept = std::min(text.size(), mark.size() - 1);
        std::memmove(buffer.data(), text.data() + text.size() - kept, kept);
    }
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
        // Newest first; files of the same time by name, the greater first.
        return a.first != b.first ? a.first > b.first : a.second.filename() > b.second.filename();
    });
    CrashReport report;
    report.date = found.front().first;
    for (size_t i = 0; i < found.size() && i < maxFiles; ++i) report.files.push_back(found[i].second);
    return report;
}

}  // namespace qm::kit
