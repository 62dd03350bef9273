#pragma once
// The params of "run.random" and "run.stress": the run folder, and the number of runs and the seed when chosen.
#include <cstdint>
#include <optional>
#include <string>

#include "core/json/Json.h"
#include "core/values/Values.h"

namespace qm::core {

struct RandomParams {
    std::string dir;
    std::optional<int64_t> runs;
    std::optional<uint64_t> seed;

    static RandomParams fromJson(const JsonIn& in) {
        auto o = in.object();
        RandomParams p;
        p.dir = o.required<std::string>("dir");
        p.runs = o.optional<int64_t>("runs");
        p.seed = o.optional<uint64_t>("seed");
        return p;
    }
    // "dir", "runs" (when present), "seed" (when present)
    Json toJson() const {
        Json j = Json::object();
        j["dir"] = core::toJson(dir);
        putOptional(j, "runs", runs);
        putOptional(j, "seed", seed);
        return j;
    }

    friend bool operator==(const RandomParams&, const RandomParams&) = default;
};

}  // namespace qm::core
