#pragma once
// The params of "run.export": the run folder and the folder to write tables into. "python": true
// asks for the tables for Python; without it the trades and equity tables are written. False is
// never sent.
#include <optional>
#include <string>

#include "core/json/Json.h"

namespace qm::core {

struct WriteRunParams {
    std::string dir;
    std::string out;
    std::optional<bool> python;

    static WriteRunParams tables(std::string dir, std::string out) { return {std::move(dir), std::move(out), {}}; }
    static WriteRunParams forPython(std::string dir, std::string out) {
        return {std::move(dir), std::move(out), true};
    }
    bool isPython() const { return python.value_or(false); }

    static WriteRunParams fromJson(const JsonIn& in) {
        auto o = in.object();
        WriteRunParams p;
        p.dir = o.required<std::string>("dir");
        p.out = o.required<std::string>("out");
        p.python = o.optional<bool>("python");
        return p;
    }
    // "dir", "out", then "python" when it is set.
    Json toJson() const {
        Json j = Json::object();
        j["dir"] = dir;
        j["out"] = out;
        putOptional(j, "python", python);
        return j;
    }

    friend bool operator==(const WriteRunParams&, const WriteRunParams&) = default;
};

}  // namespace qm::core
