#pragma once
// The params of "hello", "reference" and "data.diagnostics": no members; written as {}.
#include <cstdint>

#include "core/json/Json.h"
#include "core/values/Values.h"

namespace qm::core {

struct NoParams {
    static NoParams fromJson(const JsonIn& in) {
        (void)in.object();
        return {};
    }
    // none: {}
    Json toJson() const {
        Json j = Json::object();
        return j;
    }

    friend bool operator==(const NoParams&, const NoParams&) = default;
};

}  // namespace qm::core
