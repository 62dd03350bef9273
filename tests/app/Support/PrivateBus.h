#pragma once
// A private D-Bus session bus for one test, and a stand-in notification server on it that records
// what is posted. The server runs on a thread of its own, so blocking calls from the test's
// thread are answered.
#include <QDBusConnection>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QFile>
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
        // configuration puts it (/tmp), where a killed daemon leaves it behind. The bus starts no
        // services on demand: under the session's configuration a call to a name nobody owns
        // would start whatever the desktop installed for it (a notification server, say), and a
        // test of a bus without a server would find one.
        if (!scratch_.isValid()) return;
        QFile config(scratch_.filePath("bus.conf"));
        if (!config.open(QIODevice::WriteOnly)) return;
        config.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                     " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                     "<busconfig>\n"
                     "  <type>session</type>\n"
                     "  <listen>unix:dir=" + scratch_.path().toHtmlEscaped().toUtf8() + "</listen>\n"
                     "  <auth>EXTERNAL</auth>\n"
                     "  <policy context=\"default\">\n"
                     "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                     "    <allow eavesdrop=\"true\"/>\n"
                     "    <allow own=\"*\"/>\n"
                     "  </policy>\n"
                     "</busconfig>\n");
        config.close();
        daemon_.start("dbus-daemon", {"--config-file=" + config.fileName(), "--nofork", "--print-address=1"});
        // A loaded machine may take its time to start the daemon: it is given a minute.
        if (!daemon_.waitForStarted(60000)) return;
        QElapsedTimer waited;
        waited.start();
        while (!daemon_.canReadLine() && daemon_.state() == QProcess::Running && waited.elapsed() < 60000)
            daemon_.waitForReadyRead(1000);
        if (daemon_.canReadLine()) address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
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
