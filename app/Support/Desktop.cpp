#include "app/Support/Desktop.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QDateTime>
#include <QGuiApplication>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>
#include <fstream>
#include <stdexcept>

#include "app/Support/Notices.h"

namespace qm::app {

bool Desktop::isActive() { return QGuiApplication::applicationState() == Qt::ApplicationActive; }

// The user's trash as the desktops share it: "Trash/files" holds the items, "Trash/info" a
// ".trashinfo" per item naming where it was and when it was deleted. (Qt's own move to the trash
// can put items relative to the current folder on some versions, so it is not used.)
std::filesystem::path Desktop::moveToTrash(const std::filesystem::path& item) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const std::string name = item.filename().string();
    if (!fs::exists(fs::symlink_status(item, ec)))
        throw std::runtime_error("\u201c" + name + "\u201d couldn\u2019t be moved to the trash because it doesn\u2019t exist.");
    fs::path trash = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation).toStdString() + "/Trash";
    fs::create_directories(trash / "files", ec);
    fs::create_directories(trash / "info", ec);
    fs::path target = trash / "files" / name;
    for (int n = 2; fs::exists(fs::symlink_status(target, ec)) || fs::exists(trash / "info" / (target.filename().string() + ".trashinfo"), ec); ++n)
        target = trash / "files" / (item.stem().string() + " " + std::to_string(n) + item.extension().string());
    const std::string info = "[Trash Info]\nPath=" +
                             QUrl::toPercentEncoding(QString::fromStdString(fs::absolute(item).string()), "/").toStdString() +
                             "\nDeletionDate=" +
                             QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddThh:mm:ss")).toStdString() + "\n";
    fs::path infoFile = trash / "info" / (target.filename().string() + ".trashinfo");
    {
        std::ofstream out(infoFile, std::ios::binary);
        out << info;
        if (!out) throw std::runtime_error("\u201c" + name + "\u201d couldn\u2019t be moved to the trash.");
    }
    fs::rename(item, target, ec);
    if (ec == std::errc::cross_device_link) {
        ec.clear();
        fs::copy(item, target, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
        if (!ec) fs::remove_all(item, ec);
    }
    if (ec) {
        std::error_code ignored;
        fs::remove(infoFile, ignored);
        throw std::runtime_error("\u201c" + name + "\u201d couldn\u2019t be moved to the trash: " + ec.message() + ".");
    }
    return target;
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
