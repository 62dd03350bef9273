#pragma once
// An amount in millionths of the currency unit: 1 unit = 1,000,000 micros.
#include <compare>
#include <cstdint>
#include <stdexcept>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/values/Decimal.h"

namespace qm::core {

struct Money {
    int64_t micros = 0;

    static constexpr int64_t kScale = 1'000'000;
    // A whole number of units, for constant amounts. Beyond ±9,223,372,036,854 units the amount
    // does not fit: that throws std::out_of_range (a compile error in a constant expression).
    static constexpr Money dollars(int64_t units) {
        if (units > INT64_MAX / kScale || units < INT64_MIN / kScale)
            throw std::out_of_range("an amount of " + std::to_string(units) + " units is out of range");
        return Money{units * kScale};
    }
    // A decimal amount in units, scaled and rounded half to even; nothing when out of range.
    static std::optional<Money> fromDecimal(const Decimal& d) {
        auto v = scaledInteger(d);
        if (!v) return std::nullopt;
        return Money{*v};
    }
    // Decimal text in units ("1234.5", "-0.25", "1e3"), scaled and rounded half to even; nothing
    // for other text or an amount outside the range.
    static std::optional<Money> parse(std::string_view text) {
        auto d = Decimal::parse(text);
        if (!d) return std::nullopt;
        return fromDecimal(*d);
    }
    static constexpr Money zero() { return Money{0}; }

    double asDollars() const { return static_cast<double>(micros) / kScale; }
    Decimal decimal() const { return Decimal(micros, -6); }
    // 1.5, -0.25, 0
    std::string description() const { return fixedPointText(micros, 6); }

    friend bool operator==(Money, Money) = default;
    friend auto operator<=>(Money, Money) = default;
};

}  // namespace qm::core

template <>
struct std::hash<qm::core::Money> {
    size_t operator()(qm::core::Money m) const noexcept { return std::hash<int64_t>()(m.micros); }
};
