#include "core/values/Quantity.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qm::core {

namespace {

// Exact comparison of a × 10^ea with b × 10^eb for any 64-bit a, b and any exponents.
int compareScaled(int64_t a, int64_t ea, int64_t b, int64_t eb) {
    int sa = (a > 0) - (a < 0), sb = (b > 0) - (b < 0);
    if (sa != sb || sa == 0) return (sa > sb) - (sa < sb);
    // Same sign, both non-zero: bring both to the smaller exponent. |a|, |b| < 10^19, so once
    // one side is scaled by 10^20 or more it is the larger in magnitude.
    int64_t e = std::min(ea, eb);
    int64_t da = ea - e, db = eb - e;  // one of them is 0
    int magnitude;
    if (da >= 20) {
        magnitude = 1;
    } else if (db >= 20) {
        magnitude = -1;
    } else {
        __int128 x = a, y = b;
        for (int64_t i = 0; i < da; ++i) x *= 10;
        for (int64_t i = 0; i < db; ++i) y *= 10;
        if (x < 0) x = -x;
        if (y < 0) y = -y;
        magnitude = (x > y) - (x < y);
    }
    return sa > 0 ? magnitude : -magnitude;
}

}  // namespace

double Quantity::units() const { return static_cast<double>(steps) * std::pow(10.0, -decimals); }

int Quantity::compare(const Quantity& a, const Quantity& b) {
    return compareScaled(a.steps, -int64_t(a.decimals), b.steps, -int64_t(b.decimals));
}

std::optional<Money> Quantity::priceOf(Money total) const {
    if (steps == 0) return std::nullopt;
    // (micros × 10^-6) / (steps × 10^-decimals) in micros = micros × 10^decimals / steps.
    constexpr __int128 kLarge = static_cast<__int128>(1'000'000'000'000'000'000) * 10'000'000'000'000'000'000ULL;  // 10^37
    __int128 num = total.micros;
    __int128 den = steps;
    int64_t shift = decimals;
    for (; shift > 0; --shift) {
        // |num| > 10^37 with a factor of 10 to come: the quotient exceeds 10^38 / 2^63 > 2^63.
        if (num > kLarge || num < -kLarge) return std::nullopt;
        num *= 10;
    }
    for (; shift < 0; ++shift) {
        // |den| > 10^37 while |num| < 2^63: the quotient rounds to 0.
        if (den > kLarge || den < -kLarge) return Money{0};
        den *= 10;
    }
    __int128 q = divideRoundHalfEven(num, den);
    if (q < std::numeric_limits<int64_t>::min() || q > std::numeric_limits<int64_t>::max())
        return std::nullopt;
    return Money{static_cast<int64_t>(q)};
}

std::string Quantity::formatted(std::string_view group, std::string_view point) const {
    std::string plain = decimal().text();
    bool negative = !plain.empty() && plain[0] == '-';
    if (negative) plain.erase(0, 1);
    auto dot = plain.find('.');
    std::string whole = plain.substr(0, dot);
    std::string frac = dot == std::string::npos ? "" : plain.substr(dot + 1);
    std::string grouped;
    for (size_t i = 0; i < whole.size(); ++i) {
        if (i > 0 && (whole.size() - i) % 3 == 0) grouped += group;
        grouped += whole[i];
    }
    std::string out = negative ? "-" + grouped : grouped;
    if (!frac.empty()) out += std::string(point) + frac;
    return out;
}

}  // namespace qm::core
