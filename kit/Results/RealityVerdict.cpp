/*
 * Turns a p-value into one of two verdicts and writes its title, with the benchmark's own name put
 * in on request.
 */
#include "kit/Results/RealityVerdict.h"

namespace qm::kit {

RealityVerdict RealityVerdicts::of(double p) { return p <= confident ? RealityVerdict::better : RealityVerdict::notClearly; }

std::string RealityVerdicts::title(RealityVerdict v) {
    switch (v) {
        case RealityVerdict::better: return "Better than the benchmark";
        case RealityVerdict::notClearly: return "Not clearly better than the benchmark";
    }
    return {};
}

std::string RealityVerdicts::title(RealityVerdict v, std::string_view naming) {
    static constexpr std::string_view kPhrase = "the benchmark";
    std::string t = title(v);
    std::string out;
    size_t at = 0;
    // The search moves on through the original title, not the output, so a name that itself
    // contains the phrase is not replaced again.
    for (size_t hit; (hit = t.find(kPhrase, at)) != std::string::npos; at = hit + kPhrase.size()) {
        out.append(t, at, hit - at);
        out.append(naming);
    }
    out.append(t, at, std::string::npos);
    return out;
}

}  // namespace qm::kit
