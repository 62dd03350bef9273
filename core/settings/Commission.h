#pragma once
// The commission of each fill; how the parts combine is the engine's.
#include <optional>

#include "core/json/Json.h"
#include "core/values/Money.h"
#include "core/values/Ppm.h"

namespace qm::core {

struct Commission {
    std::optional<Money> perShare{};  // "per_share"
    std::optional<Money> perTrade{};  // "per_trade"
    std::optional<Ppm> pct{};         // "pct": of the trade's value
    std::optional<Money> min{};       // "min": the least commission of a trade

    static Commission fromJson(const JsonIn& in);
    // Keys in the order "pct", "min", "per_share", "per_trade".
    Json toJson() const;

    friend bool operator==(const Commission&, const Commission&) = default;
};

}  // namespace qm::core
