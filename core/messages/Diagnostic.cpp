/*
 * Converts script diagnostics and their text ranges to and from JSON. A diagnostic nests its span
 * as an object under "span", and reading one requires every key of both.
 */
#include "core/messages/Diagnostic.h"

namespace qm::core {

Span Span::fromJson(const JsonIn& in) {
    auto o = in.object();
    Span s;
    // Offsets count bytes, not characters: as the end is exclusive, start 4 and end 7 cover three
    // bytes.
    s.start = o.required<int64_t>("start");
    s.end = o.required<int64_t>("end");
    s.line = o.required<int64_t>("line");
    s.col = o.required<int64_t>("col");
    return s;
}

Json Span::toJson() const {
    Json j = Json::object();
    j["start"] = start;
    j["end"] = end;
    j["line"] = line;
    j["col"] = col;
    return j;
}

Diagnostic Diagnostic::fromJson(const JsonIn& in) {
    auto o = in.object();
    Diagnostic d;
    d.severity = o.required<Severity>("severity");
    d.code = o.required<std::string>("code");
    d.message = o.required<std::string>("message");
    d.span = o.required<Span>("span");
    return d;
}

Json Diagnostic::toJson() const {
    Json j = Json::object();
    j["severity"] = core::toJson(severity);
    j["code"] = code;
    j["message"] = message;
    j["span"] = span.toJson();
    return j;
}

}  // namespace qm::core
