/*
 * Passes termination signals from a plain handler to a Qt signal, through a socket pair shared by
 * the whole file because such a handler is given no object. The constructor makes the pair and its
 * notifier before it installs the handler, so a signal finds somewhere to write. The destructor
 * goes the other way: default actions back first, then the notifier, then the pair.
 */
#include "app/App/QuitSignals.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cerrno>

namespace qm::app {

namespace {

int pipeEnds[2] = {-1, -1};  // [0] written by the handler, [1] read on the main thread
constexpr int watched[] = {SIGTERM, SIGINT, SIGHUP};

void onSignal(int number) {
    // The write may change errno, which the interrupted code may be about to read.
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(number);
    // Non-blocking: a flood of signals never blocks the handler; one byte is enough to quit.
    [[maybe_unused]] ssize_t n = ::write(pipeEnds[0], &byte, 1);
    errno = saved;
}

}  // namespace

QuitSignals::QuitSignals(QObject* parent) : QObject(parent) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, pipeEnds) != 0) {
        pipeEnds[0] = pipeEnds[1] = -1;
        return;  // the signals keep their default action
    }
    notifier_ = new QSocketNotifier(pipeEnds[1], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &QuitSignals::drain);
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int number : watched) ::sigaction(number, &action, nullptr);
}

QuitSignals::~QuitSignals() {
    if (!notifier_) return;
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (int number : watched) ::sigaction(number, &action, nullptr);
    delete notifier_;
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
    pipeEnds[0] = pipeEnds[1] = -1;
}

void QuitSignals::drain() {
    unsigned char bytes[32];
    for (;;) {
        const ssize_t n = ::read(pipeEnds[1], bytes, sizeof bytes);
        // An empty socket gives -1 here, being non-blocking, which ends the loop.
        if (n <= 0) break;
        for (ssize_t i = 0; i < n; ++i) emit received(bytes[i]);
    }
}

}  // namespace qm::app
