#pragma once
// A range of versions, both ends included; on the wire a two-number list [min, max].
#include <cstdint>
#include <string>

#include "core/json/Json.h"

namespace qm::core {

struct VersionRange {
    int64_t min = 0;
    int64_t max = 0;

    bool contains(int64_t version) const { return min <= version && version <= max; }
    // "1" when min equals max, otherwise min, an en dash and max ("1–3"), with no spaces.
    std::string description() const;

    // Reads the first two numbers of the list; later elements are ignored.
    static VersionRange fromJson(const JsonIn& in);
    Json toJson() const { return Json::array({min, max}); }

    friend bool operator==(const VersionRange&, const VersionRange&) = default;
};

}  // namespace qm::core
