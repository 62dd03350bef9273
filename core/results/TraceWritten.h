#pragma once
// The answer to "run.trace": the trace file written, its size and its number of days.
#include <cstdint>
#include <string>

#include "core/json/Json.h"

namespace qm::core {

struct TraceWritten {
    std::string path;
    int64_t bytes = 0;
    int64_t days = 0;

    static TraceWritten fromJson(const JsonIn& in) {
        auto o = in.object();
        return {o.required<std::string>("path"), o.required<int64_t>("bytes"), o.required<int64_t>("days")};
    }
    Json toJson() const {
        Json j = Json::object();
        j["path"] = path;
        j["bytes"] = bytes;
        j["days"] = days;
        return j;
    }

    friend bool operator==(const TraceWritten&, const TraceWritten&) = default;
};

}  // namespace qm::core
