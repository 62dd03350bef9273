#pragma once
// Counts keyed by an enumeration, written as a JSON object keyed by the enumeration's texts
// ({"NO_SLOT": 12, "HELD": 3}). A key that is not one of the texts fails the reading at its own
// path with "unknown value `…`".
#include <cstdint>
#include <map>
#include <string>

#include "core/json/Json.h"

namespace qm::core {

template <HasEnumText E>
std::map<E, int64_t> readEnumKeyedCounts(const JsonIn& in) {
    std::map<E, int64_t> out;
    auto o = in.object();
    for (const auto& key : o.keys()) {
        JsonIn member = o.at(key);
        auto e = enumFromText<E>(key);
        if (!e) member.corrupted("unknown value `" + key + "`");
        if (member.isNull()) member.valueMissing();
        out[*e] = member.int64();
    }
    return out;
}

// Keys in the enumeration's declaration order.
template <HasEnumText E>
Json writeEnumKeyedCounts(const std::map<E, int64_t>& counts) {
    Json out = Json::object();
    for (const auto& [e, n] : counts) out[std::string(enumText(e))] = n;
    return out;
}

}  // namespace qm::core
