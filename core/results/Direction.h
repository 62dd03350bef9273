#pragma once
// The side of a position or trade.
#include <array>
#include <string_view>
#include <utility>

#include "core/json/Json.h"

namespace qm::core {

enum class Direction { long_, short_ };

template <>
struct EnumText<Direction> {
    static constexpr std::array<std::pair<Direction, std::string_view>, 2> values{{
        {Direction::long_, "LONG"},
        {Direction::short_, "SHORT"},
    }};
};

}  // namespace qm::core
