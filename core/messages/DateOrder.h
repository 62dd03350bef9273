#pragma once
// How dates whose day and month could be swapped are read.
#include <array>
#include <string_view>
#include <utility>

#include "core/json/Json.h"

namespace qm::core {

enum class DateOrder { automatic, mdy, dmy };

template <>
struct EnumText<DateOrder> {
    static constexpr std::array<std::pair<DateOrder, std::string_view>, 3> values{{
        {DateOrder::automatic, "auto"},
        {DateOrder::mdy, "mdy"},
        {DateOrder::dmy, "dmy"},
    }};
};

}  // namespace qm::core
