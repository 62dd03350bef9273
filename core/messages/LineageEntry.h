#pragma once
// One older version of the data that a store extends.
#include <string>

#include "core/json/Json.h"
#include "core/values/Values.h"

namespace qm::core {

struct LineageEntry {
    std::string fingerprint;
    Day through;  // the last day the older version held

    static LineageEntry fromJson(const JsonIn& in) {
        auto o = in.object();
        LineageEntry e;
        e.fingerprint = o.required<std::string>("fingerprint");
        e.through = o.required<Day>("through");
        return e;
    }
    // "fingerprint", "through"
    Json toJson() const {
        Json j = Json::object();
        j["fingerprint"] = fingerprint;
        j["through"] = through.iso();
        return j;
    }

    friend bool operator==(const LineageEntry&, const LineageEntry&) = default;
};

}  // namespace qm::core
