#include "app/Support/Desktop.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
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

namespace {

QString& lastPanelFolder() {
    static QString folder;
    return folder;
}

}  // namespace

QString Desktop::panelFolder() {
    const QString& last = lastPanelFolder();
    if (!last.isEmpty() && QFileInfo(last).isDir()) return last;
    return QDir::homePath();
}

void Desktop::notePanelChoice(const QString& chosen) {
    if (chosen.isEmpty()) return;
    // The chosen item's own folder: a file saved, a folder made by an export or picked to import.
    const QString folder = QFileInfo(QDir::cleanPath(chosen)).absolutePath();
    if (QFileInfo(folder).isDir()) lastPanelFolder() = folder;
}

}  // namespace qm::app
