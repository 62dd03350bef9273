#pragma once
// The time a job has left, estimated from its progress events: only in the phases whose counts
// measure the job (simulate, trials, runs), and only once the phase has gone on for a while.
// The application's job tracking and the engine's terminal commands word it the same way.
#include <chrono>
#include <optional>
#include <string>

#include "core/protocol/RunProgress.h"

namespace qm::core {

class TimeLeft {
public:
    using Clock = std::chrono::steady_clock;

    // Phases whose done and total counts measure the job.
    static bool isMeasured(RunPhase phase);

    // Records a progress event seen at `at`. A change of phase starts the phase's clock afresh.
    void note(const RunProgress& progress, Clock::time_point at);

    // The seconds left in the current measured phase: none unless the phase is measured, its last
    // fraction is below 1, at least 3 seconds have passed in it and it has gained at least 0.05;
    // else (1 − fraction) × elapsed ÷ gained, less the time since the last event, at least 0.
    std::optional<double> seconds(Clock::time_point at) const;

    // "<1 min left", "5 min left", "2 h 5 min left", "2 h left"; with `upTo`, "≤" before the
    // figure (not before "<1 min").
    static std::string words(double seconds, bool upTo = false);

private:
    std::optional<RunProgress> last_;
    Clock::time_point lastAt_{};
    Clock::time_point phaseStart_{};
    double phaseStartFraction_ = 0;
};

}  // namespace qm::core
