// The progress line of the terminal commands: its text, how it is drawn, and that the real qlm
// draws it only on a terminal.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <random>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "engine/out/TerminalProgress.h"
#include "support/ScratchDir.h"

extern char** environ;

using qm::core::RunPhase;
using qm::core::RunProgress;
using qm::engine::out::TerminalProgress;

TEST(TerminalProgress, LineText) {
    struct Case {
        RunProgress progress;
        std::optional<double> left;
        const char* text;
    };
    const Case cases[] = {
        {{RunPhase::trials, 12, 400}, 300, "trials 12 of 400, 5 min left"},
        {{RunPhase::simulate, 0, 250}, std::nullopt, "simulate 0 of 250"},
        {{RunPhase::evaluate, 0, 0}, std::nullopt, "evaluate"},
        {{RunPhase::runs, 3, 10}, 10, "runs 3 of 10, <1 min left"},
    };
    for (const auto& c : cases) EXPECT_EQ(TerminalProgress::line(c.progress, c.left), c.text);
}

namespace {

// What a TerminalProgress writes to a stream, by the calls `use` makes.
template <class F>
std::string drawn(bool draw, F use) {
    char* buffer = nullptr;
    size_t size = 0;
    std::FILE* f = open_memstream(&buffer, &size);
    {
        TerminalProgress p(f, draw);
        use(p);
    }
    std::fclose(f);
    std::string text(buffer, size);
    std::free(buffer);
    return text;
}

}  // namespace

TEST(TerminalProgress, RedrawsOneLineInPlaceAndClearsIt) {
    const std::string text = drawn(true, [](TerminalProgress& p) {
        p.update(RunPhase::evaluate, 0, 0);
        p.update(RunPhase::trials, 1, 4);
        p.update(RunPhase::trials, 2, 4);  // within 100 ms of the last: not drawn
    });
    EXPECT_EQ(text, "\revaluate\x1b[K\rtrials 1 of 4\x1b[K\r\x1b[K");
    EXPECT_EQ(drawn(false, [](TerminalProgress& p) { p.update(RunPhase::trials, 1, 4); }), "");
    // Finishing twice, or with nothing drawn, writes nothing more.
    EXPECT_EQ(drawn(true, [](TerminalProgress& p) { p.finish(); }), "");
    EXPECT_EQ(drawn(true, [](TerminalProgress& p) {
                  p.update(RunPhase::write, 5, 10);
                  p.finish();
                  p.finish();
              }),
              "\rwrite 5 of 10\x1b[K\r\x1b[K");
}

namespace {

// Runs `qlm synth small <folder>` with standard error on a pseudo-terminal or on a pipe; gives
// what came on standard error and the exit status.
std::pair<std::string, int> synthWithStandardError(bool terminal, const std::string& folder) {
    int readEnd = -1, writeEnd = -1;
    if (terminal) {
        if (openpty(&readEnd, &writeEnd, nullptr, nullptr, nullptr) != 0) return {"openpty failed", -1};
    } else {
        int fds[2];
        if (pipe(fds) != 0) return {"pipe failed", -1};
        readEnd = fds[0];
        writeEnd = fds[1];
    }
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&fa, writeEnd, 2);
    posix_spawn_file_actions_addclose(&fa, readEnd);
    std::vector<std::string> args{QM_QLM_PATH, "synth", "small", folder};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid;
    const int spawned = posix_spawn(&pid, QM_QLM_PATH, &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    close(writeEnd);
    if (spawned != 0) {
        close(readEnd);
        return {"spawn failed", -1};
    }
    std::string out;
    char buf[4096];
    for (;;) {
        pollfd p{readEnd, POLLIN, 0};
        if (poll(&p, 1, 60000) <= 0) break;
        const ssize_t n = read(readEnd, buf, sizeof buf);
        if (n <= 0) break;  // a pseudo-terminal gives EIO once the child has closed it
        out.append(buf, static_cast<size_t>(n));
    }
    close(readEnd);
    int status = 0;
    waitpid(pid, &status, 0);
    return {out, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

}  // namespace

TEST(TerminalProgress, TheRealCommandDrawsOnlyOnATerminal) {
    const qm::test::ScratchDir scratch("progress");
    const auto dir = scratch.path();
    const auto [onTerminal, status] = synthWithStandardError(true, (dir / "a").string());
    EXPECT_EQ(status, 0) << onTerminal;
    EXPECT_NE(onTerminal.find("\rwrite "), std::string::npos) << onTerminal;
    EXPECT_NE(onTerminal.find(" of 1000"), std::string::npos) << onTerminal;
    ASSERT_GE(onTerminal.size(), 4u);
    EXPECT_EQ(onTerminal.substr(onTerminal.size() - 4), "\r\x1b[K");  // cleared at the end

    const auto [onPipe, pipeStatus] = synthWithStandardError(false, (dir / "b").string());
    EXPECT_EQ(pipeStatus, 0) << onPipe;
    EXPECT_EQ(onPipe, "");
}
