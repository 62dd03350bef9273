/*
 * Sorts changed paths into the project areas they touch by comparing text alone, from the first
 * path component below the project folder; the disk is never read.
 */
#include "kit/Model/ProjectArea.h"

#include <string_view>

namespace qm::kit {

namespace {
std::string_view withoutTrailingSlash(std::string_view s) {
    if (!s.empty() && s.back() == '/') s.remove_suffix(1);
    return s;
}
}  // namespace

std::set<ProjectArea> projectAreas(const std::vector<std::string>& changed, const std::string& projectFolder) {
    std::string_view folder = withoutTrailingSlash(projectFolder);
    std::set<ProjectArea> out;
    for (const auto& item : changed) {
        std::string_view path = withoutTrailingSlash(item);
        // A change reported for the folder itself doesn't say what changed inside, so every area
        // counts.
        if (path == folder) return {allProjectAreas.begin(), allProjectAreas.end()};
        // The slash check keeps "/p/demo2/a" from counting as a change in "/p/demo".
        if (path.size() <= folder.size() || path.substr(0, folder.size()) != folder || path[folder.size()] != '/')
            continue;
        std::string_view rest = path.substr(folder.size() + 1);
        while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
        std::string_view first = rest.substr(0, rest.find('/'));
        if (first == "runs")
            out.insert(ProjectArea::runs);
        else if (first == "searches")
            out.insert(ProjectArea::searches);
        else if (first == "live")
            out.insert(ProjectArea::live);
        else if (!first.empty() && first.front() == '.')
            continue;
        else
            out.insert(ProjectArea::files);
    }
    return out;
}

}  // namespace qm::kit
