#include "app/Support/Desktop.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QTimer>
#include <QUrl>

#include "app/Support/Notices.h"
#include "kit/History/RunTrash.h"

namespace qm::app {

bool Desktop::isActive() { return QGuiApplication::applicationState() == Qt::ApplicationActive; }

// Qt's own move to the trash is not used: when the user's data folder is missing it puts the items
// into the current folder.
std::filesystem::path Desktop::moveToTrash(const std::filesystem::path& item) { return kit::RunTrash::moveIn(item); }

void Desktop::showInFiles(const std::filesystem::path& file) {
    QUrl url = QUrl::fromLocalFile(QString::fromStdString(file.string()));
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{url.toString()} << QString();
    QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 3000);
    if (reply.type() == QDBusMessage::ReplyMessage) return;
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(file.parent_path().string())));
}

bool Desktop::worthNotifying(bool applicationActive, std::optional<double> seconds) {
    if (applicationActive) return false;
    return !seconds || *seconds >= 10.0;
}

void Desktop::notify(const kit::JobNotice& notice, std::optional<double> seconds) {
    if (!worthNotifying(isActive(), seconds)) return;
    QTimer::singleShot(0, qApp, [notice] { Notices::shared().post(notice, true); });
}

}  // namespace qm::app
