#pragma once
// How a walk-forward lays out its in-sample windows.
#include <array>
#include <string_view>
#include <utility>

#include "core/json/Json.h"

namespace qm::core {

enum class WalkForwardScheme { rolling, anchored };

template <>
struct EnumText<WalkForwardScheme> {
    static constexpr std::array<std::pair<WalkForwardScheme, std::string_view>, 2> values{{
        {WalkForwardScheme::rolling, "rolling"},
        {WalkForwardScheme::anchored, "anchored"},
    }};
};

}  // namespace qm::core
