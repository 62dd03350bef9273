#pragma once
// One problem found while importing or converting data.
#include <cstdint>
#include <string>
#include <vector>

#include "core/json/Json.h"
#include "core/messages/Severity.h"

namespace qm::core {

struct ImportIssue {
    std::string file;  // relative to the folder read; empty when no single file
    int64_t line = 0;  // 0 or less: no particular line
    Severity severity = Severity::error;
    std::string code;
    std::string message;

    static ImportIssue fromJson(const JsonIn& in);
    // "file", "line", "severity", "code", "message"
    Json toJson() const;

    friend bool operator==(const ImportIssue&, const ImportIssue&) = default;
};

// The issues of the given severity, in their order.
std::vector<ImportIssue> issuesOf(const std::vector<ImportIssue>& issues, Severity severity);

}  // namespace qm::core
