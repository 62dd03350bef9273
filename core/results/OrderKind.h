/*
 * Names the kinds of order and ties each to its JSON text.
 */
#pragma once
// The kind of an order.
#include <array>
#include <string_view>
#include <utility>

#include "core/json/Json.h"

namespace qm::core {

enum class OrderKind { marketOpen, marketClose, limit, stop };

template <>
struct EnumText<OrderKind> {
    // A new kind needs its own pair here and a larger array size.
    static constexpr std::array<std::pair<OrderKind, std::string_view>, 4> values{{
        {OrderKind::marketOpen, "MARKET_OPEN"},
        {OrderKind::marketClose, "MARKET_CLOSE"},
        {OrderKind::limit, "LIMIT"},
        {OrderKind::stop, "STOP"},
    }};
};

}  // namespace qm::core
