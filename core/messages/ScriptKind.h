#pragma once
// What a script is, by the first word of its header.
#include <array>
#include <string_view>
#include <utility>

#include "core/json/Json.h"

namespace qm::core {

enum class ScriptKind { strategy, scan };

template <>
struct EnumText<ScriptKind> {
    static constexpr std::array<std::pair<ScriptKind, std::string_view>, 2> values{{
        {ScriptKind::strategy, "strategy"},
        {ScriptKind::scan, "scan"},
    }};
};

}  // namespace qm::core
