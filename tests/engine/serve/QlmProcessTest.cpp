// The real `qlm` executable: its command line, and how `qlm serve` ends.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

struct Outcome {
    std::string out;
    std::string err;
    int status = -1;     // exit status
    int signal = 0;      // terminating signal
};

// Runs qlm with `args`, feeding `input` then closing standard input after `holdMs`; with a
// negative `holdMs` standard input stays open until qlm has closed its output.
Outcome runQlm(std::vector<std::string> args, const std::string& input, int holdMs = 0,
               const std::string& exe = QM_QLM_PATH) {
    int in[2], out[2], err[2];
    if (pipe2(in, O_CLOEXEC) || pipe2(out, O_CLOEXEC) || pipe2(err, O_CLOEXEC)) std::abort();
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, in[0], 0);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_adddup2(&fa, err[1], 2);
    std::vector<std::string> all{exe};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid;
    if (posix_spawn(&pid, exe.c_str(), &fa, nullptr, argv.data(), environ) != 0) std::abort();
    posix_spawn_file_actions_destroy(&fa);
    close(in[0]);
    close(out[1]);
    close(err[1]);
    if (!input.empty()) (void)!write(in[1], input.data(), input.size());
    if (holdMs > 0) usleep(holdMs * 1000);
    if (holdMs >= 0) close(in[1]);
    Outcome o;
    std::array<pollfd, 2> fds{pollfd{out[0], POLLIN, 0}, pollfd{err[0], POLLIN, 0}};
    int open = 2;
    while (open > 0) {
        if (poll(fds.data(), 2, 20000) <= 0) break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
            char buf[4096];
            ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n <= 0) {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            } else {
                (i == 0 ? o.out : o.err).append(buf, static_cast<size_t>(n));
            }
        }
    }
    if (holdMs < 0) close(in[1]);
    int st = 0;
    waitpid(pid, &st, 0);
    if (WIFEXITED(st)) o.status = WEXITSTATUS(st);
    if (WIFSIGNALED(st)) o.signal = WTERMSIG(st);
    return o;
}

// The engine built for the tests, which has "debug.crash"; it sits beside `qlm`.
std::string crashableQlm() { return (std::filesystem::path(QM_QLM_PATH).parent_path() / "qlm_crashable").string(); }

}  // namespace

TEST(Qlm, VersionAndHelpForTerminalUsers) {
    Outcome v = runQlm({"--version"}, "");
    EXPECT_EQ(v.status, 0);
    EXPECT_EQ(v.out.rfind("qlm 0.1.0", 0), 0u) << v.out;
    Outcome h = runQlm({"--help"}, "");
    EXPECT_EQ(h.status, 0);
    EXPECT_NE(h.out.find("serve"), std::string::npos);
    Outcome bad = runQlm({"frobnicate"}, "");
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.err.find("unknown command “frobnicate”"), std::string::npos);
}

TEST(Qlm, ServeExitsPromptlyWhenInputEndsDuringAJob) {
    // A sleep of a minute is running when standard input closes: it is cancelled and qlm exits 0.
    Outcome o = runQlm({"serve"}, R"({"v":1,"id":"1","method":"debug.sleep","params":{"ms":60000}})" "\n", 1000);
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out.rfind(R"({"event":"hello")", 0), 0u) << o.out;
    EXPECT_EQ(o.out.find('\r'), std::string::npos);
    EXPECT_NE(o.out.find(R"("code":"CANCELLED")"), std::string::npos) << o.out;
}

TEST(Qlm, FatalErrorsSayWhereTheEnginePanicked) {
    struct Case {
        const char* how;
        int signal;
        const char* place;
    } cases[] = {
        {"exception", SIGABRT, "panicked at request 1 “debug.crash”: uncaught exception"},
        {"segv", SIGSEGV, "panicked at request 1 “debug.crash”: signal 11 (SIGSEGV)"},
        {"abort", SIGABRT, "panicked at request 1 “debug.crash”: signal 6 (SIGABRT)"},
        {"panic", SIGABRT, "ProtocolMethods.cpp:"},
    };
    for (const auto& c : cases) {
        std::string line = std::string(R"({"v":1,"id":"1","method":"debug.crash","params":{"how":")") + c.how + "\"}}\n";
        // Input stays open: the engine dies of the request itself, however slowly it gets to it.
        Outcome o = runQlm({"serve"}, line, -1, crashableQlm());
        EXPECT_EQ(o.signal, c.signal) << c.how;
        EXPECT_NE(o.err.find(c.place), std::string::npos) << c.how << ": " << o.err;
        EXPECT_NE(o.err.find("qlm: panicked at "), std::string::npos) << c.how;
    }
}

TEST(Qlm, TheShippedEngineHasNoCrashMethod) {
    const std::string line = R"({"v":1,"id":"1","method":"debug.crash","params":{"how":"segv"}})" "\n";
    Outcome o = runQlm({"serve"}, line, 500);
    EXPECT_EQ(o.signal, 0);
    EXPECT_EQ(o.status, 0);
    EXPECT_NE(o.out.find(R"("code":"UNKNOWN_METHOD")"), std::string::npos) << o.out;
}

TEST(Qlm, TerminalCommandsSayWhereTheyPanicked) {
    // `qlm run` waits on a script that is a pipe nobody writes; a fatal signal then ends it, and it
    // says so on standard error as `qlm serve` does.
    char dir[] = "/tmp/qlm-panic-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string fifo = std::string(dir) + "/script.qlm";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    pid_t pid = 0;
    int err[2];
    ASSERT_EQ(pipe2(err, O_CLOEXEC), 0);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, err[1], 2);
    std::string exe = QM_QLM_PATH, run = "run", storeFlag = "--store", store = dir;
    char* argv[] = {exe.data(), run.data(), storeFlag.data(), store.data(), const_cast<char*>(fifo.c_str()), nullptr};
    ASSERT_EQ(posix_spawn(&pid, QM_QLM_PATH, &fa, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&fa);
    close(err[1]);
    // Wait until it blocks opening the pipe: its handlers are installed long before.
    for (int i = 0; i < 200; ++i) {
        std::ifstream wchan("/proc/" + std::to_string(pid) + "/wchan");
        std::string w;
        wchan >> w;
        if (w.find("fifo") != std::string::npos || w.find("pipe") != std::string::npos) break;
        usleep(20000);
    }
    kill(pid, SIGSEGV);
    std::string text;
    char buf[4096];
    for (ssize_t n; (n = read(err[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
    close(err[0]);
    int st = 0;
    waitpid(pid, &st, 0);
    unlink(fifo.c_str());
    rmdir(dir);
    EXPECT_TRUE(WIFSIGNALED(st) && WTERMSIG(st) == SIGSEGV);
    EXPECT_NE(text.find("qlm: panicked at “qlm run”: signal 11 (SIGSEGV)"), std::string::npos) << text;
}
