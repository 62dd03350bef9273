/*
 * Turns the list of recently opened project folders into JSON text and back, and words the menu
 * title for one of them. decode and encode mirror one another: a folder becomes a file URL with a
 * closing slash, a system-clock time becomes seconds counted from 2001, and decode undoes both.
 * Neither touches the disk, sorts or applies maxCount, so order and length stay as the caller has
 * them.
 */
#include "kit/App/RecentProject.h"

#include <QUrl>
#include <cmath>
#include <cstdlib>
#include <nlohmann/json.hpp>

namespace qm::kit {

namespace {

// Seconds between the Unix epoch and 2001-01-01 00:00:00 UTC.
constexpr double recentsReferenceOffset = 978307200.0;

std::string folderName(const std::filesystem::path& folder) {
    auto p = folder;
    // A path ending in a slash has an empty last part: "/work/demo/" first steps up to
    // "/work/demo", so the name is "demo" and not empty.
    if (!p.has_filename()) p = p.parent_path();
    return p.filename().string();
}

std::filesystem::path parentOf(const std::filesystem::path& folder) {
    auto p = folder;
    if (!p.has_filename()) p = p.parent_path();
    return p.parent_path();
}

std::string recentsUrlText(const std::filesystem::path& folder) {
    std::string path = folder.generic_string();
    if (path.empty() || path.back() != '/') path += '/';
    return QUrl::fromLocalFile(QString::fromStdString(path)).toString(QUrl::FullyEncoded).toStdString();
}

}  // namespace

std::filesystem::path RecentProject::userHome() {
    const char* home = std::getenv("HOME");
    return home ? std::filesystem::path(home) : std::filesystem::path();
}

std::string RecentProject::menuTitle(const std::vector<RecentProject>& among) const {
    std::string name = folderName(url);
    bool shared = false;
    for (const auto& other : among) {
        // The list may hold this same entry, so an equal path is no clash.
        if (other.url != url && folderName(other.url) == name) {
            shared = true;
            break;
        }
    }
    if (!shared) return name;
    std::string parent = parentOf(url).generic_string();
    std::string home = userHome().generic_string();
    while (home.size() > 1 && home.back() == '/') home.pop_back();
    // The character after the home prefix must be a slash: with home "/home/ann", "/home/ann/work"
    // becomes "~/work" but "/home/anna/work" stays whole.
    if (!home.empty() && home != "/" &&
        (parent == home || (parent.size() > home.size() && parent.compare(0, home.size(), home) == 0 &&
                            parent[home.size()] == '/')))
        parent = "~" + parent.substr(home.size());
    return name + " \u2014 " + parent;
}

std::vector<RecentProject> RecentProject::decode(const std::string& bytes) {
    std::vector<RecentProject> out;
    // With exceptions off, malformed text comes back as a discarded value instead of a throw.
    nlohmann::json doc = nlohmann::json::parse(bytes, nullptr, false);
    if (doc.is_discarded() || !doc.is_array()) return out;
    for (const auto& entry : doc) {
        if (!entry.is_object()) continue;
        auto url = entry.find("url");
        auto opened = entry.find("opened");
        if (url == entry.end() || !url->is_string() || opened == entry.end() || !opened->is_number()) continue;
        QUrl address(QString::fromStdString(url->get<std::string>()), QUrl::StrictMode);
        if (!address.isValid() || !address.isLocalFile()) continue;
        double seconds = opened->get<double>();
        if (!std::isfinite(seconds)) continue;
        RecentProject recent;
        std::string path = address.toLocalFile().toStdString();
        // Drops the slash encode adds, so a folder keeps the same path after a round trip; the
        // root "/" stays.
        if (path.size() > 1 && path.back() == '/') path.pop_back();
        recent.url = std::filesystem::path(path);
        auto sinceEpoch = std::chrono::duration<double>(seconds + recentsReferenceOffset);
        recent.opened = Clock::time_point(std::chrono::duration_cast<Clock::duration>(sinceEpoch));
        out.push_back(std::move(recent));
    }
    return out;
}

std::string RecentProject::encode(const std::vector<RecentProject>& recents) {
    nlohmann::json doc = nlohmann::json::array();
    for (const auto& recent : recents) {
        double seconds = std::chrono::duration<double>(recent.opened.time_since_epoch()).count() - recentsReferenceOffset;
        doc.push_back({{"url", recentsUrlText(recent.url)}, {"opened", seconds}});
    }
    std::string text = doc.dump();
    std::string escaped;
    escaped.reserve(text.size() + 16);
    // JSON readers take "\/" as "/". Slashes occur only inside the strings here, so escaping the
    // finished text is enough.
    for (char c : text) {
        if (c == '/') escaped += '\\';
        escaped += c;
    }
    return escaped;
}

}  // namespace qm::kit
