#pragma once
// Whether a lockbox still holds its data back.
#include <array>
#include <string_view>
#include <utility>

#include "core/json/Json.h"

namespace qm::core {

enum class LockboxState { sealed, revealed };

template <>
struct EnumText<LockboxState> {
    static constexpr std::array<std::pair<LockboxState, std::string_view>, 2> values{{
        {LockboxState::sealed, "sealed"},
        {LockboxState::revealed, "revealed"},
    }};
};

}  // namespace qm::core
