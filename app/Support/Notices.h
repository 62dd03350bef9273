#pragma once
// Desktop notices about finished jobs, through the desktop's notification server
// (org.freedesktop.Notifications over D-Bus). A click on a notice's default action is reported
// with what it points at. Where no server answers, nothing is posted.
#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <map>

#include "kit/Support/JobNotice.h"

namespace qm::app {

class Notices : public QObject {
    Q_OBJECT
public:
    enum class Permission { notAsked, allowed, denied };
    static constexpr const char* service = "org.freedesktop.Notifications";
    static constexpr const char* path = "/org/freedesktop/Notifications";

    explicit Notices(QDBusConnection bus = QDBusConnection::sessionBus(), QObject* parent = nullptr);
    static Notices& shared();

    // Allowed when a notification server answers on the bus; denied otherwise. Never asks.
    Permission permission() const;
    // Posts the notice; false when no server took it. `mayAsk` is accepted for the callers' sake:
    // desktop servers have nothing to ask.
    bool post(const kit::JobNotice& notice, bool mayAsk = true);

    // "&", "<" and ">" written as entities, as notification bodies are marked up.
    static QString escapedBody(const QString& body);
    // Targets of the notices posted and not yet closed, by the server's id.
    const std::map<uint, kit::NoticeTarget>& posted() const { return posted_; }

signals:
    void clicked(const kit::NoticeTarget& target);

private slots:
    void onActionInvoked(uint id, const QString& action);

private:
    QDBusConnection bus_;
    std::map<uint, kit::NoticeTarget> posted_;
};

}  // namespace qm::app
