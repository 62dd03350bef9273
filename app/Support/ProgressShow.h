#pragma once
// Shows the jobs' progress outside the windows: the launcher entry's progress and count
// (com.canonical.Unity.LauncherEntry, sent on change) and, where a tray exists, a tray icon with
// the bar, the running jobs as tooltip and the application's menu.
#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

class QMenu;
class QSystemTrayIcon;

namespace qm::app {

class ProgressShow : public QObject {
    Q_OBJECT
public:
    static constexpr const char* launcherUri = "application://quillmar.desktop";

    // `menu` builds the tray's menu afresh each time it opens; `tooltip` gives the running jobs.
    ProgressShow(std::function<void(QMenu&)> menu, std::function<QString()> tooltip,
                 QDBusConnection bus = QDBusConnection::sessionBus(), QObject* parent = nullptr);
    ~ProgressShow() override;

    int launcherUpdates() const { return launcherUpdates_; }
    int trayUpdates() const { return trayUpdates_; }
    QSystemTrayIcon* tray() const { return tray_; }

    void show(std::optional<double> fraction, int count);

private:
    void sendLauncher();

    std::function<void(QMenu&)> menu_;
    std::function<QString()> tooltip_;
    QDBusConnection bus_;
    QSystemTrayIcon* tray_ = nullptr;
    QMenu* trayMenu_ = nullptr;
    std::optional<double> fraction_;
    int count_ = 0;
    int launcherUpdates_ = 0;
    int trayUpdates_ = 0;
};

}  // namespace qm::app
