#pragma once
// `qlm serve`: the engine's protocol server on standard input and output.
namespace qm::engine {

// Installs the panic handlers, serves every registered method until standard input ends and
// returns the exit status (0). If a handler does not stop in time, the process ends at once.
int serveMain();

}  // namespace qm::engine
