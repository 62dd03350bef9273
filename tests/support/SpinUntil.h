#pragma once
// Runs the event loop until `done` holds or `ms` milliseconds have passed; says whether it holds.
// Between events the loop sleeps, looking at `done` again every few milliseconds: a test waiting
// for the engine or another thread leaves the processor to them instead of spinning.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <functional>

namespace qm::test {

inline bool spinUntil(const std::function<bool()>& done, int ms = 30000) {
    QElapsedTimer t;
    t.start();
    // Wakes the sleeping loop when nothing else does: what `done` looks at may change without an
    // event (a future finished on another thread, a file written by another process).
    QTimer look;
    look.setTimerType(Qt::PreciseTimer);
    look.start(5);
    while (!done() && t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        // What comes on the heels of the event that woke the loop (a job's end, then what its
        // end set off) is taken in with it before `done` is looked at again.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // On a loaded machine those 10 ms can run out just after a job's end was taken in, with
        // what that end posted (the callback that lists and picks the job's run) still queued:
        // `done` would see the job half taken in. What is already posted is delivered first, a
        // few hops deep.
        for (int hop = 0; hop < 3; ++hop) QCoreApplication::sendPostedEvents();
    }
    return done();
}

// Runs the event loop for `ms` milliseconds.
inline void spinFor(int ms) {
    spinUntil([] { return false; }, ms);
}

}  // namespace qm::test
