#pragma once
// A script's walk-forward windows in the project file.
#include <cstdint>
#include <utility>

#include "core/json/Json.h"
#include "kit/Model/SearchTerms.h"

namespace qm::kit {

struct WalkForwardSetup {
    // The fewest trading days an in-sample window, an out-of-sample window and a counted fold may have.
    static constexpr int64_t minimumDays = 20;

    WalkForwardScheme scheme = WalkForwardScheme::rolling;
    int64_t inSampleDays = 756;     // "is_days"
    int64_t outOfSampleDays = 252;  // "oos_days"

    struct Folds {
        int64_t count = 0;
        int64_t traded = 0;  // out-of-sample days traded over all folds
        friend bool operator==(const Folds&, const Folds&) = default;
    };
    // How many folds fit into `days` trading days; a last out-of-sample stretch shorter than
    // minimumDays is dropped.
    Folds folds(int64_t days) const;

    // Strict: "scheme" (rolling), "is_days" (756), "oos_days" (252).
    static WalkForwardSetup fromJson(const core::JsonIn& in);
    core::Json toJson() const;

    friend bool operator==(const WalkForwardSetup&, const WalkForwardSetup&) = default;
};

}  // namespace qm::kit
