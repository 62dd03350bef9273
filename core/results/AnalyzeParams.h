#pragma once
// The params of "run.analyze".
#include <optional>
#include <string>

#include "core/json/Json.h"
#include "core/results/TriesRef.h"

namespace qm::core {

struct AnalyzeParams {
    std::string dir;                   // the run folder's plain path
    std::optional<TriesRef> tries;     // the tries log to count the script's tries from
    std::optional<std::string> store;  // the data store to read (doubtful trades, the condition split)
    std::optional<std::string> when;   // a condition, written as in a script, to split the days by

    static AnalyzeParams fromJson(const JsonIn& in) {
        auto o = in.object();
        AnalyzeParams p;
        p.dir = o.required<std::string>("dir");
        p.tries = o.optional<TriesRef>("tries");
        p.store = o.optional<std::string>("store");
        p.when = o.optional<std::string>("when");
        return p;
    }
    // "dir", "tries", "store", "when"; absent ones left out.
    Json toJson() const {
        Json j = Json::object();
        j["dir"] = dir;
        putOptional(j, "tries", tries);
        putOptional(j, "store", store);
        putOptional(j, "when", when);
        return j;
    }
    // Cancelling matters only for the slow forms, which read a store.
    bool cancellable() const { return store.has_value() || when.has_value(); }

    friend bool operator==(const AnalyzeParams&, const AnalyzeParams&) = default;
};

}  // namespace qm::core
