#pragma once
// The params of "tries.add": record run folders as tries of a script on a data entry.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json/Json.h"
#include "core/values/Values.h"

namespace qm::core {

struct TriesAddParams {
    std::string log;
    std::string script;
    std::string data;
    std::vector<std::string> folders;
    bool preview = false;
    std::optional<std::string> head;

    static TriesAddParams fromJson(const JsonIn& in) {
        auto o = in.object();
        TriesAddParams p;
        p.log = o.required<std::string>("log");
        p.script = o.required<std::string>("script");
        p.data = o.required<std::string>("data");
        p.folders = o.required<std::vector<std::string>>("folders");
        p.preview = o.required<bool>("preview");
        p.head = o.optional<std::string>("head");
        return p;
    }
    // "log", "script", "data", "folders", "preview", "head" (when present)
    Json toJson() const {
        Json j = Json::object();
        j["log"] = core::toJson(log);
        j["script"] = core::toJson(script);
        j["data"] = core::toJson(data);
        j["folders"] = core::toJson(folders);
        j["preview"] = core::toJson(preview);
        putOptional(j, "head", head);
        return j;
    }

    friend bool operator==(const TriesAddParams&, const TriesAddParams&) = default;
};

}  // namespace qm::core
