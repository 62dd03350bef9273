#pragma once
// The params of "cancel": the id of the request whose job to stop (decimal text, not a number).
#include <cstdint>
#include <string>

#include "core/json/Json.h"
#include "core/values/Values.h"

namespace qm::core {

struct CancelParams {
    std::string target;

    static CancelParams fromJson(const JsonIn& in) {
        auto o = in.object();
        CancelParams p;
        p.target = o.required<std::string>("target");
        return p;
    }
    // "target"
    Json toJson() const {
        Json j = Json::object();
        j["target"] = core::toJson(target);
        return j;
    }

    friend bool operator==(const CancelParams&, const CancelParams&) = default;
};

}  // namespace qm::core
