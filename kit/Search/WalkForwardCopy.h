#pragma once
// The sentences a walk-forward's verdict tab puts its numbers into: the chance its out-of-sample
// Sharpe is above zero, and how much of its winners' in-sample fitness it kept.
#include <QLocale>
#include <optional>
#include <string>

#include "core/messages/WalkForwardLuck.h"

namespace qm::kit {

struct WalkForwardCopy {
    // The chance sentence, or the reason there is none; absent when the engine gave neither.
    static std::optional<std::string> sharpeTest(const core::WalkForwardLuck& luck, const QLocale& locale = QLocale());
    // What the kept figures are: means over the folds, not the joined out-of-sample trading.
    static const char* const kMeanOfFolds;
    // Absent without an efficiency; ends with kMeanOfFolds.
    static std::optional<std::string> keptFitness(const core::WalkForwardLuck& luck, const QLocale& locale = QLocale());
    // Where a chance sits on the meter: 0 at or below 0, 1 from 0.99 up, log10(1 − p) / log10(0.01) between.
    static double meterPosition(double chance);
};

}  // namespace qm::kit
