#include "app/Support/Desktop.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTimer>
#include <QUrl>
#include <stdexcept>

#include "app/Support/Notices.h"

namespace qm::app {

bool Desktop::isActive() { return QGuiApplication::applicationState() == Qt::ApplicationActive; }

std::filesystem::path Desktop::moveToTrash(const std::filesystem::path& item) {
    QString trashed;
    QString path = QString::fromStdString(item.string());
    if (!QFile::exists(path) && !QFileInfo(path).isSymLink())
        throw std::runtime_error("\u201c" + item.filename().string() + "\u201d couldn\u2019t be moved to the trash because it doesn\u2019t exist.");
    if (!QFile::moveToTrash(path, &trashed))
        throw std::runtime_error("\u201c" + item.filename().string() + "\u201d couldn\u2019t be moved to the trash.");
    return trashed.isEmpty() ? item : std::filesystem::path(trashed.toStdString());
}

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
