#pragma once
// A stretch of a script as a half-open range of UTF-8 byte offsets, and the place a request asks about.
#include <cstdint>
#include <string>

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

// The params of "script.complete" and "script.info": the whole text and a UTF-8 byte offset into it.
struct PlaceParams {
    std::string source;
    int64_t offset = 0;

    static PlaceParams fromJson(const JsonIn& in) {
        auto o = in.object();
        return PlaceParams{o.required<std::string>("source"), o.required<int64_t>("offset")};
    }
    Json toJson() const {
        Json j = Json::object();
        j["source"] = source;
        j["offset"] = offset;
        return j;
    }
    friend bool operator==(const PlaceParams&, const PlaceParams&) = default;
};

}  // namespace qm::core
