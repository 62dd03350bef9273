#pragma once
// Haircuts on holdings that delist for poor performance or for no stated reason: such a holding
// closes at its last close less the haircut of its exchange. Acquisitions, mergers and spinoffs
// close without one.
#include <optional>

#include "core/json/Json.h"
#include "core/values/Ppm.h"

namespace qm::core {

struct DelistingPolicy {
    std::optional<Ppm> nyseAmex{};          // "nyse_amex": NYSE, NYSE American, NYSE Arca
    std::optional<Ppm> nasdaq{};            // "nasdaq"
    std::optional<Ppm> other{};             // "other": any other exchange
    std::optional<bool> stressTotalLoss{};  // "stress_total_loss": every such holding is a total loss

    // The engine's haircuts when none are set.
    static constexpr Ppm defaultNyseAmex{300'000};
    static constexpr Ppm defaultNasdaq{550'000};
    static constexpr Ppm defaultOther{300'000};

    bool isStressTest() const { return stressTotalLoss.value_or(false); }

    static DelistingPolicy fromJson(const JsonIn& in);
    // Keys in the order "nasdaq", "other", "nyse_amex", "stress_total_loss".
    Json toJson() const;

    friend bool operator==(const DelistingPolicy&, const DelistingPolicy&) = default;
};

}  // namespace qm::core
