#pragma once
// A private D-Bus session bus for one test, and a stand-in notification server on it that records
// what is posted. The server runs on a thread of its own, so blocking calls from the test's
// thread are answered.
#include <QDBusConnection>
#include <QDBusMessage>
#include <QMutex>
#include <QObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QVariantMap>
#include <vector>

namespace qm::test {

class PrivateBus {
public:
    PrivateBus() {
        // The socket goes in a folder of the bus's own, removed with it, not where the session's
        // configuration puts it (/tmp), where a killed daemon leaves it behind.
        if (!scratch_.isValid()) return;
        daemon_.start("dbus-daemon", {"--session", "--nofork", "--address=unix:dir=" + scratch_.path(), "--print-address=1"});
        if (!daemon_.waitForStarted(5000)) return;
        if (daemon_.waitForReadyRead(5000)) address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
    }
    ~PrivateBus() {
        daemon_.kill();
        daemon_.waitForFinished(2000);
    }
    bool isRunning() const { return !address_.isEmpty(); }
    QDBusConnection connect(const QString& name) { return QDBusConnection::connectToBus(address_, name); }

private:
    QTemporaryDir scratch_;
    QProcess daemon_;
    QString address_;
};

struct PostedNotice {
    QString app, icon, summary, body;
    QStringList actions;
    QVariantMap hints;
    uint id = 0;
};

class FakeNotificationServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    std::vector<PostedNotice> posted() {
        QMutexLocker lock(&mutex_);
        return posted_;
    }

public slots:
    uint Notify(const QString& app, uint /*replaces*/, const QString& icon, const QString& summary, const QString& body,
                const QStringList& actions, const QVariantMap& hints, int /*timeout*/) {
        QMutexLocker lock(&mutex_);
        PostedNotice n{app, icon, summary, body, actions, hints, uint(posted_.size() + 41)};
        posted_.push_back(n);
        return n.id;
    }

private:
    QMutex mutex_;
    std::vector<PostedNotice> posted_;
};

// Records the arguments of every D-Bus signal it is connected to.
class SignalListener : public QObject {
    Q_OBJECT
public:
    std::vector<QVariantList> updates;
public slots:
    void update(const QDBusMessage& message) { updates.push_back(message.arguments()); }
};

}  // namespace qm::test
