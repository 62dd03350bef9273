/*
 * Records a crash as text in a log that is already open, then lets the process die. install() has
 * to run first: it opens the descriptor that the text and backtrace writers share, and registers
 * both handlers. Each handler writes its reason, then the backtrace, and ends the process itself,
 * by raising the signal again or by aborting.
 */
#include "app/Support/CrashLog.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <exception>
#include <system_error>

namespace qm::app {

namespace {

// Negative until install() succeeds; the writers then do nothing.
int crashLogFd = -1;
void* crashFrames[64];

void crashPut(const char* text) {
    if (crashLogFd < 0 || !text) return;
    size_t left = std::strlen(text);
    while (left > 0) {
        // write() may take only part of the text, so the loop goes on from where it stopped and
        // gives up on an error.
        const ssize_t n = ::write(crashLogFd, text, left);
        if (n <= 0) return;
        text += n;
        left -= size_t(n);
    }
}

// Decimal digits of a small number without allocating.
void crashPutNumber(long value) {
    char digits[24];
    int at = int(sizeof digits) - 1;
    digits[at] = '\0';
    const bool negative = value < 0;
    // Negating as unsigned keeps the lowest long from overflowing.
    unsigned long v = negative ? 0UL - (unsigned long)value : (unsigned long)value;
    // Digits are filled in from the end: 11 puts '1' at index 22, then at 21, and printing starts
    // there. Stopping at index 1 leaves room for the sign.
    do {
        digits[--at] = char('0' + v % 10);
        v /= 10;
    } while (v && at > 1);
    if (negative) digits[--at] = '-';
    crashPut(digits + at);
}

void crashBacktrace() {
    const int depth = ::backtrace(crashFrames, 64);
    if (crashLogFd >= 0) ::backtrace_symbols_fd(crashFrames, depth, crashLogFd);
}

const char* crashSignalName(int sig) {
    switch (sig) {
        case SIGSEGV: return "SIGSEGV";
        case SIGBUS: return "SIGBUS";
        case SIGFPE: return "SIGFPE";
        case SIGILL: return "SIGILL";
        case SIGABRT: return "SIGABRT";
        default: return "signal";
    }
}

void crashOnSignal(int sig) {
    crashPut("panicked at ");
    crashPut(crashSignalName(sig));
    crashPut(" (signal ");
    crashPutNumber(sig);
    crashPut(") in Quillmar, pid ");
    crashPutNumber(long(::getpid()));
    crashPut("\n");
    crashBacktrace();
    // The handler was reset on entry (SA_RESETHAND): the signal now ends the process as usual.
    ::raise(sig);
}

void crashOnTerminate() {
    crashPut("panicked at std::terminate in Quillmar");
    if (auto current = std::current_exception()) {
        try {
            std::rethrow_exception(current);
        } catch (const std::exception& e) {
            crashPut(": ");
            crashPut(e.what());
        } catch (...) {
            crashPut(": an exception of unknown type");
        }
    }
    crashPut("\n");
    crashBacktrace();
    // abort() must not write the crash a second time.
    ::signal(SIGABRT, SIG_DFL);
    std::abort();
}

}  // namespace

bool CrashLog::install(const std::filesystem::path& home) {
    std::error_code ec;
    std::filesystem::create_directories(home / "Logs", ec);
    const int fd = ::open((home / "Logs" / "app.log").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    // A repeated install replaces the log, so the earlier descriptor is closed rather than leaked.
    if (crashLogFd >= 0) ::close(crashLogFd);
    crashLogFd = fd;
    // backtrace() loads its unwinder on first use; do it now, outside any signal handler.
    (void)::backtrace(crashFrames, 1);
    struct sigaction action {};
    action.sa_handler = crashOnSignal;
    sigemptyset(&action.sa_mask);
    // SA_NODEFER leaves the signal unblocked inside its handler, so the closing raise() takes
    // effect there and then.
    action.sa_flags = SA_RESETHAND | SA_NODEFER;
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) ::sigaction(sig, &action, nullptr);
    std::set_terminate(crashOnTerminate);
    return true;
}

}  // namespace qm::app
