#pragma once
// A stretch of a script as a half-open range of UTF-8 byte offsets.
#include <cstdint>

#include "core/json/Json.h"

namespace qm::core {

struct ByteRange {
    int64_t start = 0;
    int64_t end = 0;

    static ByteRange fromJson(const JsonIn& in) {
        auto o = in.object();
        return ByteRange{o.required<int64_t>("start"), o.required<int64_t>("end")};
    }
    // "start", "end"
    Json toJson() const {
        Json j = Json::object();
        j["start"] = start;
        j["end"] = end;
        return j;
    }
    friend bool operator==(const ByteRange&, const ByteRange&) = default;
};

}  // namespace qm::core
