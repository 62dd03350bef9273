#pragma once
// The params of "script.complete" and "script.info": the text and a UTF-8 byte offset into it.
#include <cstdint>
#include <string>

#include "core/json/Json.h"
#include "core/values/Values.h"

namespace qm::core {

struct PlaceParams {
    std::string source;
    int64_t offset = 0;

    static PlaceParams fromJson(const JsonIn& in) {
        auto o = in.object();
        PlaceParams p;
        p.source = o.required<std::string>("source");
        p.offset = o.required<int64_t>("offset");
        return p;
    }
    // "source", "offset"
    Json toJson() const {
        Json j = Json::object();
        j["source"] = core::toJson(source);
        j["offset"] = core::toJson(offset);
        return j;
    }

    friend bool operator==(const PlaceParams&, const PlaceParams&) = default;
};

}  // namespace qm::core
