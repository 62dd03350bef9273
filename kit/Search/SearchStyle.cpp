/*
 * Picks the written form of a fitness from its preset, with returns sent to the percent writer
 * before the missing-value test, so that writer receives missing values too.
 */
#include "kit/Search/SearchStyle.h"

#include <cmath>

#include "kit/Design/Format.h"

namespace qm::kit {

std::string SearchStyle::fitness(std::optional<double> value, const core::SearchFitness& fitness, const QLocale& locale) {
    using P = core::SearchFitness::Preset;
    const auto p = fitness.presetValue();
    if (p == P::cagr || p == P::totalReturn) return Format::signedPercent(value, 1, locale);
    if (!value || !std::isfinite(*value)) return Format::dash;
    return Format::ratio(value, 2, locale);
}

}  // namespace qm::kit
