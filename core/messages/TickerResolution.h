#pragma once
// The engine's reply to "data.resolve": which security each ticker named on a day.
#include <optional>
#include <string>
#include <vector>

#include "core/json/Json.h"
#include "core/values/Day.h"
#include "core/values/SecurityID.h"

namespace qm::core {

struct TickerResolution {
    struct Match {
        std::string ticker;
        std::optional<SecurityID> id;  // absent when the ticker named no security that day
        std::optional<std::string> name;

        static Match fromJson(const JsonIn& in);
        // "ticker", then "id" and "name" when present
        Json toJson() const;
        friend bool operator==(const Match&, const Match&) = default;
    };

    Day date;
    std::vector<Match> results;

    // The first match, in the order of `results`, whose id is `id`.
    const Match* match(SecurityID id) const;

    static TickerResolution fromJson(const JsonIn& in);
    // "date", "results"
    Json toJson() const;

    friend bool operator==(const TickerResolution&, const TickerResolution&) = default;
};

}  // namespace qm::core
