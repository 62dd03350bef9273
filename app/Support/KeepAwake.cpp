/*
 * Asks logind over the system bus for a file descriptor and keeps it; the inhibitor lasts while
 * that descriptor is open, until release() or the destructor drops it.
 */
#include "app/Support/KeepAwake.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>

namespace qm::app {

bool KeepAwake::hold(const QString& reason) {
    // A second hold keeps the first descriptor and its reason, so one release() is enough.
    if (isHeld()) return true;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("Inhibit"));
    call << QStringLiteral("idle:sleep") << QStringLiteral("Quillmar") << reason << QStringLiteral("block");
    QDBusReply<QDBusUnixFileDescriptor> reply = QDBusConnection::systemBus().call(call, QDBus::Block, 2000);
    if (!reply.isValid()) return false;
    descriptor_ = reply.value();
    return descriptor_.isValid();
}

void KeepAwake::release() {
    // Closing the descriptor (dropping the last copy) ends the inhibitor.
    descriptor_ = QDBusUnixFileDescriptor();
}

}  // namespace qm::app
