#pragma once
// The sentences of every try behind a run: the headline with its Deflated Sharpe and the one-line
// strip, shown by the Robustness tab and by the Summary tab's trust strip; the figures under them.
#include <QLocale>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/results/EveryTry.h"

namespace qm::kit::EveryTryCopy {

// `year` is the run's return periods per year; per-period Sharpe ratios are shown as yearly ones.
std::string headline(const core::EveryTry& tries, int64_t year, const QLocale& locale = QLocale());
// "First try · Can’t tell", "Tried 40 ways · Probably luck".
std::string strip(const core::EveryTry& tries, const QLocale& locale = QLocale());
// The engine's count of trials in the words of tries: "12 trials" → "12 tries".
std::string triesLabel(std::string label);

struct Figure {
    std::string label;
    std::string value;
    std::string help;  // empty when none
};
// The eight figures behind the Deflated Sharpe; empty without one.
std::vector<Figure> figures(const core::EveryTry& tries, int64_t year, const QLocale& locale = QLocale());

}  // namespace qm::kit::EveryTryCopy
