#pragma once
// The params of "live.show" and "live.update": the live account folder.
#include <cstdint>
#include <string>

#include "core/json/Json.h"
#include "core/values/Values.h"

namespace qm::core {

struct LiveDirParams {
    std::string dir;

    static LiveDirParams fromJson(const JsonIn& in) {
        auto o = in.object();
        LiveDirParams p;
        p.dir = o.required<std::string>("dir");
        return p;
    }
    // "dir"
    Json toJson() const {
        Json j = Json::object();
        j["dir"] = core::toJson(dir);
        return j;
    }

    friend bool operator==(const LiveDirParams&, const LiveDirParams&) = default;
};

}  // namespace qm::core
