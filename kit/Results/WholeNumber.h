#pragma once
// Whole numbers taken from values read out of files, where a double may be anything: nothing when
// the value is not finite or its truncation toward zero lies outside a signed 64-bit integer.
#include <cmath>
#include <cstdint>
#include <optional>

namespace qm::kit {

inline std::optional<int64_t> wholeNumber(double value) {
    if (!std::isfinite(value)) return std::nullopt;
    const double t = std::trunc(value);
    // 2^63 is exact as a double; every double below it converts without overflow.
    if (t < -9223372036854775808.0 || t >= 9223372036854775808.0) return std::nullopt;
    return static_cast<int64_t>(t);
}

}  // namespace qm::kit
