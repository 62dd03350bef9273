#pragma once
// The user's choices for converting per-symbol price files or futures contract folders; kept with the
// data entry so that an update converts the same way.
#include <optional>
#include <string>
#include <vector>

#include "core/json/Json.h"
#include "core/messages/DateOrder.h"
#include "core/values/Currency.h"

namespace qm::core {

struct ConversionOptions {
    std::vector<std::string> etfs;
    std::vector<std::string> neverTraded;  // "never_traded"
    std::vector<std::string> crypto;       // absent reads as empty
    bool dollarVolume = false;             // "dollar_volume"; absent reads as false
    DateOrder dateOrder = DateOrder::automatic;  // "date_order"
    std::vector<std::string> forex;        // absent reads as empty
    std::optional<std::string> exchange;
    std::optional<Currency> currency;
    bool futures = false;                  // absent reads as false
    std::optional<std::string> with;
    std::optional<std::string> session;

    static ConversionOptions fromJson(const JsonIn& in);
    // Leaves out what equals the reading default: "etfs", "never_traded" and "date_order" always;
    // "crypto" and "forex" when not empty; "dollar_volume" and "futures" when true; the texts when
    // present.
    Json toJson() const;

    friend bool operator==(const ConversionOptions&, const ConversionOptions&) = default;
};

}  // namespace qm::core
