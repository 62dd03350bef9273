/*
 * Reads, rounds and writes decimal numbers held as a 128-bit coefficient and a power of ten.
 * Parsing keeps trailing zeros out of the coefficient, so no digit is rounded away; rounding
 * happens only when a value is scaled to a 64-bit integer, and text() writes the number in full
 * without an exponent. Text that cannot be read and results that do not fit come back as nothing.
 */
#include "core/values/Decimal.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace qm::core {

namespace {

// The largest 38-digit number is below 2^127 (about 1.7 × 10^38), so it fits a signed __int128; 39
// digits may not.
constexpr int kMaxDigits = 38;
constexpr int64_t kMaxExponent = 100000;

// n must not exceed 38, or the product overflows.
__int128 pow10(int n) {
    __int128 r = 1;
    for (int i = 0; i < n; ++i) r *= 10;
    return r;
}

// Returns 0 for zero, not 1.
int digitCount(__int128 v) {
    if (v < 0) v = -v;
    int n = 0;
    while (v != 0) {
        v /= 10;
        ++n;
    }
    return n;
}

}  // namespace

__int128 divideRoundHalfEven(__int128 a, __int128 b) {
    if (b < 0) {
        a = -a;
        b = -b;
    }
    __int128 q = a / b;
    __int128 r = a % b;  // same sign as a
    if (r == 0) return q;
    __int128 twice = (r < 0 ? -r : r) * 2;
    // A tie goes to the even neighbour: 5 / 2 stays 2, 7 / 2 becomes 4 and -7 / 2 becomes -4.
    bool up = twice > b || (twice == b && (q % 2 != 0));
    // The direction comes from a because a quotient of 0 has lost the sign: -3 / 4 has q = 0 and
    // must become -1.
    if (up) q += (a < 0 ? -1 : 1);
    return q;
}

// "1200.50" gives coefficient 12005 and exponent -1: the two inner zeros join the coefficient when
// the 5 arrives, the point has lowered the exponent to -2, and the last zero raises it by one
// again.
std::optional<Decimal> Decimal::parse(std::string_view s) {
    size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) {
        negative = s[i] == '-';
        ++i;
    }
    __int128 coefficient = 0;
    int64_t exponent = 0;
    int digits = 0;        // significant digits taken into the coefficient
    int64_t pendingZeros = 0;  // zeros after the last non-zero digit, kept out of the coefficient
    bool anyDigit = false;
    bool seenPoint = false;
    for (; i < s.size(); ++i) {
        char c = s[i];
        if (c >= '0' && c <= '9') {
            anyDigit = true;
            if (seenPoint) --exponent;
            if (c == '0') {
                // Leading zeros are not counted as digits, though those after the point have
                // already lowered the exponent.
                if (coefficient != 0) ++pendingZeros;
                continue;
            }
            // The cap keeps the cast in range for very long runs of zeros; such a run still
            // exceeds the limit, so the return below comes before pow10 could overflow.
            digits += static_cast<int>(std::min<int64_t>(pendingZeros, kMaxDigits)) + 1;
            if (digits > kMaxDigits) return std::nullopt;
            coefficient = coefficient * pow10(static_cast<int>(pendingZeros) + 1) + (c - '0');
            pendingZeros = 0;
        } else if (c == '.' && !seenPoint) {
            seenPoint = true;
        } else {
            break;
        }
    }
    // A sign or a point alone is refused, while ".5" and "5." are accepted.
    if (!anyDigit) return std::nullopt;
    exponent += pendingZeros;  // trailing zeros: a power of ten, not digits
    if (i < s.size()) {
        if (s[i] != 'e' && s[i] != 'E') return std::nullopt;
        ++i;
        bool expNegative = false;
        if (i < s.size() && (s[i] == '-' || s[i] == '+')) {
            expNegative = s[i] == '-';
            ++i;
        }
        if (i >= s.size()) return std::nullopt;
        int64_t e = 0;
        for (; i < s.size(); ++i) {
            if (s[i] < '0' || s[i] > '9') return std::nullopt;
            e = e * 10 + (s[i] - '0');
            // Tested at each digit, so a long exponent stops before e can overflow.
            if (e > kMaxExponent) return std::nullopt;
        }
        exponent += expNegative ? -e : e;
    }
    // Done before the range check, so zero has a single form however many decimals it was written
    // with.
    if (coefficient == 0) exponent = 0;
    if (exponent > kMaxExponent || exponent < -kMaxExponent) return std::nullopt;
    return Decimal(negative ? -coefficient : coefficient, static_cast<int>(exponent));
}

// 1.5 is 15 × 10^-1; with shift 6 that leaves e = 5 and gives 1,500,000.
std::optional<int64_t> Decimal::scaledInteger(int shift) const {
    if (coefficient_ == 0) return 0;
    int64_t e = int64_t(exponent_) + shift;  // no overflow for any exponents
    __int128 value;
    if (e >= 0) {
        // Anything with more than 19 digits is out of range anyway.
        if (digitCount(coefficient_) + e > 20) return std::nullopt;
        value = coefficient_ * pow10(static_cast<int>(e));
    } else {
        if (-e > kMaxDigits) {
            value = 0;  // |coefficient| < 2^127 < 10^39, so the quotient is below one half
        } else {
            value = divideRoundHalfEven(coefficient_, pow10(static_cast<int>(-e)));
        }
    }
    // The digit test above lets 20-digit values through, so the exact range is still checked here.
    if (value < std::numeric_limits<int64_t>::min() || value > std::numeric_limits<int64_t>::max())
        return std::nullopt;
    return static_cast<int64_t>(value);
}

std::string Decimal::text() const {
    // Reduce trailing zeros of the coefficient into the exponent.
    __int128 c = coefficient_;
    int e = exponent_;
    // Zero must leave here, since the loop below would never end on it.
    if (c == 0) return "0";
    while (c % 10 == 0) {
        c /= 10;
        ++e;
    }
    bool negative = c < 0;
    if (negative) c = -c;
    std::string digits;
    while (c != 0) {
        digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(c % 10)));
        c /= 10;
    }
    std::string out;
    if (e >= 0) {
        out = digits + std::string(static_cast<size_t>(e), '0');
    } else {
        size_t frac = static_cast<size_t>(-e);
        // Pads with zeros after the point: digits "5" with e = -2 give "0.05", while "12345" gives
        // "123.45".
        if (digits.size() <= frac) {
            out = "0." + std::string(frac - digits.size(), '0') + digits;
        } else {
            out = digits.substr(0, digits.size() - frac) + "." + digits.substr(digits.size() - frac);
        }
    }
    return negative ? "-" + out : out;
}

std::string fixedPointText(int64_t value, int scale) { return Decimal(value, -scale).text(); }

}  // namespace qm::core
