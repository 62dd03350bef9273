#pragma once
// The answer to "run.report": the HTML file written and its size.
#include <cstdint>
#include <string>

#include "core/json/Json.h"

namespace qm::core {

struct ReportWritten {
    std::string path;
    int64_t bytes = 0;

    static ReportWritten fromJson(const JsonIn& in) {
        auto o = in.object();
        return {o.required<std::string>("path"), o.required<int64_t>("bytes")};
    }
    Json toJson() const {
        Json j = Json::object();
        j["path"] = path;
        j["bytes"] = bytes;
        return j;
    }

    friend bool operator==(const ReportWritten&, const ReportWritten&) = default;
};

}  // namespace qm::core
