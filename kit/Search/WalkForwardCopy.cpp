/*
 * Words a walk-forward's Sharpe chance and kept fitness for the reader, and scales a chance for a
 * meter. The sentences come back as optionals, so a missing figure yields no sentence at all.
 */
#include "kit/Search/WalkForwardCopy.h"

#include <algorithm>
#include <cmath>

#include "kit/Design/Format.h"
#include "kit/Search/SearchCopy.h"

namespace qm::kit {

std::optional<std::string> WalkForwardCopy::sharpeTest(const core::WalkForwardLuck& luck, const QLocale& locale) {
    // The chance wins over a skip reason when both are present.
    if (luck.deflatedSharpe)
        return "There is a " + Format::chance(luck.deflatedSharpe->dsr, 1, locale) +
               " chance its true Sharpe is above zero. The whole walk-forward counts as one trial, so nothing is deflated.";
    if (luck.deflatedSharpeSkipped) return "No Sharpe test: " + *luck.deflatedSharpeSkipped + ".";
    return std::nullopt;
}

const char* const WalkForwardCopy::kMeanOfFolds =
    "Both are means over the folds; the Out of Sample tab measures the folds\u2019 trading joined into one.";

std::optional<std::string> WalkForwardCopy::keptFitness(const core::WalkForwardLuck& luck, const QLocale& locale) {
    if (!luck.efficiency) return std::nullopt;
    // The bars' figures are means over the folds, which is why they differ from the figures of the
    // folds' out-of-sample trading joined into one.
    return "Out of sample it kept " + Format::percent(luck.efficiency, 0, locale) + " of its winners\u2019 in-sample " +
           SearchCopy::fitnessTitle(luck.fitness) + ". " + kMeanOfFolds;
}

double WalkForwardCopy::meterPosition(double chance) {
    // Written as a negation so that NaN also lands on 0.
    if (!(chance > 0)) return 0;
    // The cap keeps the logarithm finite at a chance of 1. Between the ends, 0.9 gives log10(0.1)
    // / log10(0.01) = 0.5, half way along.
    const double q = std::min(chance, 0.99);
    return std::log10(1 - q) / std::log10(1 - 0.99);
}

}  // namespace qm::kit
