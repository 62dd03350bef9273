// One application per home folder: later launches hand their arguments over.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtConcurrent>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "app/App/SingleInstance.h"

using namespace qm::app;

namespace {

// Both folders are handed in as text, so the test can compare names without starting an instance.
// Launches find each other only through this path: the same home must give the same name, and
// different homes different ones.
TEST(SingleInstance, TheSocketIsNamedAfterTheHomeFolder) {
    QTemporaryDir runtime;
    QString a = SingleInstance::socketPath("/x/home", runtime.path());
    EXPECT_EQ(a, runtime.path() + "/quillmar-b63c9bef");  // the SHA-256 of "/x/home" begins so
    EXPECT_NE(SingleInstance::socketPath("/x/other", runtime.path()), a);
    EXPECT_EQ(SingleInstance::socketPath("/x/home/", runtime.path()), a);

    QTemporaryDir home;
    // With no runtime folder given, the socket goes into .run inside the home folder, so this part
    // needs a home that can be written to.
    QString fallback = SingleInstance::socketPath(home.path().toStdString(), QString());
    EXPECT_TRUE(fallback.startsWith(home.path() + "/.run/"));
    // Qt keeps one hex digit per class of user, so 0x0077 picks out the group's and everyone
    // else's bits; a folder open to its owner alone leaves 0 here.
    EXPECT_EQ(QFile::permissions(home.path() + "/.run") & 0x0077, 0) << "the folder is the user's alone";
}

TEST(SingleInstance, ASecondLaunchHandsItsArgumentsOver) {
    QTemporaryDir runtime;
    QString path = SingleInstance::socketPath("/x/home", runtime.path());
    SingleInstance first(path);
    EXPECT_FALSE(first.handOver({"nobody listens"}, 200));
    ASSERT_TRUE(first.listen());
    QStringList received;
    QObject::connect(&first, &SingleInstance::received, [&](const QStringList& a) { received = a; });

    // The second launch waits on a pool thread with an instance of its own, because this thread
    // has to keep running the event loop that serves the first one.
    auto handed = QtConcurrent::run([path] {
        SingleInstance second(path);
        return second.handOver({"/p/Alpha", "quillmar://evening?project=%2Fp%2FAlpha"}, 3000);
    });
    QElapsedTimer t;
    t.start();
    while (!handed.isFinished() && t.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // Calling result() on an unfinished future would block with no events running, so the test
    // stops here first.
    ASSERT_TRUE(handed.isFinished());
    EXPECT_TRUE(handed.result());
    EXPECT_EQ(received, (QStringList{"/p/Alpha", "quillmar://evening?project=%2Fp%2FAlpha"}));
}

TEST(SingleInstance, AStaleSocketIsReplaced) {
    QTemporaryDir runtime;
    QString path = SingleInstance::socketPath("/x/home", runtime.path());
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The address was zeroed and at most its size less one is copied, so the path stays
    // terminated.
    std::strncpy(addr.sun_path, path.toLocal8Bit().constData(), sizeof addr.sun_path - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ::close(fd);  // the file stays, nobody listens
    ASSERT_TRUE(QFile::exists(path));
    SingleInstance instance(path);
    // The file exists but a connection is refused, which must count as nobody listening. listen()
    // must then clear the file away, since binding to an existing path fails.
    EXPECT_FALSE(instance.handOver({}, 200));
    EXPECT_TRUE(instance.listen());
}

TEST(SingleInstance, PathsAreMadeAbsoluteAndAddressesKept) {
    // Relative paths are resolved against the sender's working folder, as the receiver may run in
    // another: "../Beta/" from /home/me/work becomes /home/me/Beta, without its closing slash.
    EXPECT_EQ(SingleInstance::absoluteArguments({"Alpha", "../Beta/", "/abs/x", "file:///p/q", "quillmar://evening?x=1"},
                                                "/home/me/work"),
              (QStringList{"/home/me/work/Alpha", "/home/me/Beta", "/abs/x", "file:///p/q", "quillmar://evening?x=1"}));
}

}  // namespace
