#pragma once
// Whether a portfolio's strategies share one account or run in sleeves of their own.
#include <array>
#include <string_view>
#include <utility>

#include "core/json/Json.h"

namespace qm::core {

enum class PortfolioMode { shared, sleeves };

template <>
struct EnumText<PortfolioMode> {
    static constexpr std::array<std::pair<PortfolioMode, std::string_view>, 2> values{{
        {PortfolioMode::shared, "shared"},
        {PortfolioMode::sleeves, "sleeves"},
    }};
};

}  // namespace qm::core
