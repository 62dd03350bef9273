#pragma once
// The end of the process once the application has quit: what is left is tearing down windows,
// models and the thread pools, which wait for their threads. A thread held for ever (a read that
// never returns) must not keep the process alive: once the time given has passed, the process
// ends with the application's exit code, however far the teardown got.
#include <chrono>

namespace qm::app::QuitDeadline {

// The time the teardown is given after the event loop ends.
inline constexpr std::chrono::seconds teardown{10};

// Starts the watch; returns at once. Called when the event loop has returned `exitCode`.
void start(int exitCode, std::chrono::milliseconds within = teardown);

}  // namespace qm::app::QuitDeadline
