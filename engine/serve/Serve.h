#pragma once
// `qlm serve`: the engine's protocol server on standard input and output.
namespace qm::engine {

// Installs the panic handlers, serves every registered method until standard input ends and
// returns the exit status (0). If a handler does not stop in time, the process ends at once.
// Answers requests on standard input and output until input ends. `withCrashMethod` adds
// "debug.crash" (the test suite's engine only).
int serveMain(bool withCrashMethod = false);

}  // namespace qm::engine
