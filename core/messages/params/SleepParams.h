#pragma once
// The params of "debug.sleep": how many milliseconds to sleep.
#include <cstdint>

#include "core/json/Json.h"
#include "core/values/Values.h"

namespace qm::core {

struct SleepParams {
    int64_t ms = 0;

    static SleepParams fromJson(const JsonIn& in) {
        auto o = in.object();
        SleepParams p;
        p.ms = o.required<int64_t>("ms");
        return p;
    }
    // "ms"
    Json toJson() const {
        Json j = Json::object();
        j["ms"] = core::toJson(ms);
        return j;
    }

    friend bool operator==(const SleepParams&, const SleepParams&) = default;
};

}  // namespace qm::core
