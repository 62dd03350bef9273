#pragma once
// How finely shares and coins are traded: the number of decimals of a quantity of each.
// Short positions stay in whole shares whatever the share decimals.
#include <array>
#include <compare>
#include <optional>
#include <string>

#include "core/json/Json.h"

namespace qm::core {

struct RunSettings;

struct QuantitySteps {
    std::optional<int> shareDecimals{};  // "share_decimals"; absent: 0 (whole shares)
    std::optional<int> coinDecimals{};   // "coin_decimals"; absent: 8

    static constexpr int defaultShareDecimals = 0;
    static constexpr int defaultCoinDecimals = 8;
    // The values the settings form offers.
    static constexpr std::array<int, 6> shareChoices = {0, 1, 2, 3, 4, 6};
    static constexpr std::array<int, 5> coinChoices = {0, 2, 4, 6, 8};

    int shares() const { return shareDecimals.value_or(defaultShareDecimals); }
    int coins() const { return coinDecimals.value_or(defaultCoinDecimals); }

    // A copy of `settings` whose quantity steps hold these two numbers with the defaults left
    // out; both at their defaults removes the member. Nothing else changes.
    static RunSettings applied(int shares, int coins, const RunSettings& settings);
    // The text of one step at `decimals`: "1" for 0, "0.01" for 2.
    static std::string step(int decimals);

    static QuantitySteps fromJson(const JsonIn& in);
    Json toJson() const;

    friend bool operator==(const QuantitySteps&, const QuantitySteps&) = default;
};

}  // namespace qm::core
