#pragma once
// The params of "run.capacity": the run folder's plain path.
#include <string>

#include "core/json/Json.h"

namespace qm::core {

struct CapacityParams {
    std::string dir;

    static CapacityParams fromJson(const JsonIn& in) { return {in.object().required<std::string>("dir")}; }
    Json toJson() const {
        Json j = Json::object();
        j["dir"] = dir;
        return j;
    }

    friend bool operator==(const CapacityParams&, const CapacityParams&) = default;
};

}  // namespace qm::core
