#pragma once
// A rate or share in parts per million: 1 % = 10,000, 1 = 1,000,000.
#include <compare>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "core/values/Decimal.h"

namespace qm::core {

struct Ppm {
    int64_t value = 0;

    // A decimal fraction (0.005 for half a percent) in parts per million, rounded half to even;
    // nothing outside the signed 64-bit range. Percent p is fromFraction(p.scaledBy(-2)).
    static std::optional<Ppm> fromFraction(const Decimal& fraction) {
        auto v = scaledInteger(fraction);
        if (!v) return std::nullopt;
        return Ppm{*v};
    }

    Decimal fraction() const { return Decimal(value, -6); }
    double asFraction() const { return static_cast<double>(value) / 1'000'000.0; }
    // 10,000 reads 0.01
    std::string description() const { return fixedPointText(value, 6); }

    friend bool operator==(Ppm, Ppm) = default;
    friend auto operator<=>(Ppm, Ppm) = default;
};

}  // namespace qm::core

template <>
struct std::hash<qm::core::Ppm> {
    size_t operator()(qm::core::Ppm p) const noexcept { return std::hash<int64_t>()(p.value); }
};
