#pragma once
// The params of "run.report": the run or study folder, the HTML file to write and, for a run, the
// reference to its script's tries, and the name of the data library entry holding the run's data
// when the caller knows it (the report names the data by it), and the name the run's or study's
// script goes by now when it differs from the folder's (a script renamed since).
#include <optional>
#include <string>

#include "core/json/Json.h"
#include "core/results/TriesRef.h"

namespace qm::core {

struct ReportParams {
    std::string dir;
    std::string out;
    std::optional<TriesRef> tries;
    std::optional<std::string> dataName;
    std::optional<std::string> script;

    static ReportParams fromJson(const JsonIn& in) {
        auto o = in.object();
        ReportParams p;
        p.dir = o.required<std::string>("dir");
        p.out = o.required<std::string>("out");
        p.tries = o.optional<TriesRef>("tries");
        p.dataName = o.optional<std::string>("data_name");
        p.script = o.optional<std::string>("script");
        return p;
    }
    // "dir", "out", then "tries", "data_name" and "script" when there are.
    Json toJson() const {
        Json j = Json::object();
        j["dir"] = dir;
        j["out"] = out;
        putOptional(j, "tries", tries);
        putOptional(j, "data_name", dataName);
        putOptional(j, "script", script);
        return j;
    }

    friend bool operator==(const ReportParams&, const ReportParams&) = default;
};

}  // namespace qm::core
