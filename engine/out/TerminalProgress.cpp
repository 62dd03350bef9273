/*
 * Keeps one line of progress text redrawn in place. update feeds the time estimate and draws;
 * finish, which the destructor also calls, clears what was drawn. One mutex covers the estimate,
 * the redraw state and the writes.
 */
#include "engine/out/TerminalProgress.h"

#include <unistd.h>

namespace qm::engine::out {

TerminalProgress::TerminalProgress(std::FILE* to, bool draw) : to_(to), draw_(draw) {}

TerminalProgress TerminalProgress::forStandardError() { return TerminalProgress(stderr, ::isatty(STDERR_FILENO) == 1); }

TerminalProgress::~TerminalProgress() { finish(); }

std::string TerminalProgress::line(const core::RunProgress& progress, std::optional<double> secondsLeft) {
    std::string text(core::enumText(progress.phase));
    if (progress.total > 0)
        text.append(" ").append(std::to_string(progress.done)).append(" of ").append(std::to_string(progress.total));
    if (secondsLeft) text += ", " + core::TimeLeft::words(*secondsLeft);
    return text;
}

void TerminalProgress::update(core::RunPhase phase, int64_t done, int64_t total) {
    if (!draw_) return;
    std::lock_guard lock(mutex_);
    const auto now = core::TimeLeft::Clock::now();
    const core::RunProgress progress{phase, done, total};
    // Noted before the time check below, so the estimate also gets the events that aren't drawn.
    timeLeft_.note(progress, now);
    if (drawnPhase_ == phase && now - drawnAt_ < std::chrono::milliseconds(100)) return;
    drawnPhase_ = phase;
    drawnAt_ = now;
    // Back to the line's start, the text, then the rest of the line cleared.
    std::fprintf(to_, "\r%s\x1b[K", line(progress, timeLeft_.seconds(now)).c_str());
    std::fflush(to_);
    shown_ = true;
}

void TerminalProgress::finish() {
    std::lock_guard lock(mutex_);
    // Makes a second call harmless, such as the destructor's after an explicit finish.
    if (!shown_) return;
    std::fputs("\r\x1b[K", to_);
    std::fflush(to_);
    shown_ = false;
    // With no phase remembered, a later update draws at once, even within 100 ms.
    drawnPhase_.reset();
}

}  // namespace qm::engine::out
