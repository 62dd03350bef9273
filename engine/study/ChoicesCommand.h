#pragma once
// "qlm choices": what a finished run chose at a close, or its funnel, in the terminal.

namespace qm::engine::study {

// argv[1] is "choices". Returns the process exit code: 0 done, 1 refused, 2 bad usage.
int choicesCommand(int argc, char** argv);

}  // namespace qm::engine::study
