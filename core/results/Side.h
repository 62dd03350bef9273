#pragma once
// The side of an order or fill.
#include <array>
#include <string_view>
#include <utility>

#include "core/json/Json.h"

namespace qm::core {

enum class Side { buy, sell, short_, cover };

template <>
struct EnumText<Side> {
    static constexpr std::array<std::pair<Side, std::string_view>, 4> values{{
        {Side::buy, "BUY"},
        {Side::sell, "SELL"},
        {Side::short_, "SHORT"},
        {Side::cover, "COVER"},
    }};
};

}  // namespace qm::core
