#pragma once
// Collects the issues of an import or conversion. Row problems are warnings in a lenient read
// (the row is skipped) and errors in a strict one; each (file, code) lists at most `kPerCode`
// issues, and the rest are summed up in one closing issue, so a file full of bad rows gives a
// readable report.
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/messages/ImportIssue.h"

namespace qm::engine::data {

class IssueLog {
public:
    static constexpr int kPerCode = 50;

    explicit IssueLog(bool strict = false) : strict_(strict) {}

    // A problem that refuses the import whatever the mode.
    void error(const std::string& file, int64_t line, const std::string& code, const std::string& message);
    // A problem with one row: a warning (row skipped) when lenient, an error when strict.
    void row(const std::string& file, int64_t line, const std::string& code, const std::string& message);
    // A warning whatever the mode.
    void warning(const std::string& file, int64_t line, const std::string& code, const std::string& message);

    // Takes in the issues of `later`, a log of the same mode kept apart (by another thread), as if
    // they had been added here after the ones already here.
    void append(const IssueLog& later);

    bool hasErrors() const { return errors_ > 0; }
    bool strict() const { return strict_; }
    // Every issue, with the summaries of those not listed appended.
    std::vector<core::ImportIssue> issues() const;

private:
    void add(core::ImportIssue issue);
    void list(core::ImportIssue issue);
    bool strict_;
    int64_t errors_ = 0;
    std::vector<core::ImportIssue> listed_;
    // (file, code) -> (severity, count beyond the listed ones)
    std::map<std::pair<std::string, std::string>, std::pair<core::Severity, int64_t>> overflow_;
    // (file, code) -> how many of those beyond the listed ones are errors
    std::map<std::pair<std::string, std::string>, int64_t> overflowErrors_;
    std::map<std::pair<std::string, std::string>, int> perCode_;
};

}  // namespace qm::engine::data
