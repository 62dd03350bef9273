#pragma once
// The progress line of a long terminal command (qlm run, signals, search, synth): the phase, how
// far it has come and the time left, redrawn in place on standard error while the command works,
// as the application shows a job's progress. Nothing is drawn when the stream is no terminal, so
// logs and pipes get only the command's own output.
#include <chrono>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>

#include "core/protocol/RunProgress.h"
#include "core/protocol/TimeLeft.h"

namespace qm::engine::out {

class TerminalProgress {
public:
    // Draws on `to` when `draw` is true (see forTerminal).
    TerminalProgress(std::FILE* to, bool draw);
    // Draws on standard error when it is a terminal.
    static TerminalProgress forStandardError();
    // Clears the line.
    ~TerminalProgress();

    TerminalProgress(const TerminalProgress&) = delete;
    TerminalProgress& operator=(const TerminalProgress&) = delete;
    TerminalProgress(TerminalProgress&&) = delete;

    bool draws() const { return draw_; }

    // Takes an event from any thread; the line is redrawn when the phase changes and at most ten
    // times a second otherwise.
    void update(core::RunPhase phase, int64_t done, int64_t total);
    // Clears the line, so that what the command prints next starts on a clean line.
    void finish();

    // The line's text: "trials 12 of 400, 5 min left"; without a total, the phase alone.
    static std::string line(const core::RunProgress& progress, std::optional<double> secondsLeft);

private:
    std::FILE* to_;
    bool draw_;
    std::mutex mutex_;
    core::TimeLeft timeLeft_;
    std::optional<core::RunPhase> drawnPhase_;
    core::TimeLeft::Clock::time_point drawnAt_{};
    bool shown_ = false;
};

}  // namespace qm::engine::out
