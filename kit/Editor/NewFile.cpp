/*
 * Writes the bytes to a temporary file beside the target, flushes it to disk, then moves it to its
 * final name in a step that refuses to replace anything. A failure after the temporary file was
 * created removes it before throwing; errno is copied first, as the cleanup calls can change it.
 */
#include "kit/Editor/NewFile.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>
#include <system_error>

#ifndef RENAME_NOREPLACE
#define RENAME_NOREPLACE (1 << 0)
#endif

namespace qm::kit {

namespace {

[[noreturn]] void newFileFailed(int err, const std::filesystem::path& path) {
    throw std::system_error(err, std::generic_category(), path.string());
}

// Moves `from` to `to` unless `to` exists; falls back to a hard link where the file system has no
// such rename.
int renameNoReplace(const char* from, const char* to) {
#ifdef SYS_renameat2
    if (::syscall(SYS_renameat2, AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return 0;
    // Only EINVAL and ENOSYS, meaning the flag or the call is not supported, go on to the hard
    // link; EEXIST is a final answer.
    if (errno != EINVAL && errno != ENOSYS) return errno;
#endif
    // link also fails with EEXIST when the target exists, so the fallback still never overwrites.
    if (::link(from, to) != 0) return errno;
    ::unlink(from);
    return 0;
}

}  // namespace

void writeNewFile(const std::filesystem::path& path, std::string_view bytes) {
    static std::atomic<unsigned> counter{0};
    const auto dir = path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path();
    // Neither rename nor link crosses file systems, hence the same directory; pid and counter keep
    // concurrent writers apart.
    const auto tmp = dir / ("." + path.filename().string() + ".new-" + std::to_string(::getpid()) + "-" +
                            std::to_string(counter.fetch_add(1)));
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) newFileFailed(errno, path);
    size_t written = 0;
    while (written < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            int err = errno;
            ::close(fd);
            ::unlink(tmp.c_str());
            newFileFailed(err, path);
        }
        written += static_cast<size_t>(n);
    }
    int syncErr = ::fsync(fd) != 0 ? errno : 0;
    int closeErr = ::close(fd) != 0 ? errno : 0;
    if (syncErr || closeErr) {
        ::unlink(tmp.c_str());
        newFileFailed(syncErr ? syncErr : closeErr, path);
    }
    if (int err = renameNoReplace(tmp.c_str(), path.c_str())) {
        ::unlink(tmp.c_str());
        newFileFailed(err, path);
    }
}

}  // namespace qm::kit
