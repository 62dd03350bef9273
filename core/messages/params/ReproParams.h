#pragma once
// The params of "repro": the run or study folder to reproduce and where to write the result.
#include <cstdint>
#include <string>

#include "core/json/Json.h"
#include "core/values/Values.h"

namespace qm::core {

struct ReproParams {
    std::string folder;
    std::string out;

    static ReproParams fromJson(const JsonIn& in) {
        auto o = in.object();
        ReproParams p;
        p.folder = o.required<std::string>("folder");
        p.out = o.required<std::string>("out");
        return p;
    }
    // "folder", "out"
    Json toJson() const {
        Json j = Json::object();
        j["folder"] = core::toJson(folder);
        j["out"] = core::toJson(out);
        return j;
    }

    friend bool operator==(const ReproParams&, const ReproParams&) = default;
};

}  // namespace qm::core
