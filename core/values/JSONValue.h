#pragma once
// Any JSON value, for settings and details kept untyped. Integers stay exact: a whole number is
// kept as a signed or unsigned 64-bit integer (a seed above 2^63 included), never as a double.
#include <functional>
#include <optional>
#include <string_view>

#include "core/json/Json.h"

namespace qm::core {

class JSONValue {
public:
    JSONValue() = default;
    JSONValue(Json value) : value_(std::move(value)) {}

    const Json& json() const { return value_; }
    // The member of an object under `key`; nothing when absent or when this is not an object.
    std::optional<JSONValue> operator[](std::string_view key) const;
    // Reads this value as a typed record, with the record's own reading rules.
    template <class T>
    T decode() const {
        return JsonIn(value_).as<T>();
    }

    static JSONValue fromJson(const JsonIn& in) { return JSONValue(in.json()); }
    Json toJson() const { return value_; }

    // Objects compare as maps (key order does not matter); numbers compare by exact value, so 1
    // and 1.0 are equal while 2^53 and 2^53 + 1 are not.
    friend bool operator==(const JSONValue& a, const JSONValue& b);

private:
    Json value_;
};

}  // namespace qm::core

template <>
struct std::hash<qm::core::JSONValue> {
    size_t operator()(const qm::core::JSONValue& v) const noexcept;
};
