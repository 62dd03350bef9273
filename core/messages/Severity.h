#pragma once
// How grave a problem is: shared by script checks, import reports and engine failures.
#include <array>
#include <string_view>
#include <utility>

#include "core/json/Json.h"

namespace qm::core {

enum class Severity { error, warning };

template <>
struct EnumText<Severity> {
    static constexpr std::array<std::pair<Severity, std::string_view>, 2> values{{
        {Severity::error, "ERROR"},
        {Severity::warning, "WARNING"},
    }};
};

}  // namespace qm::core
