// A crash of the application is recorded in its home's "Logs/app.log" and found by the crash
// offer at the next start: a child process installs the handlers and crashes on purpose.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "app/Support/CrashLog.h"
#include "kit/App/CrashOffer.h"
#include "kit/Support/CrashReports.h"
#include "support/ScratchDir.h"

namespace fs = std::filesystem;

namespace {

std::string crashLogText(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs `crash` in a child with the handlers installed; the child's end signal.
int crashChild(const fs::path& home, void (*crash)()) {
    const pid_t child = ::fork();
    if (child == 0) {
        if (!qm::app::CrashLog::install(home)) ::_exit(3);
        crash();
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFSIGNALED(status) ? WTERMSIG(status) : -1;
}

}  // namespace

TEST(CrashLog, AFatalSignalIsRecordedAndOffered) {
    qm::test::ScratchDir home("crash-log");
    const auto since = std::chrono::system_clock::now() - std::chrono::seconds(5);
    EXPECT_EQ(crashChild(home.path(), [] { ::raise(SIGSEGV); }), SIGSEGV);
    const std::string log = crashLogText(home / "Logs" / "app.log");
    EXPECT_NE(log.find("panicked at SIGSEGV (signal 11) in Quillmar"), std::string::npos) << log;

    auto offer = qm::kit::CrashOffer::latest(home / "Logs", since);
    ASSERT_TRUE(offer);
    ASSERT_EQ(offer->files.size(), 1u);
    EXPECT_EQ(offer->files.front().filename(), "app.log");
    EXPECT_TRUE(qm::kit::CrashReports::appCrashed(*offer));
}

TEST(CrashLog, AnUncaughtExceptionIsRecordedOnce) {
    qm::test::ScratchDir home("crash-log");
    EXPECT_EQ(crashChild(home.path(), [] { std::thread([] { throw std::runtime_error("the ledger went negative"); }).join(); }),
              SIGABRT);
    const std::string log = crashLogText(home / "Logs" / "app.log");
    EXPECT_NE(log.find("panicked at std::terminate in Quillmar: the ledger went negative"), std::string::npos) << log;
    EXPECT_EQ(log.find("SIGABRT"), std::string::npos);  // not recorded a second time by abort()
}
