#pragma once
// The params of "live.new": a live account folder made from a run.
#include <cstdint>
#include <optional>
#include <string>

#include "core/json/Json.h"
#include "core/values/Values.h"

namespace qm::core {

struct LiveNewParams {
    std::string dir;
    std::string run;
    std::optional<Money> cash;
    std::optional<std::string> name;
    std::optional<std::string> firstSession;  // "first_session"

    static LiveNewParams fromJson(const JsonIn& in) {
        auto o = in.object();
        LiveNewParams p;
        p.dir = o.required<std::string>("dir");
        p.run = o.required<std::string>("run");
        p.cash = o.optional<Money>("cash");
        p.name = o.optional<std::string>("name");
        p.firstSession = o.optional<std::string>("first_session");
        return p;
    }
    // "dir", "run", "cash" (when present), "name" (when present), "first_session" (when present)
    Json toJson() const {
        Json j = Json::object();
        j["dir"] = core::toJson(dir);
        j["run"] = core::toJson(run);
        putOptional(j, "cash", cash);
        putOptional(j, "name", name);
        putOptional(j, "first_session", firstSession);
        return j;
    }

    friend bool operator==(const LiveNewParams&, const LiveNewParams&) = default;
};

}  // namespace qm::core
