/*
 * Keeps one log file across the launches of a client and reads back the part that belongs to one
 * launch. open() sets the earlier session's file aside on the first launch, writes the launch line
 * and returns the descriptor with the offset just past that line. Handing that offset to tail()
 * later keeps the output of earlier launches out of the result.
 */
#include "kit/Engine/EngineLog.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/protocol/Incoming.h"
#include "kit/Engine/EngineError.h"

namespace qm::kit {

std::string EngineLog::launchLine(int64_t generation, std::chrono::system_clock::time_point when) {
    std::time_t t = std::chrono::system_clock::to_time_t(when);
    std::tm tm{};
    // The time is broken down as UTC, which the literal Z in the format promises; the stamp's 20
    // characters and terminator fit the buffer.
    gmtime_r(&t, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return "--- qlm serve, launch " + std::to_string(generation) + ", " + stamp + "\n";
}

namespace {

// Where the log of the session before is kept ("engine-app.log" → "engine-app.previous.log"), so
// the log of an engine that crashed in an earlier session can still be reported after the
// application started again.
std::filesystem::path previousLog(const std::filesystem::path& file) {
    return file.parent_path() / (file.stem().string() + ".previous" + file.extension().string());
}

}  // namespace

EngineLog::Launch EngineLog::open(int64_t generation) {
    auto fail = [&](const std::string& reason) -> EngineError {
        return EngineError::launchFailed("cannot open the engine log " + file_.string() + ": " + reason);
    };
    std::error_code ec;
    if (file_.has_parent_path()) {
        std::filesystem::create_directories(file_.parent_path(), ec);
        if (ec) throw fail(ec.message());
    }
    bool exists = std::filesystem::exists(file_, ec);
    // On an error file_size returns the largest value, which passes the `> 0` test, so `ec` has to
    // be checked after it.
    if (!started_ && exists && std::filesystem::file_size(file_, ec) > 0 && !ec) {
        // The earlier session's log is kept (replacing the one kept before it); when it can't be,
        // it is emptied as before.
        std::filesystem::rename(file_, previousLog(file_), ec);
        exists = std::filesystem::exists(file_, ec);
    }
    int flags = O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC;
    // Truncating on the first launch also covers a rename that failed, where the old text is still
    // in place.
    if (!started_ || !exists) flags |= O_TRUNC;
    int fd = ::open(file_.c_str(), flags, 0644);
    if (fd < 0) throw fail(std::strerror(errno));
    // Set only once the file is open, so after a failed first open the next call still counts as
    // the first launch.
    started_ = true;

    std::string line = launchLine(generation, std::chrono::system_clock::now());
    const char* p = line.data();
    size_t left = line.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // The reason is read before close(), which may change errno.
            std::string reason = std::strerror(errno);
            ::close(fd);
            throw fail(reason);
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    // The end of the file now lies just after the launch line, which is where this launch's own
    // output begins.
    off_t end = ::lseek(fd, 0, SEEK_END);
    if (end < 0) {
        std::string reason = std::strerror(errno);
        ::close(fd);
        throw fail(reason);
    }
    return Launch{fd, static_cast<uint64_t>(end)};
}

std::string EngineLog::tail(uint64_t offset) const {
    int fd = ::open(file_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    off_t endPos = ::lseek(fd, 0, SEEK_END);
    uint64_t end = endPos < 0 ? offset : static_cast<uint64_t>(endPos);
    // The first test keeps the unsigned subtraction from wrapping. With offset 100, an end of
    // 10000 gives a start of 5904, while an end of 3000 gives 100.
    uint64_t start = (end > 4096 && end - 4096 > offset) ? end - 4096 : offset;
    ::lseek(fd, static_cast<off_t>(start), SEEK_SET);
    std::string bytes;
    char buf[4096];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        bytes.append(buf, static_cast<size_t>(n));
        if (bytes.size() > 4096) break;  // the file grew while reading; enough
    }
    ::close(fd);
    // The cut at 4096 bytes can fall inside a multi-byte character, so the bytes are decoded
    // leniently before trimming.
    std::string text = core::utf8Lossy(bytes);
    auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
    size_t a = 0, b = text.size();
    while (a < b && isSpace(text[a])) ++a;
    while (b > a && isSpace(text[b - 1])) --b;
    return text.substr(a, b - a);
}

}  // namespace qm::kit
