#pragma once
// One parameter's search range in the project file, and whether a search varies it.
#include "core/json/Json.h"
#include "kit/Model/SearchTerms.h"

namespace qm::kit {

struct SpaceAxis {
    SearchRange range;
    bool on = true;

    // Strict: "lo", "hi", "step" (required) and "on" (true when absent), the range flattened in.
    static SpaceAxis fromJson(const core::JsonIn& in);
    core::Json toJson() const;

    friend bool operator==(const SpaceAxis&, const SpaceAxis&) = default;
};

}  // namespace qm::kit
