/*
 * Lets a later launch pass its arguments to the application already running for the same home.
 * Both sides derive the same socket path from the home folder; handOver writes one line of compact
 * JSON and waits for a one-line answer, while the listening side turns that line into the received
 * signal. A launch tries handOver first and calls listen only when that returns false, since
 * listen removes whatever socket file stands in its way.
 */
#include "app/App/SingleInstance.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalSocket>
#include <QUrl>
#include <cstdlib>

#include "core/io/Sha256.h"
#include "kit/App/ProjectKey.h"
#include "kit/Model/LockboxLog.h"

namespace qm::app {

QString SingleInstance::socketPath(const std::filesystem::path& home, const QString& runtimeFolder) {
    // Eight digits keep the name short, because the path of a local socket has a small length
    // limit.
    std::string digits = core::sha256Hex(kit::projectKey(home)).substr(0, 8);
    QString name = QStringLiteral("quillmar-") + QString::fromStdString(digits);
    QString folder = runtimeFolder;
    if (folder.isEmpty() || !QDir(folder).exists()) {
        folder = QString::fromStdString((home / ".run").string());
        QDir().mkpath(folder);
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    return QDir(folder).filePath(name);
}

QString SingleInstance::socketPath(const std::filesystem::path& home) {
    return socketPath(home, QString::fromLocal8Bit(qgetenv("XDG_RUNTIME_DIR")));
}

SingleInstance::SingleInstance(QString socketPath, QObject* parent) : QObject(parent), path_(std::move(socketPath)) {
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = server_.nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                // A line can arrive in pieces: until its newline is there nothing is read, and the
                // next readyRead looks again.
                if (!socket->canReadLine()) return;
                if (!server_.isListening()) {
                    // Connected before this application began to quit: the launch starts itself.
                    socket->write("quitting\n");
                    socket->flush();
                    return;
                }
                QByteArray line = socket->readLine();
                QJsonDocument doc = QJsonDocument::fromJson(line);
                QStringList arguments;
                // Text that is not a JSON array gives an empty list, which is still answered and
                // passed on.
                for (const auto& value : doc.array()) arguments << value.toString();
                socket->write("ok\n");
                socket->flush();
                emit received(arguments);
            });
        }
    });
}

bool SingleInstance::handOver(const QStringList& arguments, int timeoutMs) const {
    QLocalSocket socket;
    socket.connectToServer(path_);
    if (!socket.waitForConnected(timeoutMs)) return false;
    QJsonArray array;
    for (const auto& argument : arguments) array.append(argument);
    socket.write(QJsonDocument(array).toJson(QJsonDocument::Compact) + "\n");
    if (!socket.waitForBytesWritten(timeoutMs)) return false;
    // The answer tells the running application took the arguments.
    return socket.waitForReadyRead(timeoutMs) && socket.readLine().startsWith("ok");
}

bool SingleInstance::listen() {
    if (server_.listen(path_)) return true;
    // A socket file left by a process that ended without closing it makes the first attempt fail,
    // so it is removed and the attempt made once more.
    QLocalServer::removeServer(path_);
    return server_.listen(path_);
}

void SingleInstance::close() { server_.close(); }

QStringList SingleInstance::absoluteArguments(const QStringList& arguments, const QString& currentFolder) {
    QStringList out;
    for (const auto& argument : arguments) {
        QUrl url(argument);
        // A scheme of one letter is treated as a path. From the folder "/tmp/a", "b/../c.csv"
        // becomes "/tmp/a/c.csv", while "file:/c.csv" passes unchanged.
        if (url.isValid() && url.scheme().size() > 1 && argument.contains(u':') && !argument.startsWith(u'/')) {
            out << argument;
            continue;
        }
        out << QDir::cleanPath(QDir(currentFolder).absoluteFilePath(argument));
    }
    return out;
}

}  // namespace qm::app
