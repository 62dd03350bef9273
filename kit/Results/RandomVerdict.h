#pragma once
// The verdict of the random entries test, drawn from its p-value alone.
#include <optional>
#include <string>

#include "core/results/RandomEntries.h"

namespace qm::kit {

enum class RandomVerdict { better, noBetter, cantTell, notEnough };

struct RandomVerdicts {
    static constexpr double confident = 0.05;   // at or below: better than random entries
    static constexpr double noBetterThan = 0.5;  // above: no better than random entries

    // No p: not enough to tell; p ≤ 0.05: better; p > 0.5: no better; otherwise (a p that is not
    // a number included) can't tell.
    static RandomVerdict of(std::optional<double> p);
    static RandomVerdict of(const core::RandomEntries& r) { return of(r.p); }
    static std::string title(RandomVerdict v);
};

}  // namespace qm::kit
