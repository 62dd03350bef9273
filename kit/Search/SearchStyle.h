#pragma once
// How every search view writes a fitness value: a CAGR or total return as a signed percent with one
// decimal, any other fitness with two decimals; "—" when missing or not finite.
#include <QLocale>
#include <optional>
#include <string>

#include "core/messages/SearchFitness.h"

namespace qm::kit {

struct SearchStyle {
    static std::string fitness(std::optional<double> value, const core::SearchFitness& fitness, const QLocale& locale = QLocale());
};

}  // namespace qm::kit
