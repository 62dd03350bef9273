#pragma once
// One problem in a script and where in the script's text it is.
#include <cstdint>
#include <string>

#include "core/json/Json.h"
#include "core/messages/Severity.h"

namespace qm::core {

// Where a diagnostic points: byte offsets into the UTF-8 text that was checked (end exclusive),
// and the line and column at which the range starts, both counted from 1.
struct Span {
    int64_t start = 0;
    int64_t end = 0;
    int64_t line = 0;
    int64_t col = 0;

    static Span fromJson(const JsonIn& in);
    // "start", "end", "line", "col"
    Json toJson() const;

    friend bool operator==(const Span&, const Span&) = default;
};

struct Diagnostic {
    Severity severity = Severity::error;
    std::string code;
    std::string message;
    Span span;

    static Diagnostic fromJson(const JsonIn& in);
    // "severity", "code", "message", "span"
    Json toJson() const;

    friend bool operator==(const Diagnostic&, const Diagnostic&) = default;
};

}  // namespace qm::core
