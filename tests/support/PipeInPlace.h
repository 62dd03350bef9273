#pragma once
// A named pipe put where a file belongs, and a read of it that can't hang the test: the read runs on
// a thread of its own, and when it is still waiting on the pipe after a generous while the pipe is
// opened for writing and closed again, which lets the read go on, and the test is told so.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <exception>
#include <filesystem>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <thread>

namespace qm::test {

// Puts a named pipe at `path`, in place of whatever was there.
inline bool putPipe(const std::filesystem::path& path) {
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    std::filesystem::remove_all(path, ec);
    return ::mkfifo(path.c_str(), 0600) == 0;
}

struct PipeRead {
    bool waited = false;   // the read was still waiting on the pipe: it would have hung
    std::string error;     // what the read threw, empty when it returned
};

// Runs `read` and reports how it went with the pipe at `pipe`.
inline PipeRead readBesidePipe(const std::filesystem::path& pipe, const std::function<void()>& read) {
    std::promise<std::string> done;
    auto finished = done.get_future();
    std::thread reader([&] {
        try {
            read();
            done.set_value({});
        } catch (const std::exception& e) {
            done.set_value(e.what());
        } catch (...) {
            done.set_value("(an exception that is not a std::exception)");
        }
    });
    PipeRead out;
    // Not a measure of speed: only how long a read may wait before it counts as hanging.
    if (finished.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        out.waited = true;
        // A writer that comes and goes ends every wait on the pipe (its readers then see its end).
        while (finished.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
            const int fd = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) ::close(fd);
        }
    }
    reader.join();
    out.error = finished.get();
    return out;
}

}  // namespace qm::test
