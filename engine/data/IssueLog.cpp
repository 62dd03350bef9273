#include "engine/data/IssueLog.h"

#include "core/io/Utf8.h"
#include "engine/data/TextScan.h"

namespace qm::engine::data {

using core::ImportIssue;
using core::Severity;

void IssueLog::add(ImportIssue issue) {
    // A file name or cell from a Latin-1 export is quoted with its stray bytes as `\xHH`.
    issue.file = core::utf8Escaped(issue.file);
    issue.message = core::utf8Escaped(issue.message);
    if (issue.severity == Severity::error) ++errors_;
    auto key = std::make_pair(issue.file, issue.code);
    int& n = perCode_[key];
    if (n < kPerCode) {
        ++n;
        listed_.push_back(std::move(issue));
        return;
    }
    auto& o = overflow_[key];
    if (o.second == 0 || issue.severity == Severity::error) o.first = issue.severity;
    ++o.second;
}

void IssueLog::error(const std::string& file, int64_t line, const std::string& code, const std::string& message) {
    add({file, line, Severity::error, code, message});
}

void IssueLog::row(const std::string& file, int64_t line, const std::string& code, const std::string& message) {
    add({file, line, strict_ ? Severity::error : Severity::warning, code,
         strict_ ? message : message + " The row was skipped."});
}

void IssueLog::warning(const std::string& file, int64_t line, const std::string& code, const std::string& message) {
    add({file, line, Severity::warning, code, message});
}

std::vector<ImportIssue> IssueLog::issues() const {
    std::vector<ImportIssue> out = listed_;
    for (const auto& [key, o] : overflow_) {
        out.push_back({key.first, 0, o.first, key.second,
                       grouped(o.second) + " more " + (o.second == 1 ? "row" : "rows") + " of " +
                           (key.first.empty() ? std::string("the data") : key.first) + " had the problem " +
                           key.second + " and aren't listed."});
    }
    return out;
}

}  // namespace qm::engine::data
