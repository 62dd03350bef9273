#pragma once
// A number of shares, coins or contracts worth steps × 10^-decimals.
#include <compare>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "core/values/Decimal.h"
#include "core/values/Money.h"

namespace qm::core {

struct Quantity {
    int64_t steps = 0;
    int decimals = 0;

    Decimal decimal() const { return Decimal(steps, -decimals); }
    double units() const;
    // The price of one unit when `total` is what this quantity is worth; nothing for zero steps or
    // a price outside the signed 64-bit range of micros.
    std::optional<Money> priceOf(Money total) const;
    // The value with grouping every three digits and at most max(decimals, 0) fraction digits,
    // no trailing zeros: steps 1234567, decimals 0 -> "1,234,567" with group ",".
    std::string formatted(std::string_view group = ",", std::string_view point = ".") const;

    // Equality is field by field; ordering is by the value (see compare()).
    friend bool operator==(const Quantity&, const Quantity&) = default;
    // Exact comparison of the values: negative, zero or positive.
    static int compare(const Quantity& a, const Quantity& b);
    friend bool operator<(const Quantity& a, const Quantity& b) { return compare(a, b) < 0; }
    friend bool operator>(const Quantity& a, const Quantity& b) { return compare(a, b) > 0; }
    friend bool operator<=(const Quantity& a, const Quantity& b) { return compare(a, b) <= 0; }
    friend bool operator>=(const Quantity& a, const Quantity& b) { return compare(a, b) >= 0; }
};

}  // namespace qm::core

template <>
struct std::hash<qm::core::Quantity> {
    size_t operator()(const qm::core::Quantity& q) const noexcept {
        return std::hash<int64_t>()(q.steps) * 31 + static_cast<size_t>(q.decimals);
    }
};
