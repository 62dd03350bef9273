#include "core/values/JSONValue.h"

namespace qm::core {

std::optional<JSONValue> JSONValue::operator[](std::string_view key) const {
    if (!value_.is_object()) return std::nullopt;
    auto it = value_.find(key);
    if (it == value_.end()) return std::nullopt;
    return JSONValue(*it);
}

}  // namespace qm::core

namespace {
// Numbers hash by their double value, so that 1 and 1.0 (which compare equal) hash alike.
size_t hashJson(const qm::core::Json& j) {
    using V = qm::core::Json::value_t;
    switch (j.type()) {
        case V::number_integer:
        case V::number_unsigned:
        case V::number_float: return std::hash<double>()(j.get<double>());
        case V::array: {
            size_t h = 7;
            for (const auto& e : j) h = h * 31 + hashJson(e);
            return h;
        }
        case V::object: {
            size_t h = 11;  // order-independent, as equality of objects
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
