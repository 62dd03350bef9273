#include "app/App/QuitDeadline.h"

#include <cstdio>
#include <cstdlib>
#include <thread>

namespace qm::app::QuitDeadline {

void start(int exitCode, std::chrono::milliseconds within) {
    // A thread of its own that touches nothing the teardown frees: it only sleeps and ends the
    // process. When the teardown finishes first, the process ends under it.
    std::thread([exitCode, within] {
        std::this_thread::sleep_for(within);
        std::fputs("quillmar: ending the process: a thread was still busy after quitting\n", stderr);
        std::_Exit(exitCode);
    }).detach();
}

}  // namespace qm::app::QuitDeadline
