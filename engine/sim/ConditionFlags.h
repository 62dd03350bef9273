#pragma once
// A condition's column of values (1 true, 0 false, NaN unknown) as the day loop keeps it: a byte
// per bar, 2 for unknown (NaN is unequal to 0 and to itself), else 1 where the value isn't 0 and 0
// where it is.
#include <cstddef>
#include <cstdint>

namespace qm::engine::sim {

// Writes the flags of cv[0 .. m) to fv[0 .. m).
void conditionFlags(const double* cv, uint8_t* fv, size_t m);

}  // namespace qm::engine::sim
