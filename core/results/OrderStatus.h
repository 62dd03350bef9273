/*
 * Lists the states an order can be in and ties each to its JSON text.
 */
#pragma once
// The status of an order.
#include <array>
#include <string_view>
#include <utility>

#include "core/json/Json.h"

namespace qm::core {

enum class OrderStatus { filled, partiallyFilled, cancelled, rejected, pending };

template <>
struct EnumText<OrderStatus> {
    // A new status needs its own pair here and a larger array size than 5.
    static constexpr std::array<std::pair<OrderStatus, std::string_view>, 5> values{{
        {OrderStatus::filled, "FILLED"},
        {OrderStatus::partiallyFilled, "PARTIALLY_FILLED"},
        {OrderStatus::cancelled, "CANCELLED"},
        {OrderStatus::rejected, "REJECTED"},
        {OrderStatus::pending, "PENDING"},
    }};
};

}  // namespace qm::core
