#pragma once
// The engine's reply to "fitness.check": whether it accepts a fitness formula.
#include <optional>
#include <string>

#include "core/json/Json.h"

namespace qm::core {

struct FitnessCheck {
    bool ok = false;
    std::optional<std::string> error;

    static FitnessCheck fromJson(const JsonIn& in) {
        auto o = in.object();
        FitnessCheck c;
        c.ok = o.required<bool>("ok");
        c.error = o.optional<std::string>("error");
        return c;
    }
    // "ok", "error" (when present)
    Json toJson() const {
        Json j = Json::object();
        j["ok"] = ok;
        putOptional(j, "error", error);
        return j;
    }

    friend bool operator==(const FitnessCheck&, const FitnessCheck&) = default;
};

}  // namespace qm::core
