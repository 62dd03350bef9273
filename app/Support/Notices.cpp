/*
 * Sends desktop notifications over D-Bus and reports clicks on them. post() first checks
 * permission(), then sends the notice and stores its target under the id the server returned. When
 * ActionInvoked arrives with that id, onActionInvoked() looks the target up in posted_ and emits
 * clicked().
 */
#include "app/Support/Notices.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QVariantMap>

namespace qm::app {

Notices::Notices(QDBusConnection bus, QObject* parent) : QObject(parent), bus_(std::move(bus)) {
    if (!bus_.isConnected()) return;
    bus_.connect(QString(), path, service, QStringLiteral("ActionInvoked"), this,
                 SLOT(onActionInvoked(uint, QString)));
}

Notices& Notices::shared() {
    static Notices* instance = new Notices;
    return *instance;
}

Notices::Permission Notices::permission() const {
    if (!bus_.isConnected() || !bus_.interface()) return Permission::denied;
    QDBusReply<bool> registered = bus_.interface()->isServiceRegistered(QString::fromLatin1(service));
    if (registered.isValid() && registered.value()) return Permission::allowed;
    // A server started on demand answers once asked.
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, service, QStringLiteral("GetServerInformation"));
    QDBusMessage reply = bus_.call(call, QDBus::Block, 2000);
    return reply.type() == QDBusMessage::ReplyMessage ? Permission::allowed : Permission::denied;
}

// Works character by character, so an ampersand it has just written isn't escaped again.
QString Notices::escapedBody(const QString& body) {
    QString out;
    out.reserve(body.size());
    for (QChar c : body) {
        if (c == u'&') out += QStringLiteral("&amp;");
        else if (c == u'<') out += QStringLiteral("&lt;");
        else if (c == u'>') out += QStringLiteral("&gt;");
        else out += c;
    }
    return out;
}

bool Notices::post(const kit::JobNotice& notice, bool /*mayAsk*/) {
    if (permission() != Permission::allowed) return false;
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("quillmar"));
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, service, QStringLiteral("Notify"));
    // The body is escaped because servers may read it as markup; the title is sent as it is. The
    // actions are pairs of key and label, and the key "default" is the one onActionInvoked() waits
    // for.
    call << QStringLiteral("Quillmar") << uint(0) << QStringLiteral("quillmar")
         << QString::fromStdString(notice.title) << escapedBody(QString::fromStdString(notice.body))
         << QStringList{QStringLiteral("default"), QStringLiteral("Show")} << hints << int(-1);
    QDBusReply<uint> reply = bus_.call(call, QDBus::Block, 5000);
    if (!reply.isValid()) return false;
    // A notice without a target still counts as posted, but clicking it does nothing here.
    if (auto target = kit::NoticeTarget::from(notice.userInfo())) posted_[reply.value()] = *target;
    return true;
}

void Notices::onActionInvoked(uint id, const QString& action) {
    if (action != QStringLiteral("default")) return;
    auto found = posted_.find(id);
    // The signal can also arrive for other programs' notifications; ids not in posted_ are
    // ignored.
    if (found == posted_.end()) return;
    kit::NoticeTarget target = found->second;
    emit clicked(target);
}
}  // namespace qm::app
