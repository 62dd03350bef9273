#pragma once
// Named pipes that nobody writes, put where a program expects a file, and a way to run what reads
// them without letting a read that waits hang the test: a read still waiting after a long while is
// let go by opening each pipe's other end and closing it again, and the test fails.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <vector>

namespace qm::test {

// Makes a named pipe at `path` (replacing a file there); false when it can't.
inline bool makeUnwrittenPipe(const std::filesystem::path& path) {
    std::error_code ec;
    std::filesystem::remove(path, ec);
    return ::mkfifo(path.c_str(), 0600) == 0;
}

// Opens and closes the writing end of each pipe, so that a reader waiting on one goes on.
inline void releasePipes(const std::vector<std::filesystem::path>& pipes) {
    for (const auto& p : pipes) {
        const int fd = ::open(p.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) ::close(fd);
    }
}

// Runs `work` on a thread of its own; true when it ended by itself. One still running after
// `patience` is released from `pipes` (repeatedly, until it ends) and the answer is false.
inline bool endsWithoutAWriter(const std::function<void()>& work, const std::vector<std::filesystem::path>& pipes,
                               std::chrono::seconds patience = std::chrono::seconds(30)) {
    auto done = std::async(std::launch::async, work);
    if (done.wait_for(patience) == std::future_status::ready) {
        done.get();
        return true;
    }
    while (done.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) releasePipes(pipes);
    try {
        done.get();
    } catch (...) {
    }
    return false;
}

}  // namespace qm::test
