#pragma once
// Fatal errors of the engine. Whatever ends the process abnormally — an uncaught exception
// (std::terminate), SIGSEGV, SIGBUS, SIGILL, SIGFPE or SIGABRT, or an explicit QM_PANIC — first
// writes one line to standard error:
//     qlm: panicked at <place>: <message>
// followed by a backtrace. The application's crash offer looks for "panicked at" in the engine
// logs. The place is the source file and line for QM_PANIC, else the request being served
// (`request 7 "run"`) or the thread's role.
#include <string>

namespace qm::engine {

// Installs the terminate handler and the fatal-signal handlers, and ignores SIGPIPE (a write to
// an application that has gone fails instead of ending the process).
void installPanicHandlers();

// Names the terminal command being run ("run", "search"), for the panic line of its main thread.
// `command` must live as long as the process.
void setPanicCommand(const char* command);

// Gives the calling thread an alternate signal stack, so that a stack overflow still reports.
void preparePanicStack();

[[noreturn]] void panic(const char* file, int line, const std::string& message);

// Names the request the current thread serves, for the panic line; restores the previous name
// when it goes out of scope.
class PanicScope {
public:
    PanicScope(const std::string& method, const std::string& id);
    ~PanicScope();
    PanicScope(const PanicScope&) = delete;
    PanicScope& operator=(const PanicScope&) = delete;

private:
    char savedMethod_[64];
    char savedId_[32];
};

}  // namespace qm::engine

#define QM_PANIC(message) ::qm::engine::panic(__FILE__, __LINE__, (message))
