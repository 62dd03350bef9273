#pragma once
// Reading records from literal JSON in tests: the record, or the reader's one-line message.
#include <optional>
#include <string>
#include <string_view>

#include "core/json/Json.h"
#include "core/json/JsonError.h"

namespace qm::test {

template <class T>
T decode(std::string_view json) {
    return core::readJson<T>(json);
}

// The reading error's text ("path: message"), or nothing when the JSON reads.
template <class T>
std::optional<std::string> decodeError(std::string_view json) {
    try {
        (void)core::readJson<T>(json);
    } catch (const core::JsonError& e) {
        return std::string(e.what());
    }
    return std::nullopt;
}

// Compact JSON of a record, to compare written keys and their order.
template <class T>
std::string written(const T& record) {
    return core::dumpCompact(record.toJson());
}

// A record read back from what it writes.
template <class T>
T roundTrip(const T& record) {
    return core::readJson<T>(written(record));
}

}  // namespace qm::test
