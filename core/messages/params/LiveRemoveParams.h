#pragma once
// The params of "live.remove" and "live.restore": fills of a live account by number.
#include <cstdint>
#include <string>
#include <vector>

#include "core/json/Json.h"
#include "core/values/Values.h"

namespace qm::core {

struct LiveRemoveParams {
    std::string dir;
    std::vector<int64_t> fills;

    static LiveRemoveParams fromJson(const JsonIn& in) {
        auto o = in.object();
        LiveRemoveParams p;
        p.dir = o.required<std::string>("dir");
        p.fills = o.required<std::vector<int64_t>>("fills");
        return p;
    }
    // "dir", "fills"
    Json toJson() const {
        Json j = Json::object();
        j["dir"] = core::toJson(dir);
        j["fills"] = core::toJson(fills);
        return j;
    }

    friend bool operator==(const LiveRemoveParams&, const LiveRemoveParams&) = default;
};

}  // namespace qm::core
