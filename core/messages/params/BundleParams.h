#pragma once
// The params of "support.bundle": the folder to bundle and what to put in it.
#include <cstdint>
#include <optional>
#include <string>

#include "core/json/Json.h"
#include "core/values/Values.h"

namespace qm::core {

struct BundleParams {
    std::string dir;
    std::optional<std::string> out;
    bool trades = false;
    std::optional<std::string> note;
    std::optional<std::string> app;
    std::optional<std::string> os;

    static BundleParams fromJson(const JsonIn& in) {
        auto o = in.object();
        BundleParams p;
        p.dir = o.required<std::string>("dir");
        p.out = o.optional<std::string>("out");
        p.trades = o.required<bool>("trades");
        p.note = o.optional<std::string>("note");
        p.app = o.optional<std::string>("app");
        p.os = o.optional<std::string>("os");
        return p;
    }
    // "dir", "out" (when present), "trades", "note" (when present), "app" (when present), "os" (when present)
    Json toJson() const {
        Json j = Json::object();
        j["dir"] = core::toJson(dir);
        putOptional(j, "out", out);
        j["trades"] = core::toJson(trades);
        putOptional(j, "note", note);
        putOptional(j, "app", app);
        putOptional(j, "os", os);
        return j;
    }

    friend bool operator==(const BundleParams&, const BundleParams&) = default;
};

}  // namespace qm::core
