/*
 * Shows job progress outside the windows, as a D-Bus signal for the desktop's launcher and as a
 * tray icon with a tooltip and menu. Both DockProgress connections lead to show, which drops
 * repeats, stores the new fraction and count, then updates the launcher and, if there is one, the
 * tray. Each connection brings one half of that pair and takes the other from the stored fields.
 */
#include "app/Support/ProgressShow.h"

#include <QDBusMessage>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QVariantMap>

#include "app/Support/DockTile.h"
#include "kit/Support/DockProgress.h"

namespace qm::app {

ProgressShow::ProgressShow(std::function<void(QMenu&)> menu, std::function<QString()> tooltip, QDBusConnection bus,
                           QObject* parent)
    : QObject(parent), menu_(std::move(menu)), tooltip_(std::move(tooltip)), bus_(std::move(bus)) {
    auto& progress = kit::DockProgress::shared();
    connect(&progress, &kit::DockProgress::shownChanged, this,
            [this](std::optional<double> value) { show(value, count_); });
    connect(&progress, &kit::DockProgress::runningJobsChanged, this, [this](int count) { show(fraction_, count); });
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        tray_ = new QSystemTrayIcon(DockTile::appIcon(), this);
        trayMenu_ = new QMenu;
        connect(trayMenu_, &QMenu::aboutToShow, this, [this] {
            trayMenu_->clear();
            if (menu_) menu_(*trayMenu_);
        });
        tray_->setContextMenu(trayMenu_);
        tray_->setToolTip(QStringLiteral("Quillmar"));
        tray_->show();
    }
}

// The tray menu has no parent and QSystemTrayIcon does not take ownership of it, so it is deleted
// here; without a tray the pointer is null and nothing happens.
ProgressShow::~ProgressShow() { delete trayMenu_; }

void ProgressShow::show(std::optional<double> fraction, int count) {
    // The fields start as no fraction and 0, so a first call with those values sends nothing.
    if (fraction == fraction_ && count == count_) return;
    fraction_ = fraction;
    count_ = count;
    sendLauncher();
    if (tray_) {
        ++trayUpdates_;
        tray_->setIcon(QIcon(DockTile::pixmap(64, fraction_)));
        QString tip = tooltip_ ? tooltip_() : QString();
        tray_->setToolTip(tip.isEmpty() ? QStringLiteral("Quillmar") : tip);
    }
}

void ProgressShow::sendLauncher() {
    // Counted before the connection check, so the number also grows without a bus.
    ++launcherUpdates_;
    if (!bus_.isConnected()) return;
    QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/com/canonical/unity/launcherentry/quillmar"),
                                                     QStringLiteral("com.canonical.Unity.LauncherEntry"),
                                                     QStringLiteral("Update"));
    QVariantMap properties;
    properties.insert(QStringLiteral("progress"), fraction_.value_or(0.0));
    properties.insert(QStringLiteral("progress-visible"), fraction_.has_value());
    properties.insert(QStringLiteral("count"), qint64(count_));
    properties.insert(QStringLiteral("count-visible"), count_ > 0);
    signal << QString::fromLatin1(launcherUri) << properties;
    bus_.send(signal);
}

}  // namespace qm::app
