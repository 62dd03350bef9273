/*
 * Funnels each reported problem through one path that escapes its text, counts errors and either
 * lists the issue or adds it to a per-(file, code) overflow count. A log filled separately can be
 * merged in afterwards, and the final list is the listed issues followed by one summary per
 * overflowing pair.
 */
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
    list(std::move(issue));
}

void IssueLog::list(ImportIssue issue) {
    if (issue.severity == Severity::error) ++errors_;
    // The key is copied out before `issue` is moved into `listed_`, since the overflow path below
    // needs it too.
    auto key = std::make_pair(issue.file, issue.code);
    int& n = perCode_[key];
    if (n < kPerCode) {
        ++n;
        listed_.push_back(std::move(issue));
        return;
    }
    auto& o = overflow_[key];
    // The first unlisted issue sets the severity; after that an error can raise it, but a warning
    // can't lower it.
    if (o.second == 0 || issue.severity == Severity::error) o.first = issue.severity;
    ++o.second;
    if (issue.severity == Severity::error) ++overflowErrors_[key];
}

// With 30 issues of a pair here and 50 listed plus 5 unlisted in `later`, 20 more are listed and
// 30 + 5 = 35 are summed up.
void IssueLog::append(const IssueLog& later) {
    // Its listed issues came before its unlisted ones, so they are taken first; of the unlisted
    // ones only the count and whether any was an error matter.
    for (const auto& issue : later.listed_) list(issue);
    for (const auto& [key, o] : later.overflow_) {
        const auto errorsIt = later.overflowErrors_.find(key);
        const int64_t errors = errorsIt == later.overflowErrors_.end() ? 0 : errorsIt->second;
        auto& mine = overflow_[key];
        if (mine.second == 0 || o.first == Severity::error) mine.first = o.first;
        mine.second += o.second;
        // `list` has already counted the errors among the listed issues, so only the unlisted ones
        // are added.
        errors_ += errors;
        if (errors) overflowErrors_[key] += errors;
        perCode_[key] = kPerCode;
    }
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
                           key.second + " and aren’t listed."});
    }
    return out;
}

}  // namespace qm::engine::data
