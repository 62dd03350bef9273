// Two processes marking the runs of one project at once: each change is read, merged and written
// while the project folder's lock is held, so every mark of both is kept. The writers are this
// test program started again on one of its disabled tests.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <thread>

#include "kit/History/RunLibrary.h"
#include "kit/History/RunsViewState.h"
#include "kit/Model/ProjectError.h"
#include "support/ScratchDir.h"
#include "support/SpinUntil.h"

namespace {

namespace fs = std::filesystem;
using qm::kit::ProjectError;
using qm::kit::RunLibrary;
using qm::kit::RunsViewState;

constexpr int marksEach = 60;

std::string writerRun(const std::string& prefix, int i) { return prefix + "-" + std::to_string(i); }

// Started as a writer: flags and tags its own runs of the project one change at a time.
TEST(RunLibraryWriter, DISABLED_MarksItsRuns) {
    const char* folder = std::getenv("QM_LIBRARY_FOLDER");
    const char* prefix = std::getenv("QM_LIBRARY_PREFIX");
    ASSERT_TRUE(folder && prefix);
    RunsViewState view{fs::path(folder)};
    view.reload();
    for (int i = 0; i < marksEach; ++i) {
        view.toggleFlag({writerRun(prefix, i)});
        view.toggleTag(prefix, {writerRun(prefix, i)});
        ASSERT_FALSE(view.problem()) << *view.problem();
    }
}

// Started as a holder: takes the lock, says so, and keeps it until it is killed.
TEST(RunLibraryWriter, DISABLED_HoldsTheLock) {
    const char* folder = std::getenv("QM_LIBRARY_FOLDER");
    ASSERT_TRUE(folder);
    RunLibrary::WriteLock lock{fs::path(folder)};
    std::cout << "locked" << std::endl;
    for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
}

std::unique_ptr<QProcess> startThisProgram(const std::string& test, const fs::path& folder, const std::string& prefix = {}) {
    auto p = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QM_LIBRARY_FOLDER", QString::fromStdString(folder.string()));
    env.insert("QM_LIBRARY_PREFIX", QString::fromStdString(prefix));
    p->setProcessEnvironment(env);
    p->setProcessChannelMode(QProcess::MergedChannels);
    p->start(QCoreApplication::applicationFilePath(),
             {"--gtest_also_run_disabled_tests", QString::fromStdString("--gtest_filter=RunLibraryWriter.DISABLED_" + test)});
    return p;
}

TEST(RunLibraryLock, TwoProcessesMarkingAtOnceKeepEveryMark) {
    qm::test::ScratchDir project("library-lock");
    auto a = startThisProgram("MarksItsRuns", project.path(), "a");
    auto b = startThisProgram("MarksItsRuns", project.path(), "b");
    for (auto* p : {a.get(), b.get()}) {
        ASSERT_TRUE(p->waitForStarted(60000));
        ASSERT_TRUE(p->waitForFinished(300000));
        EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p->exitCode(), 0) << p->readAll().toStdString();
    }
    const RunLibrary kept = RunLibrary::load(project.path());
    EXPECT_EQ(kept.runs.size(), size_t(2 * marksEach));
    for (const std::string prefix : {"a", "b"})
        for (int i = 0; i < marksEach; ++i) {
            const auto marks = kept.marks(writerRun(prefix, i));
            EXPECT_TRUE(marks.flagged) << writerRun(prefix, i);
            EXPECT_EQ(marks.tags, std::vector<std::string>{prefix}) << writerRun(prefix, i);
        }
    EXPECT_FALSE(fs::exists(project / RunLibrary::lockName)) << "the lock stayed behind";
}

TEST(RunLibraryLock, AHeldLockIsWaitedForAndALockLeftByAnEndedProcessIsTakenOver) {
    qm::test::ScratchDir project("library-lock");
    auto holder = startThisProgram("HoldsTheLock", project.path());
    ASSERT_TRUE(holder->waitForStarted(60000));
    ASSERT_TRUE(qm::test::spinUntil(
        [&] {
            holder->waitForReadyRead(100);
            return holder->peek(1 << 16).contains("locked");
        },
        120000))
        << holder->readAll().toStdString();

    // Held by a live process: a writer gives up after its wait and says why; nothing is written.
    try {
        RunLibrary::WriteLock lock(project.path(), std::chrono::milliseconds(300));
        ADD_FAILURE() << "the lock was taken while another process held it";
    } catch (const ProjectError& e) {
        EXPECT_EQ(e.message().rfind("library.json can\u2019t be saved: another window (process " +
                                        std::to_string(holder->processId()),
                                    0),
                  0u)
            << e.message();
    }
    RunsViewState view{project.path()};
    view.reload();
    // The holder ends without letting go: its lock is taken over at once.
    holder->kill();
    ASSERT_TRUE(holder->waitForFinished(60000));
    ASSERT_TRUE(fs::exists(project / RunLibrary::lockName));
    view.toggleFlag({"r"});
    EXPECT_FALSE(view.problem()) << *view.problem();
    EXPECT_TRUE(RunLibrary::load(project.path()).marks("r").flagged);
}

}  // namespace
