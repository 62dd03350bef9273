#pragma once
// The markets a script trades, as the bits of one number: exchange 1, crypto 2, futures 4, forex 8.
#include <cstdint>
#include <functional>
#include <vector>

#include "core/json/Json.h"

namespace qm::core {

struct Markets {
    int64_t rawValue = 0;

    static constexpr Markets exchange() { return Markets{1}; }
    static constexpr Markets crypto() { return Markets{2}; }
    static constexpr Markets futures() { return Markets{4}; }
    static constexpr Markets forex() { return Markets{8}; }
    // Exchange securities and coins.
    static constexpr Markets both() { return Markets{3}; }

    bool contains(Markets m) const { return (rawValue & m.rawValue) == m.rawValue; }
    bool isEmpty() const { return rawValue == 0; }
    Markets unionWith(Markets m) const { return Markets{rawValue | m.rawValue}; }
    Markets intersection(Markets m) const { return Markets{rawValue & m.rawValue}; }
    void insert(Markets m) { rawValue |= m.rawValue; }

    bool holdsCoins() const { return contains(crypto()); }
    bool holdsFutures() const { return contains(futures()); }
    bool holdsForex() const { return contains(forex()); }
    // Coins trade every calendar day.
    int daysPerYear() const { return holdsCoins() ? 365 : 252; }

    // The union of the sets; `exchange` for an empty list.
    static Markets of(const std::vector<Markets>& sets);

    // A word ("both", "exchange", "crypto") or a list of the words "exchange", "crypto", "futures",
    // "forex". Fails with "unknown markets `w`", "unknown market `w`" or "no markets".
    static Markets fromJson(const JsonIn& in);
    // 3, 2 and 1 as the words "both", "crypto", "exchange"; any other set as the list of its members'
    // words in the order exchange, crypto, futures, forex.
    Json toJson() const;

    friend bool operator==(Markets, Markets) = default;
};

}  // namespace qm::core

template <>
struct std::hash<qm::core::Markets> {
    size_t operator()(qm::core::Markets m) const noexcept { return std::hash<int64_t>()(m.rawValue); }
};
