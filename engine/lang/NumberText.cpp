/*
 * Prints whole numbers without point or exponent and leaves other values to to_chars.
 */
#include "engine/lang/NumberText.h"

#include <charconv>
#include <cmath>
#include <cstdint>

namespace qm::engine::lang {

std::string formatNumber(double v) {
    // Catches negative zero too, which would otherwise print a sign.
    if (v == 0) return "0";
    // Below 9e15 a whole double converts to int64_t exactly.
    if (std::isfinite(v) && std::fabs(v) < 9e15 && v == std::floor(v)) return std::to_string(static_cast<int64_t>(v));
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

}  // namespace qm::engine::lang
