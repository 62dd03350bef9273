#pragma once
// One application per home folder: the first launch listens on a local socket named after the
// home folder, in the user's runtime folder; a later launch hands its arguments over and ends,
// unless the running one answers that it is quitting.
#include <QLocalServer>
#include <QObject>
#include <QString>
#include <QStringList>
#include <filesystem>

namespace qm::app {

class SingleInstance : public QObject {
    Q_OBJECT
public:
    // The socket for this home: "quillmar-<8 hex digits of the SHA-256 of the home's path>" in
    // $XDG_RUNTIME_DIR, else in the home's ".run" folder (made private to the user).
    static QString socketPath(const std::filesystem::path& home, const QString& runtimeFolder);
    static QString socketPath(const std::filesystem::path& home);

    explicit SingleInstance(QString socketPath, QObject* parent = nullptr);

    // Sends the arguments to a running application; false when none listens.
    bool handOver(const QStringList& arguments, int timeoutMs = 2000) const;
    // Listens for later launches, removing a socket no application answers on.
    bool listen();
    // Stops listening: the socket goes, so a later launch finds none and starts on its own, and a
    // launch already connected is answered that this application is ending.
    void close();
    QString path() const { return path_; }

    // Paths made absolute; addresses ("file:", "quillmar:") kept as they are.
    static QStringList absoluteArguments(const QStringList& arguments, const QString& currentFolder);

signals:
    void received(const QStringList& arguments);

private:
    QString path_;
    QLocalServer server_;
};

}  // namespace qm::app
