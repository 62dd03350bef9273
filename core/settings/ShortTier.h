#pragma once
// One tier of the maintenance margin of short positions, by share price.
#include "core/json/Json.h"
#include "core/values/Money.h"
#include "core/values/Ppm.h"

namespace qm::core {

struct ShortTier {
    Money minPrice{};  // "min_price": the lowest share price from which the tier applies
    Ppm pct{};         // "pct": maintenance as a share of the position's value
    Money perShare{};  // "per_share": maintenance as an amount per share

    static ShortTier fromJson(const JsonIn& in);
    // Keys in the order "pct", "min_price", "per_share".
    Json toJson() const;

    friend bool operator==(const ShortTier&, const ShortTier&) = default;
};

}  // namespace qm::core
