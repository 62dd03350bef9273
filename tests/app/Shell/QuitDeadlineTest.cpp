// The process ends after quitting even when a thread of the shared pool never comes back: the
// test runs itself again as a child whose pool thread waits for ever on a pipe nobody writes, and
// whose teardown then waits for that thread, as the application's does.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThreadPool>
#include <cstdlib>

#include "app/App/QuitDeadline.h"

namespace {

constexpr const char* kChildVariable = "QM_QUIT_DEADLINE_CHILD";

TEST(QuitDeadline, EndsAProcessWhoseTeardownWaitsOnAThreadForEver) {
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromUtf8(kChildVariable), QStringLiteral("1"));
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=QuitDeadlineChild.TeardownWaitsOnAStuckThread")});
    ASSERT_TRUE(child.waitForStarted(20000));
    // Bounded: a child that never ends fails the test instead of holding it.
    const bool ended = child.waitForFinished(120000);
    if (!ended) {
        child.kill();
        child.waitForFinished(10000);
    }
    ASSERT_TRUE(ended) << "the child was still there";
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 7);
}

// The child's part; only run as the child of the test above.
TEST(QuitDeadlineChild, TeardownWaitsOnAStuckThread) {
    if (!std::getenv(kChildVariable)) GTEST_SKIP() << "runs only as the child of QuitDeadline";
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    const int readEnd = ends[0];
    QThreadPool::globalInstance()->start([readEnd] {
        char byte = 0;
        (void)::read(readEnd, &byte, 1);  // the write end stays open and silent: never returns
    });
    qm::app::QuitDeadline::start(7, std::chrono::milliseconds(500));
    QThreadPool::globalInstance()->waitForDone();
    ADD_FAILURE() << "the stuck thread came back";
}

}  // namespace
