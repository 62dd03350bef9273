#pragma once
// Price tick sizes.
#include <optional>

#include "core/json/Json.h"
#include "core/values/Money.h"

namespace qm::core {

struct TickRule {
    std::optional<Money> standard{};   // "standard": the price tick
    std::optional<Money> subDollar{};  // "sub_dollar": the tick of prices below one dollar

    static TickRule fromJson(const JsonIn& in);
    Json toJson() const;

    friend bool operator==(const TickRule&, const TickRule&) = default;
};

}  // namespace qm::core
