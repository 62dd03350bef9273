/*
 * Estimates the rest of a phase from its average pace since the first event noted in it. Events
 * must go through note first; seconds then reads the stored state, and words turns a figure into
 * text.
 */
#include "core/protocol/TimeLeft.h"

#include <algorithm>
#include <cmath>

namespace qm::core {

bool TimeLeft::isMeasured(RunPhase phase) {
    return phase == RunPhase::simulate || phase == RunPhase::trials || phase == RunPhase::runs;
}

void TimeLeft::note(const RunProgress& progress, Clock::time_point at) {
    if (!last_ || last_->phase != progress.phase) {
        phaseStart_ = at;
        // A phase may first be seen partway, so only progress made after this fraction counts
        // towards the pace.
        phaseStartFraction_ = progress.fraction();
    }
    last_ = progress;
    lastAt_ = at;
}

std::optional<double> TimeLeft::seconds(Clock::time_point at) const {
    if (!last_ || !isMeasured(last_->phase)) return std::nullopt;
    const double fraction = last_->fraction();
    if (!(fraction < 1)) return std::nullopt;
    const double inPhase = std::chrono::duration<double>(at - phaseStart_).count();
    const double gained = fraction - phaseStartFraction_;
    // The least gain also keeps the division below away from zero.
    if (inPhase < 3 || gained < 0.05) return std::nullopt;
    const double elapsed = std::chrono::duration<double>(lastAt_ - phaseStart_).count();
    const double sinceLast = std::chrono::duration<double>(at - lastAt_).count();
    // From 0.2 to 0.6 in 10 s leaves 0.4 × 10 ÷ 0.4 = 10 s; asked 2 s after that event, the answer
    // is 8.
    return std::max(0.0, (1 - fraction) * elapsed / gained - sinceLast);
}

std::string TimeLeft::words(double seconds, bool upTo) {
    // Rounds to the nearest minute: 29 s gives 0, 30 s gives 1.
    const long long minutes = std::llround(std::max(0.0, seconds) / 60);
    if (minutes < 1) return "<1 min left";
    const std::string mark = upTo ? "\u2264" : "";
    if (minutes < 60) return mark + std::to_string(minutes) + " min left";
    const long long hours = minutes / 60, rest = minutes % 60;
    if (rest == 0) return mark + std::to_string(hours) + " h left";
    return mark + std::to_string(hours) + " h " + std::to_string(rest) + " min left";
}

}  // namespace qm::core
