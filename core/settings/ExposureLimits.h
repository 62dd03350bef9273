#pragma once
// Limits on exposure as shares of equity; an absent limit is no limit.
#include <optional>

#include "core/json/Json.h"
#include "core/values/Ppm.h"

namespace qm::core {

struct ExposureLimits {
    std::optional<Ppm> longLimit{};   // "long"
    std::optional<Ppm> shortLimit{};  // "short"
    std::optional<Ppm> gross{};       // "gross"
    std::optional<Ppm> net{};         // "net"

    static ExposureLimits fromJson(const JsonIn& in);
    Json toJson() const;

    friend bool operator==(const ExposureLimits&, const ExposureLimits&) = default;
};

}  // namespace qm::core
