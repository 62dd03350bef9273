/*
 * Reports a fatal error on standard error before the process ends. Three ways lead in:
 * onFatalSignal, onTerminate and panic(). They share one flag, so a single report is written, and
 * each ends through a signal's default action. PanicScope keeps the current request's name in
 * thread-local buffers, from which putPlace says what the failing thread was doing.
 */
#include "engine/serve/Panic.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <execinfo.h>
#include <typeinfo>
#include <unistd.h>

#include <cxxabi.h>

#include "engine/data/MappedFile.h"

namespace qm::engine {

namespace {

// Plain fixed arrays, so a signal handler can read them without allocating or taking a lock.
thread_local char tlsMethod[64] = "";
thread_local char tlsId[32] = "";
// Whoever sets it first writes the report. A second fault, during the report or on another thread,
// skips straight to ending the process.
std::atomic<bool> panicking{false};
const char* commandName = nullptr;

// Cuts text that is too long and always ends it with a NUL: a 32-byte buffer keeps at most 31
// bytes of an id.
void copyBounded(char* to, size_t size, const char* from) {
    size_t n = std::strlen(from);
    if (n >= size) n = size - 1;
    std::memcpy(to, from, n);
    to[n] = '\0';
}

// Async-signal-safe output.
void put(const char* text) {
    size_t left = std::strlen(text);
    while (left > 0) {
        ssize_t n = ::write(2, text, left);
        // A report that can't be written is given up, so that the process still gets to its end.
        if (n <= 0) return;
        text += n;
        left -= static_cast<size_t>(n);
    }
}

// Fills the buffer from its end: -42 puts down 2, then 4, then the sign. Negating as unsigned
// keeps the smallest long defined, where -value would overflow. The do loop makes 0 print one
// digit.
void putNumber(long value) {
    char digits[24];
    int i = sizeof digits - 1;
    digits[i] = '\0';
    bool negative = value < 0;
    unsigned long v = negative ? 0ul - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
    do {
        digits[--i] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v && i > 1);
    if (negative) digits[--i] = '-';
    put(digits + i);
}

void putPlace() {
    // An empty method name means the thread is serving no request, so the command name, if one is
    // set, stands in.
    if (tlsMethod[0]) {
        put("request ");
        put(tlsId);
        put(" “");
        put(tlsMethod);
        put("”");
    } else if (commandName) {
        put("“qlm ");
        put(commandName);
        put("”");
    } else {
        put("the engine’s main thread");
    }
}

void putBacktrace() {
    void* frames[64];
    // Up to 64 frames go into a stack array, and backtrace_symbols_fd writes straight to the
    // descriptor without malloc, which matters when the heap may be damaged.
    int n = ::backtrace(frames, 64);
    put("backtrace:\n");
    ::backtrace_symbols_fd(frames, n, 2);
}

const char* signalName(int sig) {
    switch (sig) {
        case SIGSEGV: return "SIGSEGV";
        case SIGBUS: return "SIGBUS";
        case SIGILL: return "SIGILL";
        case SIGFPE: return "SIGFPE";
        case SIGABRT: return "SIGABRT";
        default: return "a fatal signal";
    }
}

void onFatalSignal(int sig, siginfo_t* info, void*) {
    // A mapped store file cut short under the engine: the read goes on over zeros, and the request
    // is answered with the damage (MappedFile.h).
    if (sig == SIGBUS && info && data::MappedFile::recoverFault(info->si_addr)) return;
    if (!panicking.exchange(true)) {
        put("qlm: panicked at ");
        putPlace();
        put(": signal ");
        putNumber(sig);
        put(" (");
        put(signalName(sig));
        put(")");
        // SIGABRT comes from a call and not from a bad memory access, so it has no address worth
        // printing.
        if (sig != SIGABRT && info) {
            put(" at address ");
            char hex[20];
            unsigned long a = reinterpret_cast<unsigned long>(info->si_addr);
            int i = sizeof hex - 1;
            hex[i] = '\0';
            // Four bits a turn, lowest first: 0x1f gives f, then 1, and the prefix is put in front
            // afterwards. A null address prints as 0x0.
            do {
                hex[--i] = "0123456789abcdef"[a & 15];
                a >>= 4;
            } while (a && i > 2);
            hex[--i] = 'x';
            hex[--i] = '0';
            put(hex + i);
        }
        put("\n");
        putBacktrace();
    }
    // End with the same signal, so the exit status tells how the engine ended.
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

void onTerminate() {
    if (!panicking.exchange(true)) {
        put("qlm: panicked at ");
        putPlace();
        put(": ");
        // Null when std::terminate was called with no exception in flight. Otherwise, rethrowing
        // is the way to get at the exception's type and text.
        if (auto e = std::current_exception()) {
            try {
                std::rethrow_exception(e);
            } catch (const std::exception& ex) {
                put("uncaught exception: ");
                put(ex.what());
            } catch (...) {
                put("uncaught exception of an unknown type");
            }
        } else {
            put("std::terminate was called");
        }
        put("\n");
        putBacktrace();
    }
    ::signal(SIGABRT, SIG_DFL);
    // SIGABRT has its default action again by now, so this does not pass through onFatalSignal.
    std::abort();
}

}  // namespace

void installPanicHandlers() {
    ::signal(SIGPIPE, SIG_IGN);
    {
        void* warm[1];
        ::backtrace(warm, 1);  // loads the unwinder now, not inside a signal handler
    }
    std::set_terminate(onTerminate);
    // An alternate stack belongs to one thread. This call covers the calling thread; another one
    // needs its own.
    preparePanicStack();
    struct sigaction sa {};
    sa.sa_sigaction = onFatalSignal;
    // SA_SIGINFO brings the fault address, and SA_ONSTACK lets the handler run when the normal
    // stack is used up. Without SA_NODEFER, a signal raised in its own handler waits until the
    // handler returns and then meets the default action.
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK;  // the handler ends with the default action itself
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT}) ::sigaction(sig, &sa, nullptr);
}

void setPanicCommand(const char* command) { commandName = command; }

void preparePanicStack() {
    // Set only on success, so a failed attempt can be repeated by a later call on the same thread.
    static thread_local bool prepared = false;
    if (prepared) return;
    const size_t size = 64 * 1024;
    stack_t st{};
    st.ss_sp = std::malloc(size);  // kept for the thread's life
    if (!st.ss_sp) return;
    st.ss_size = size;
    st.ss_flags = 0;
    if (::sigaltstack(&st, nullptr) == 0) prepared = true;
}

void panic(const char* file, int line, const std::string& message) {
    if (!panicking.exchange(true)) {
        put("qlm: panicked at ");
        put(file);
        put(":");
        putNumber(line);
        put(": ");
        put(message.c_str());
        put("\n");
        putBacktrace();
    }
    ::signal(SIGABRT, SIG_DFL);
    std::abort();
}

// The old names are saved before they are overwritten, so scopes can nest. The buffers are
// thread-local: a scope must end on the thread it began on.
PanicScope::PanicScope(const std::string& method, const std::string& id) {
    copyBounded(savedMethod_, sizeof savedMethod_, tlsMethod);
    copyBounded(savedId_, sizeof savedId_, tlsId);
    copyBounded(tlsMethod, sizeof tlsMethod, method.c_str());
    copyBounded(tlsId, sizeof tlsId, id.c_str());
}

PanicScope::~PanicScope() {
    copyBounded(tlsMethod, sizeof tlsMethod, savedMethod_);
    copyBounded(tlsId, sizeof tlsId, savedId_);
}

}  // namespace qm::engine
