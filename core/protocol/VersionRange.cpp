/*
 * Words a version range and reads it from its JSON list, taking both ends as they come.
 */
#include "core/protocol/VersionRange.h"

namespace qm::core {

std::string VersionRange::description() const {
    if (min == max) return std::to_string(min);
    return std::to_string(min) + "\u2013" + std::to_string(max);
}

VersionRange VersionRange::fromJson(const JsonIn& in) {
    auto elements = in.array();
    // Checked before the two elements are read by position; [1, 3, 9] gives 1 to 3.
    if (elements.size() < 2)
        in.corrupted("expected a list of two version numbers, found " + std::to_string(elements.size()));
    return VersionRange{elements[0].int64(), elements[1].int64()};
}

}  // namespace qm::core
