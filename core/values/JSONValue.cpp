/*
 * Looks up members of untyped JSON values, compares them and hashes them. Comparison and hash both
 * walk nested arrays and objects and have to agree: values that compare equal must hash alike, or
 * unordered containers fail to find them. A change to one side therefore needs a matching look at
 * the other.
 */
#include "core/values/JSONValue.h"

#include <cmath>

namespace qm::core {

// A member that holds null is returned as a value, which differs from the empty result for an
// absent key.
std::optional<JSONValue> JSONValue::operator[](std::string_view key) const {
    if (!value_.is_object()) return std::nullopt;
    auto it = value_.find(key);
    if (it == value_.end()) return std::nullopt;
    return JSONValue(*it);
}

namespace {

bool isWhole(const Json& j) { return j.is_number_integer() || j.is_number_unsigned(); }

// __int128 holds both 64-bit ranges, so -1 and 2^64 - 1 stay different instead of wrapping onto
// each other.
__int128 wholeValue(const Json& j) {
    if (j.is_number_unsigned()) return static_cast<__int128>(j.get<uint64_t>());
    return static_cast<__int128>(j.get<int64_t>());
}

bool sameNumber(const Json& a, const Json& b) {
    if (isWhole(a) && isWhole(b)) return wholeValue(a) == wholeValue(b);
    if (!isWhole(a) && !isWhole(b)) return a.get<double>() == b.get<double>();
    const Json& whole = isWhole(a) ? a : b;
    double d = (isWhole(a) ? b : a).get<double>();
    // Every 64-bit integer lies within ±2^64, where a whole double converts exactly.
    if (!std::isfinite(d) || d != std::floor(d) || d < -1.8446744073709552e19 || d > 1.8446744073709552e19)
        return false;
    // Compared as integers, because turning the whole number into a double could round it: 2^53 +
    // 1 would become 2^53.
    return static_cast<__int128>(d) == wholeValue(whole);
}

bool sameJson(const Json& a, const Json& b) {
    // Numbers come before the type test because 1 and 1.0 carry different JSON types.
    if (a.is_number() && b.is_number()) return sameNumber(a, b);
    if (a.type() != b.type()) return false;
    if (a.is_object()) {
        // With equal sizes and unique keys, finding each key of a in b is enough; b cannot hold an
        // extra one.
        if (a.size() != b.size()) return false;
        for (auto it = a.begin(); it != a.end(); ++it) {
            auto other = b.find(it.key());
            if (other == b.end() || !sameJson(it.value(), *other)) return false;
        }
        return true;
    }
    if (a.is_array()) {
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (!sameJson(a[i], b[i])) return false;
        return true;
    }
    return a == b;
}

}  // namespace

bool operator==(const JSONValue& a, const JSONValue& b) { return sameJson(a.value_, b.value_); }

}  // namespace qm::core

namespace {
// Numbers hash by their double value, so that 1 and 1.0 (which compare equal) hash alike;
// objects hash independently of key order, as they compare.
size_t hashJson(const qm::core::Json& j) {
    using V = qm::core::Json::value_t;
    switch (j.type()) {
        case V::number_integer:
        case V::number_unsigned:
        case V::number_float: return std::hash<double>()(j.get<double>());
        case V::array: {
            size_t h = 7;
            // Multiplying at each step makes the position count, as it does in the comparison:
            // [1,2] and [2,1] normally hash differently.
            for (const auto& e : j) h = h * 31 + hashJson(e);
            return h;
        }
        case V::object: {
            size_t h = 11;  // order-independent, as equality of objects
            // The sum gives the same total in whatever order the members are visited.
            for (auto it = j.begin(); it != j.end(); ++it)
                h += std::hash<std::string>()(it.key()) ^ (hashJson(it.value()) * 1099511628211ull);
            return h;
        }
        default: return std::hash<std::string>()(j.dump());
    }
}
}  // namespace

size_t std::hash<qm::core::JSONValue>::operator()(const qm::core::JSONValue& v) const noexcept {
    return hashJson(v.json());
}
