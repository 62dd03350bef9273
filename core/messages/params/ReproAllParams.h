#pragma once
// The params of "repro.all": the project to reproduce and where to write the result.
#include <cstdint>
#include <string>

#include "core/json/Json.h"
#include "core/values/Values.h"

namespace qm::core {

struct ReproAllParams {
    std::string project;
    std::string out;

    static ReproAllParams fromJson(const JsonIn& in) {
        auto o = in.object();
        ReproAllParams p;
        p.project = o.required<std::string>("project");
        p.out = o.required<std::string>("out");
        return p;
    }
    // "project", "out"
    Json toJson() const {
        Json j = Json::object();
        j["project"] = core::toJson(project);
        j["out"] = core::toJson(out);
        return j;
    }

    friend bool operator==(const ReproAllParams&, const ReproAllParams&) = default;
};

}  // namespace qm::core
