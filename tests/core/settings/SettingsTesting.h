#pragma once
// Helpers of the settings tests.
#include <string>
#include <string_view>

#include "core/json/Json.h"
#include "core/settings/RunSettings.h"

namespace qm::core::testing {

// The one line a user sees for a failed reading of the project's "run" settings.
inline std::string errorOf(std::string_view settingsJson) {
    std::string doc = std::string(R"({"run":)") + std::string(settingsJson) + "}";
    Json j = parseJson(doc);
    try {
        JsonIn(j).object().required<RunSettings>("run");
    } catch (const std::exception& e) {
        return describe(e);
    }
    return "(read without error)";
}

}  // namespace qm::core::testing
