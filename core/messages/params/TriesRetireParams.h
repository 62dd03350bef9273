/*
 * Maps the log, the script and an optional head between JSON and a struct; it only carries the
 * values, and the retiring itself is not done here.
 */
#pragma once
// The params of "tries.retire": retire a script's tries.
#include <cstdint>
#include <optional>
#include <string>

#include "core/json/Json.h"
#include "core/values/Values.h"

namespace qm::core {

struct TriesRetireParams {
    std::string log;
    std::string script;
    std::optional<std::string> head;

    static TriesRetireParams fromJson(const JsonIn& in) {
        auto o = in.object();
        TriesRetireParams p;
        p.log = o.required<std::string>("log");
        p.script = o.required<std::string>("script");
        p.head = o.optional<std::string>("head");
        return p;
    }
    // "log", "script", "head" (when present)
    Json toJson() const {
        Json j = Json::object();
        j["log"] = core::toJson(log);
        j["script"] = core::toJson(script);
        putOptional(j, "head", head);
        return j;
    }

    // An unset head and an empty one are unequal, since optional compares presence before value.
    friend bool operator==(const TriesRetireParams&, const TriesRetireParams&) = default;
};

}  // namespace qm::core
