#pragma once
// Initial and maintenance margins of one futures chain or forex pair.
#include <optional>

#include "core/json/Json.h"
#include "core/values/Ppm.h"

namespace qm::core {

struct SettledRates {
    std::optional<Ppm> initial{};  // "initial"
    std::optional<Ppm> maint{};    // "maint"

    static SettledRates fromJson(const JsonIn& in);
    Json toJson() const;

    friend bool operator==(const SettledRates&, const SettledRates&) = default;
};

}  // namespace qm::core
