#pragma once
// The params of "signals": a script's signals with given parameter values, written into a folder.
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "core/json/Json.h"
#include "core/values/Values.h"

namespace qm::core {

struct SignalsParams {
    std::string source;
    std::map<std::string, double> params;
    std::optional<int64_t> threads;
    std::string outDir;  // "out_dir"

    static SignalsParams fromJson(const JsonIn& in) {
        auto o = in.object();
        SignalsParams p;
        p.source = o.required<std::string>("source");
        p.params = o.required<std::map<std::string, double>>("params");
        p.threads = o.optional<int64_t>("threads");
        p.outDir = o.required<std::string>("out_dir");
        return p;
    }
    // "source", "params", "threads" (when present), "out_dir"
    Json toJson() const {
        Json j = Json::object();
        j["source"] = core::toJson(source);
        j["params"] = core::toJson(params);
        putOptional(j, "threads", threads);
        j["out_dir"] = core::toJson(outDir);
        return j;
    }

    friend bool operator==(const SignalsParams&, const SignalsParams&) = default;
};

}  // namespace qm::core
