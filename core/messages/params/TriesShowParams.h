#pragma once
// The params of "tries.show": the tries of a script on a data entry.
#include <cstdint>
#include <optional>
#include <string>

#include "core/json/Json.h"
#include "core/values/Values.h"

namespace qm::core {

struct TriesShowParams {
    std::string log;
    std::string script;
    std::string data;
    std::optional<std::string> head;

    static TriesShowParams fromJson(const JsonIn& in) {
        auto o = in.object();
        TriesShowParams p;
        p.log = o.required<std::string>("log");
        p.script = o.required<std::string>("script");
        p.data = o.required<std::string>("data");
        p.head = o.optional<std::string>("head");
        return p;
    }
    // "log", "script", "data", "head" (when present)
    Json toJson() const {
        Json j = Json::object();
        j["log"] = core::toJson(log);
        j["script"] = core::toJson(script);
        j["data"] = core::toJson(data);
        putOptional(j, "head", head);
        return j;
    }

    friend bool operator==(const TriesShowParams&, const TriesShowParams&) = default;
};

}  // namespace qm::core
