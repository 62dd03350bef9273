#pragma once
// Hashing of message records that agrees with their equality: the hash of the record's compact
// JSON text. Records compare field by field and write every field, so equal records hash alike.
#include <cstddef>
#include <functional>
#include <string>

#include "core/json/Json.h"

namespace qm::core {

template <JsonWritable T>
size_t hashByJson(const T& value) noexcept {
    try {
        return std::hash<std::string>()(dumpCompact(value.toJson()));
    } catch (...) {
        return 0;  // a value that cannot be written (a number that is not finite) hashes as 0
    }
}

// Specialises std::hash for a record of namespace qm::core through its JSON text.
#define QM_HASH_BY_JSON(Type)                                                                  \
    template <>                                                                                \
    struct std::hash<qm::core::Type> {                                                         \
        size_t operator()(const qm::core::Type& v) const noexcept { return qm::core::hashByJson(v); } \
    }

}  // namespace qm::core
