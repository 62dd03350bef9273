#pragma once
// Exact decimal numbers for amounts: a signed coefficient of up to 38 digits and a power-of-ten
// exponent. Used where amounts are scaled to fixed-point integers (Money, Ppm, prices).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qm::core {

class Decimal {
public:
    Decimal() = default;
    // coefficient × 10^exponent
    Decimal(__int128 coefficient, int exponent) : coefficient_(coefficient), exponent_(exponent) {}
    static Decimal fromInt(int64_t v) { return Decimal(v, 0); }

    // Plain decimal text: optional sign, digits, optional point and digits, optional exponent
    // ("e-3"). Nothing for anything else, for more than 38 significant digits (trailing zeros do
    // not count), or for an exponent beyond ±100,000.
    static std::optional<Decimal> parse(std::string_view text);

    // This value × 10^power, exactly (a percent as a fraction: scaledBy(-2)).
    Decimal scaledBy(int power) const { return Decimal(coefficient_, exponent_ + power); }

    __int128 coefficient() const { return coefficient_; }
    int exponent() const { return exponent_; }

    // Rounds coefficient × 10^(exponent + shift) to a whole number, ties to even; nothing when the
    // result lies outside the signed 64-bit range.
    std::optional<int64_t> scaledInteger(int shift) const;

    // Plain text without grouping or trailing zeros: 1.5, -0.25, 0.
    std::string text() const;

private:
    __int128 coefficient_ = 0;
    int exponent_ = 0;
};

// Divides a by b (both integers) rounding to the nearest whole number, ties to even.
// b must not be 0.
__int128 divideRoundHalfEven(__int128 a, __int128 b);

// Text of value × 10^-scale with no trailing zeros: (1500000, 6) -> "1.5", (0, 6) -> "0".
std::string fixedPointText(int64_t value, int scale);

// A decimal amount in units as millionths: × 1,000,000, rounded half to even, or nothing when
// outside the signed 64-bit range (never a wrapped number).
inline std::optional<int64_t> scaledInteger(const Decimal& d) { return d.scaledInteger(6); }

}  // namespace qm::core
