/*
 * Estimates the time left in a job's current phase from its average rate. note() keeps the phase's
 * starting point and latest event, seconds() extrapolates from those two, and words() turns a
 * figure into text.
 */
#include "kit/Run/TimeLeft.h"

#include <cmath>
#include <cstdint>

namespace qm::kit {

double TimeLeft::fractionOf(const core::RunProgress& progress) {
    double f = progress.fraction();
    // The negated test also sends NaN to 0.
    if (!(f > 0)) return 0;
    return f > 1 ? 1 : f;
}

void TimeLeft::note(const core::RunProgress& progress, Time at) {
    const double f = fractionOf(progress);
    if (!phase || *phase != progress.phase || f < lastFraction) {
        phase = progress.phase;
        measured = progress.isMeasured();
        phaseStarted = at;
        startFraction = f;
    }
    lastAt = at;
    lastFraction = f;
}

std::optional<double> TimeLeft::seconds(Time now) const {
    if (!measured || !(lastFraction < 1)) return std::nullopt;
    const double elapsed = std::chrono::duration<double>(lastAt - phaseStarted).count();
    const double gained = lastFraction - startFraction;
    // The counts are whole numbers: a gain of exactly settleFraction must not fail on rounding.
    if (!(elapsed >= settleSeconds) || !(gained >= settleFraction - 1e-12)) return std::nullopt;
    const double since = std::chrono::duration<double>(now - lastAt).count();
    // From 0.2 to 0.5 in 60 s leaves 0.5 * 60 / 0.3 = 100 s; asked 10 s after the last event, the
    // answer is 90.
    const double estimate = (1 - lastFraction) * elapsed / gained - since;
    return estimate > 0 ? estimate : 0.0;
}

std::string TimeLeft::words(double seconds, bool upTo) {
    // Rounds to the nearest minute: 29 s gives 0 and so "<1 min left", 3900 s gives 65 and so "1 h
    // 5 min left".
    const int64_t m = static_cast<int64_t>(std::round(seconds / 60));
    if (m < 1) return "<1 min left";
    std::string figure;
    if (m < 60)
        figure = std::to_string(m) + " min";
    else if (m % 60 != 0)
        figure = std::to_string(m / 60) + " h " + std::to_string(m % 60) + " min";
    else
        figure = std::to_string(m / 60) + " h";
    return (upTo ? "\u2264" : "") + figure + " left";
}

}  // namespace qm::kit
