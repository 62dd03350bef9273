/*
 * Sorts a walk-forward into one of four verdicts from its Sharpe chance and the efficiency it
 * kept, then gives the verdict's title.
 */
#include "kit/Search/WalkForwardVerdict.h"

namespace qm::kit {

// The order of the tests matters: a weak chance fails the study whatever its efficiency. A missing
// efficiency neither fails nor passes it, so such a study is mixed at best.
WalkForwardVerdict::WalkForwardVerdict(std::optional<double> chance, std::optional<double> efficiency) {
    if (!chance) {
        value_ = notEnough;
    } else if (*chance < weak) {
        value_ = didNotHold;
    } else if (efficiency && *efficiency <= 0) {
        value_ = didNotHold;
    } else if (efficiency && *efficiency >= keptEnough && *chance >= confident) {
        value_ = heldUp;
    } else {
        value_ = mixed;
    }
}

WalkForwardVerdict::WalkForwardVerdict(const core::WalkForwardLuck& luck)
    : WalkForwardVerdict(luck.deflatedSharpe ? std::optional<double>(luck.deflatedSharpe->dsr) : std::nullopt, luck.efficiency) {}

std::string_view WalkForwardVerdict::title() const {
    switch (value_) {
    case heldUp:
        return "Held up out of sample";
    case didNotHold:
        return "Didn\u2019t hold up";
    case mixed:
        return "Mixed out of sample";
    case notEnough:
        return "Not enough to tell";
    }
    return {};
}

}  // namespace qm::kit
