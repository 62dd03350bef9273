#pragma once
// Termination signals (SIGTERM, SIGINT, SIGHUP: a logout, `kill`, Ctrl+C in a terminal) become an
// ordinary event: the handler only writes the signal's number into a socket pair, whose other end
// is watched on the main thread, so the quit runs there like any other. One instance at a time;
// while it lives it owns those three signals' handlers, and restores the default ones when it goes.
#include <QObject>

class QSocketNotifier;

namespace qm::app {

class QuitSignals : public QObject {
    Q_OBJECT
public:
    explicit QuitSignals(QObject* parent = nullptr);
    ~QuitSignals() override;

signals:
    void received(int signal);

private:
    void drain();

    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace qm::app
