#pragma once
// The verdict of a search's reality check, drawn from its p-value.
#include <string>
#include <string_view>

#include "core/results/RealityCheck.h"

namespace qm::kit {

enum class RealityVerdict { better, notClearly };

struct RealityVerdicts {
    static constexpr double confident = 0.05;

    // p ≤ 0.05 is better; any other p, a p that is not a number included, is not clearly better.
    static RealityVerdict of(double p);
    static RealityVerdict of(const core::RealityCheck& r) { return of(r.p); }
    static std::string title(RealityVerdict v);
    // The title with every "the benchmark" replaced by the given name.
    static std::string title(RealityVerdict v, std::string_view naming);
    // The title of a check, naming its benchmark.
    static std::string title(const core::RealityCheck& r) { return title(of(r), r.benchmarkName()); }
};

}  // namespace qm::kit
