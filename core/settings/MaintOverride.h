#pragma once
// The maintenance margins of one security's long and short positions.
#include <optional>

#include "core/json/Json.h"
#include "core/values/Ppm.h"

namespace qm::core {

struct MaintOverride {
    std::optional<Ppm> longMargin{};   // "long"
    std::optional<Ppm> shortMargin{};  // "short"

    static MaintOverride fromJson(const JsonIn& in);
    Json toJson() const;

    friend bool operator==(const MaintOverride&, const MaintOverride&) = default;
};

}  // namespace qm::core
