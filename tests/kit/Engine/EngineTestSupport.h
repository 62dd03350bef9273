#pragma once
// Helpers for engine client tests: a home folder of their own, waiting for futures while the
// event loop runs, and reading the log.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFuture>
#include <QProcess>
#include <QTemporaryDir>
#include <functional>
#include <optional>
#include <string>

#include "kit/Engine/EngineClient.h"
#include "support/SpinUntil.h"

namespace qm::kit::testing {

// Runs the event loop until `done` or 30 s have passed; returns `done()`.
inline bool spinUntil(const std::function<bool()>& done, int ms = 30000) {
    return ::qm::test::spinUntil(done, ms);
}

template <class T>
bool waitFor(const QFuture<T>& f) {
    return spinUntil([&] { return f.isFinished(); });
}

// The EngineError a finished future holds, if any. (A future that holds an error also counts
// as cancelled, so the error is looked for first.)
template <class T>
std::optional<EngineError> engineErrorOf(QFuture<T> f) {
    if (!waitFor(f)) return std::nullopt;
    try {
        f.waitForFinished();
    } catch (const EngineError& e) {
        return e;
    } catch (...) {
    }
    return std::nullopt;
}

// Ended by cancellation, without an error.
template <class T>
bool endedCancelled(QFuture<T> f) {
    if (!waitFor(f) || !f.isCanceled()) return false;
    try {
        f.waitForFinished();
    } catch (...) {
        return false;
    }
    return true;
}

inline std::string readText(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll().toStdString();
}

// Runs the engine's command line with `args` (three minutes at the most); a command that fails
// adds what it wrote to the test's failures.
inline bool qlmSucceeds(const QStringList& args) {
    QProcess p;
    p.start(QString(QM_QLM_PATH), args);
    if (!p.waitForFinished(180000)) return false;
    if (p.exitCode() != 0) ADD_FAILURE() << p.readAllStandardError().toStdString() << p.readAllStandardOutput().toStdString();
    return p.exitCode() == 0;
}

inline int countOf(const std::string& text, const std::string& part) {
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// A temporary QUILLMAR_HOME and the application's log file in it.
class EngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(home_.isValid());
        qputenv("QUILLMAR_HOME", home_.path().toUtf8());
    }
    QString logPath() const { return home_.path() + "/Logs/engine-app.log"; }
    std::unique_ptr<EngineClient> realClient() {
        return std::make_unique<EngineClient>(QString(QM_QLM_PATH), logPath());
    }
    std::unique_ptr<EngineClient> fakeClient(const QString& mode) {
        return std::make_unique<EngineClient>(QString(QM_FIXTURES_DIR) + "/fake_engine/fake_qlm.sh", logPath(),
                                              QMap<QString, QString>{{"FAKE_QLM_MODE", mode}});
    }
    // Shuts the client down and waits for it.
    static void stop(EngineClient& client) { ASSERT_TRUE(waitFor(client.shutdown())); }

    QTemporaryDir home_;
};

}  // namespace qm::kit::testing
