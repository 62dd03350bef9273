#pragma once
// How long the active job has left: the current phase's average rate so far, applied to what is
// left of it. Only measured phases are estimated, and only once the phase has run for
// settleSeconds and gained settleFraction of its work, so the figure is steady.
#include <chrono>
#include <optional>
#include <string>

#include "core/protocol/RunProgress.h"

namespace qm::kit {

struct TimeLeft {
    using Clock = std::chrono::system_clock;
    using Time = Clock::time_point;

    static constexpr double settleSeconds = 3.0;
    static constexpr double settleFraction = 0.05;

    std::optional<core::RunPhase> phase;
    bool measured = false;
    Time phaseStarted = Time::min();
    double startFraction = 0;
    Time lastAt = Time::min();
    double lastFraction = 0;

    // done / total clamped to 0…1; 0 when the total is under 1.
    static double fractionOf(const core::RunProgress& progress);

    // Notes an event at the time it came; a new phase, or counts that went back, reopen the phase.
    void note(const core::RunProgress& progress, Time at);
    // Seconds left (0 or more), or none when no steady estimate can be given.
    std::optional<double> seconds(Time now) const;

    // "<1 min left", "12 min left", "1 h 5 min left", "2 h left"; "≤" before the figure when it
    // is an upper bound.
    static std::string words(double seconds, bool upTo);

    friend bool operator==(const TimeLeft&, const TimeLeft&) = default;
};

}  // namespace qm::kit
