#pragma once
// The engine's identifier of a security in a data store.
#include <compare>
#include <cstdint>
#include <functional>
#include <string>

namespace qm::core {

struct SecurityID {
    int64_t rawValue = 0;

    std::string description() const { return std::to_string(rawValue); }
    friend bool operator==(SecurityID, SecurityID) = default;
    friend auto operator<=>(SecurityID, SecurityID) = default;
};

}  // namespace qm::core

template <>
struct std::hash<qm::core::SecurityID> {
    size_t operator()(qm::core::SecurityID s) const noexcept { return std::hash<int64_t>()(s.rawValue); }
};
