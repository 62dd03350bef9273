/*
 * Turns a notice into a text dictionary and a clicked notice's dictionary back into a target. Both
 * directions must use the same keys.
 */
#include "kit/Support/JobNotice.h"

namespace qm::kit {

NoticeInfo JobNotice::userInfo() const {
    NoticeInfo info;
    info["project"] = project.string();
    if (job) info["job"] = job->string();
    if (kind) info["kind"] = std::string(jobKindName(*kind));
    return info;
}

std::optional<NoticeTarget> NoticeTarget::from(const NoticeInfo& info) {
    auto project = info.find("project");
    if (project == info.end()) return std::nullopt;
    NoticeTarget target;
    target.project = std::filesystem::path(project->second);
    if (auto job = info.find("job"); job != info.end()) target.job = std::filesystem::path(job->second);
    // The kind stays text and isn't checked against JobKind, so an unknown name is passed on as it
    // is.
    if (auto kind = info.find("kind"); kind != info.end()) target.kind = kind->second;
    return target;
}

}  // namespace qm::kit
