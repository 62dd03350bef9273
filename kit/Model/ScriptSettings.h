#pragma once
// One script's entry in the project file: saved parameter values, search ranges, search method
// and walk-forward windows.
#include <map>
#include <optional>
#include <string>

#include "core/json/Json.h"
#include "kit/Model/SearchSetup.h"
#include "kit/Model/SpaceAxis.h"
#include "kit/Model/WalkForwardSetup.h"

namespace qm::kit {

struct ScriptSettings {
    std::map<std::string, double> params;
    std::map<std::string, SpaceAxis> space;
    std::optional<SearchSetup> search;
    std::optional<WalkForwardSetup> walkForward;  // "walk_forward"

    // Nothing saved: callers remove such an entry rather than keep it.
    bool isEmpty() const { return params.empty() && space.empty() && !search && !walkForward; }

    // Strict. "params" is always written; "space" only when it holds an axis.
    static ScriptSettings fromJson(const core::JsonIn& in);
    core::Json toJson() const;

    friend bool operator==(const ScriptSettings&, const ScriptSettings&) = default;
};

}  // namespace qm::kit
