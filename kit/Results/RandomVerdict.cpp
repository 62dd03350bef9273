/*
 * Maps an optional p-value to one of four verdicts, testing the cut-offs in order, and gives each
 * verdict its display title.
 */
#include "kit/Results/RandomVerdict.h"

namespace qm::kit {

RandomVerdict RandomVerdicts::of(std::optional<double> p) {
    if (!p) return RandomVerdict::notEnough;
    if (*p <= confident) return RandomVerdict::better;
    // The bound is exclusive, so exactly 0.5 falls through to cantTell; so does NaN, which fails
    // both comparisons.
    if (*p > noBetterThan) return RandomVerdict::noBetter;
    return RandomVerdict::cantTell;
}

std::string RandomVerdicts::title(RandomVerdict v) {
    switch (v) {
        case RandomVerdict::better: return "Better than random entries";
        case RandomVerdict::noBetter: return "No better than random entries";
        case RandomVerdict::cantTell: return "Can\u2019t tell";
        case RandomVerdict::notEnough: return "Not enough to tell";
    }
    return {};
}

}  // namespace qm::kit
