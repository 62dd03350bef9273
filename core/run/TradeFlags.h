/*
 * Packs the marks of a trade into one integer, which is stored, compared and hashed as a whole, so
 * bits without a name count in equality too.
 */
#pragma once
// The "flags" cell of a trade: a set of bits; bits without a name are kept as they come.
#include <cstdint>
#include <functional>

namespace qm::core {

struct TradeFlags {
    int64_t rawValue = 0;

    // Each named flag is a different power of two, so that they combine without overlap.
    static constexpr TradeFlags corporateActionClose() { return {1}; }
    static constexpr TradeFlags delistingHaircut() { return {2}; }
    static constexpr TradeFlags approximateFill() { return {4}; }
    static constexpr TradeFlags assumedBorrow() { return {8}; }
    static constexpr TradeFlags rolled() { return {16}; }
    static constexpr TradeFlags rateAssumed() { return {32}; }

    // Asks for every bit of `f`: 5 contains 4 but not 6, and an empty `f` is always contained.
    bool contains(TradeFlags f) const { return (rawValue & f.rawValue) == f.rawValue; }
    bool isEmpty() const { return rawValue == 0; }
    void insert(TradeFlags f) { rawValue |= f.rawValue; }
    void remove(TradeFlags f) { rawValue &= ~f.rawValue; }
    friend TradeFlags operator|(TradeFlags a, TradeFlags b) { return {a.rawValue | b.rawValue}; }
    friend TradeFlags operator&(TradeFlags a, TradeFlags b) { return {a.rawValue & b.rawValue}; }
    friend bool operator==(TradeFlags, TradeFlags) = default;
};

}  // namespace qm::core

// Hashes the same integer that equality compares, so equal flags hash alike.
template <>
struct std::hash<qm::core::TradeFlags> {
    size_t operator()(qm::core::TradeFlags f) const noexcept { return std::hash<int64_t>()(f.rawValue); }
};
