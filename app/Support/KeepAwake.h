#pragma once
// Keeps the computer from sleeping while a long job runs: logind's idle and sleep inhibitor,
// held until released. Without logind nothing is held.
#include <QDBusUnixFileDescriptor>
#include <QString>

namespace qm::app {

class KeepAwake {
public:
    KeepAwake() = default;
    ~KeepAwake() { release(); }
    KeepAwake(const KeepAwake&) = delete;
    KeepAwake& operator=(const KeepAwake&) = delete;

    // Takes the inhibitor with the reason shown by the desktop; false when none could be taken.
    bool hold(const QString& reason);
    void release();
    bool isHeld() const { return descriptor_.isValid(); }

private:
    QDBusUnixFileDescriptor descriptor_;
};

}  // namespace qm::app
