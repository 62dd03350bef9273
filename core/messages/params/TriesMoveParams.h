#pragma once
// The params of "tries.copy" and "tries.rename": carry a script's tries to another script path.
#include <cstdint>
#include <optional>
#include <string>

#include "core/json/Json.h"
#include "core/values/Values.h"

namespace qm::core {

struct TriesMoveParams {
    std::string log;
    std::string from;
    std::string to;
    std::optional<std::string> head;

    static TriesMoveParams fromJson(const JsonIn& in) {
        auto o = in.object();
        TriesMoveParams p;
        p.log = o.required<std::string>("log");
        p.from = o.required<std::string>("from");
        p.to = o.required<std::string>("to");
        p.head = o.optional<std::string>("head");
        return p;
    }
    // "log", "from", "to", "head" (when present)
    Json toJson() const {
        Json j = Json::object();
        j["log"] = core::toJson(log);
        j["from"] = core::toJson(from);
        j["to"] = core::toJson(to);
        putOptional(j, "head", head);
        return j;
    }

    friend bool operator==(const TriesMoveParams&, const TriesMoveParams&) = default;
};

}  // namespace qm::core
