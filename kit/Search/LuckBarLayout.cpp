/*
 * Turns one statistic into the bar's texts, zones and marker. A low PBO is the good end while a
 * high Deflated Sharpe is, so the two branches list the verdicts in opposite order.
 */
#include "kit/Search/LuckBarLayout.h"

#include <algorithm>
#include <cmath>

#include "kit/Design/Format.h"
#include "kit/Results/Glance.h"

namespace qm::kit {

LuckBarLayout LuckBarLayout::make(Statistic statistic, double value, const QLocale& locale) {
    using V = core::LuckVerdict;
    LuckBarLayout b;
    // NaN and the infinities count as no value: the marker then rests at 0 and no zone is held.
    const std::optional<double> shown = std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
    if (statistic == Statistic::pbo) {
        b.value = Format::percent(shown, 0, locale);
        b.name = "PBO";
        b.zones = {{0, core::LuckThresholds::lowPBO, V::probablyNotLuck},
                   {core::LuckThresholds::lowPBO, core::LuckThresholds::highPBO, V::cantTell},
                   {core::LuckThresholds::highPBO, 1, V::probablyLuck}};
        b.marker = shown ? std::clamp(*shown, 0.0, 1.0) : 0;
        // An index into the zones above, with both bounds going outward: a PBO of exactly highPBO
        // holds zone 2, not the middle one.
        if (shown) b.held = *shown <= core::LuckThresholds::lowPBO ? 0 : *shown >= core::LuckThresholds::highPBO ? 2 : 1;
    } else {
        b.name = "Deflated Sharpe";
        // A chance, with the one fraction digit the findings and every other Deflated Sharpe use; it
        // never rounds to a certainty: 0.9996 reads "more than 99.9%".
        b.value = Format::chance(shown, 1, locale);
        const double weak = ProbabilityScale::position(core::LuckThresholds::weakDSR);
        const double strong = ProbabilityScale::position(core::LuckThresholds::confidentDSR);
        b.zones = {{0, weak, V::probablyLuck}, {weak, strong, V::cantTell}, {strong, 1, V::probablyNotLuck}};
        b.marker = shown ? ProbabilityScale::position(*shown) : 0;
    }
    return b;
}

}  // namespace qm::kit
