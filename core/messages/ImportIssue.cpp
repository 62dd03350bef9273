/*
 * Converts import issues to and from JSON, with every key required, and picks out those of one
 * severity for the warning and error lists of the reports.
 */
#include "core/messages/ImportIssue.h"

namespace qm::core {

ImportIssue ImportIssue::fromJson(const JsonIn& in) {
    auto o = in.object();
    ImportIssue i;
    i.file = o.required<std::string>("file");
    i.line = o.required<int64_t>("line");
    i.severity = o.required<Severity>("severity");
    i.code = o.required<std::string>("code");
    i.message = o.required<std::string>("message");
    return i;
}

Json ImportIssue::toJson() const {
    Json j = Json::object();
    j["file"] = file;
    j["line"] = line;
    j["severity"] = core::toJson(severity);
    j["code"] = code;
    j["message"] = message;
    return j;
}

// Returns copies, so changing the result leaves the report alone; no match gives an empty vector.
std::vector<ImportIssue> issuesOf(const std::vector<ImportIssue>& issues, Severity severity) {
    std::vector<ImportIssue> out;
    for (const auto& i : issues)
        if (i.severity == severity) out.push_back(i);
    return out;
}

}  // namespace qm::core
