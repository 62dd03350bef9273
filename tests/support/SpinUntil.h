#pragma once
// Runs the event loop until `done` holds or `ms` milliseconds have passed; says whether it holds.
#include <QCoreApplication>
#include <QElapsedTimer>

#include <functional>

namespace qm::test {

inline bool spinUntil(const std::function<bool()>& done, int ms) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

}  // namespace qm::test
