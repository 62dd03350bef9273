/*
 * Carries a script's text between a one-key JSON object and a struct, without parsing it.
 */
#pragma once
// The params of "script.check": the script's whole text.
#include <cstdint>
#include <string>

#include "core/json/Json.h"
#include "core/values/Values.h"

namespace qm::core {

struct SourceParams {
    std::string source;

    static SourceParams fromJson(const JsonIn& in) {
        auto o = in.object();
        SourceParams p;
        p.source = o.required<std::string>("source");
        return p;
    }
    // "source"
    Json toJson() const {
        Json j = Json::object();
        j["source"] = core::toJson(source);
        return j;
    }

    // Compares the exact text, so two scripts that differ by a single space are unequal.
    friend bool operator==(const SourceParams&, const SourceParams&) = default;
};

}  // namespace qm::core
