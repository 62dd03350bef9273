#include "core/values/Quantity.h"

#include <cmath>
#include <limits>

namespace qm::core {

namespace {

// A wide integer comparison of a × 10^ea with b × 10^eb, for |a|,|b| < 2^63 and exponents within
// a sane range; larger exponent gaps are decided by sign and magnitude without overflow.
int compareScaled(int64_t a, int ea, int64_t b, int eb) {
    if ((a < 0) != (b < 0) || a == 0 || b == 0) {
        auto sa = (a > 0) - (a < 0), sb = (b > 0) - (b < 0);
        return (sa > sb) - (sa < sb);
    }
    // Bring both to the smaller exponent; at most 18 steps fit in __int128 with a 19-digit value.
    int e = std::min(ea, eb);
    int da = ea - e, db = eb - e;
    if (da > 19 || db > 19) {
        // The side with the larger exponent dominates in magnitude.
        int mag = da > db ? 1 : -1;
        return a > 0 ? mag : -mag;
    }
    __int128 x = a, y = b;
    for (int i = 0; i < da; ++i) x *= 10;
    for (int i = 0; i < db; ++i) y *= 10;
    return (x > y) - (x < y);
}

}  // namespace

double Quantity::units() const { return static_cast<double>(steps) * std::pow(10.0, -decimals); }

int Quantity::compare(const Quantity& a, const Quantity& b) {
    return compareScaled(a.steps, -a.decimals, b.steps, -b.decimals);
}

std::optional<Money> Quantity::priceOf(Money total) const {
    if (steps == 0) return std::nullopt;
    // (micros × 10^-6) / (steps × 10^-decimals) in micros = micros × 10^decimals / steps.
    if (decimals < -18 || decimals > 18) return std::nullopt;
    __int128 num = total.micros;
    __int128 den = steps;
    if (decimals >= 0) {
        for (int i = 0; i < decimals; ++i) num *= 10;
    } else {
        for (int i = 0; i < -decimals; ++i) den *= 10;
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
