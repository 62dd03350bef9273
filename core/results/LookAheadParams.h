#pragma once
// The params of "signals.lookahead": the user's command line, holding "{data}" and "{out}", and
// the folder to run it in. Both keys are always written.
#include <string>

#include "core/json/Json.h"

namespace qm::core {

struct LookAheadParams {
    std::string command;
    std::string cwd;

    static LookAheadParams fromJson(const JsonIn& in) {
        auto o = in.object();
        return {o.required<std::string>("command"), o.required<std::string>("cwd")};
    }
    Json toJson() const {
        Json j = Json::object();
        j["command"] = command;
        j["cwd"] = cwd;
        return j;
    }

    friend bool operator==(const LookAheadParams&, const LookAheadParams&) = default;
};

}  // namespace qm::core
