#include "core/io/Files.h"

#include "core/io/KeptThreads.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <system_error>

#ifndef RENAME_NOREPLACE
#define RENAME_NOREPLACE (1 << 0)
#endif

namespace qm::core {

namespace {
[[noreturn]] void fail(int err, const std::filesystem::path& path) {
    throw std::system_error(err, std::generic_category(), path.string());
}
}  // namespace

PathRefused::PathRefused(const std::filesystem::path& path, std::string sentence)
    : std::system_error(std::make_error_code(std::errc::file_exists), path.string()), sentence_(std::move(sentence)) {}

namespace {
const char* kindOfNode(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    if (S_ISFIFO(mode)) return "a pipe";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a regular file";
}
}  // namespace

std::filesystem::path outputFileTarget(const std::filesystem::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return path;  // nothing there yet (or unreadable: the write says why)
    if (S_ISREG(st.st_mode)) return path;
    if (S_ISLNK(st.st_mode)) {
        struct stat target {};
        if (::stat(path.c_str(), &target) != 0)
            throw PathRefused(path, path.string() + " is a link to a file that does not exist; remove the link or choose another name.");
        if (!S_ISREG(target.st_mode))
            throw PathRefused(path, path.string() + " is a link to " + kindOfNode(target.st_mode) +
                                        ", not to a file; choose another name.");
        std::error_code ec;
        auto resolved = std::filesystem::canonical(path, ec);
        if (ec) fail(ec.value(), path);
        return resolved;
    }
    throw PathRefused(path, path.string() + " is " + kindOfNode(st.st_mode) + ", not a file; choose another name.");
}

std::string fileSystemSentence(const std::filesystem::filesystem_error& e) {
    const std::string what = e.what();
    std::string op;
    const auto start = what.find("cannot ");
    if (start != std::string::npos) {
        const auto colon = what.find(':', start);
        op = what.substr(start + 7, colon == std::string::npos ? std::string::npos : colon - start - 7);
    }
    std::string s = op.empty() ? "A file operation failed" : "Can’t " + op;
    if (!e.path1().empty()) s += " " + e.path1().string();
    if (!e.path2().empty()) s += " to " + e.path2().string();
    return s + ": " + e.code().message() + ".";
}

namespace {

class FileKindCategory : public std::error_category {
public:
    const char* name() const noexcept override { return "file kind"; }
    std::string message(int) const override { return "not a regular file"; }
};

const std::error_category& fileKindCategory() {
    static const FileKindCategory category;
    return category;
}

// The whole content of the open file `fd` (closed here); failures name `path`.
std::string readAll(int fd, const std::filesystem::path& path) {
    std::string out;
    // Sized once for a regular file, so a large file isn't copied each time the text grows.
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) out.reserve(static_cast<size_t>(st.st_size) + 1);
    char buf[1 << 16];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            int err = errno;
            ::close(fd);
            fail(err, path);
        }
        if (n == 0) break;
        out.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return out;
}

}  // namespace

NotRegularFile::NotRegularFile(const std::filesystem::path& path)
    : std::system_error(1, fileKindCategory(), path.string()), sentence_(path.string() + " is not a regular file.") {}

int openRegularFile(const std::filesystem::path& path) {
    // Opening a pipe for reading waits for a writer unless it is asked not to; the file's kind is
    // known only once it is open, so it is opened without waiting and then looked at.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        struct stat st {};
        if (err == ENXIO && ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) throw NotRegularFile(path);  // a socket
        fail(err, path);
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int err = errno;
        ::close(fd);
        fail(err, path);
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        throw NotRegularFile(path);
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        const int err = errno;
        ::close(fd);
        fail(err, path);
    }
    return fd;
}

std::string readFile(const std::filesystem::path& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) fail(errno, path);
    return readAll(fd, path);
}

std::string readRegularFile(const std::filesystem::path& path) { return readAll(openRegularFile(path), path); }

namespace {

// Asks the system to start writing the file's bytes out now, without waiting, so that a flush
// later finds less to do.
void startWriteback(int fd) { ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE); }

// Flushes a folder's entries; best effort.
void syncFolder(const std::filesystem::path& dir) {
    int dirFd = ::open((dir.empty() ? std::filesystem::path(".") : dir).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
}

// Writes `bytes` to a fresh hidden file beside `path` and makes them durable (unless `deferred`:
// then only their write-out is started); its path. Failures throw naming `path` and leave no
// temporary file.
std::filesystem::path writeBeside(const std::filesystem::path& path, std::string_view bytes, const char* tag,
                                  bool deferred = false) {
    static std::atomic<unsigned> counter{0};
    const auto dir = path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path();
    auto tmp = dir / ("." + path.filename().string() + tag + std::to_string(::getpid()) + "-" +
                      std::to_string(counter.fetch_add(1)));
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) fail(errno, path);
    size_t written = 0;
    while (written < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            int err = errno;
            ::close(fd);
            ::unlink(tmp.c_str());
            fail(err, path);
        }
        written += static_cast<size_t>(n);
    }
    if (deferred) startWriteback(fd);
    int syncErr = !deferred && ::fsync(fd) != 0 ? errno : 0;
    int closeErr = ::close(fd) != 0 ? errno : 0;
    if (syncErr || closeErr) {
        ::unlink(tmp.c_str());
        fail(syncErr ? syncErr : closeErr, path);
    }
    return tmp;
}

}  // namespace

void PendingSyncs::add(const std::filesystem::path& file) {
    std::lock_guard lock(mutex_);
    files_.push_back(file);
}

void PendingSyncs::sync() {
    std::vector<std::filesystem::path> files;
    {
        std::lock_guard lock(mutex_);
        files.swap(files_);
    }
    if (files.empty()) return;
    // The folders' entries are flushed beside the files' bytes rather than after them: all are
    // done before this returns, and each flush waits for the file system's journal, so one wait
    // instead of two.
    std::vector<std::filesystem::path> dirs;
    for (const auto& f : files)
        if (std::find(dirs.begin(), dirs.end(), f.parent_path()) == dirs.end()) dirs.push_back(f.parent_path());
    // Each file on a thread of its own (up to a limit), so that their flushes overlap.
    std::vector<int> errors(files.size(), 0);
    std::atomic<size_t> next{0};
    const size_t items = files.size() + dirs.size();
    auto work = [&] {
        size_t i = 0;
        while ((i = next.fetch_add(1)) < items) {
            if (i >= files.size()) {
                syncFolder(dirs[i - files.size()]);
                continue;
            }
            const int fd = ::open(files[i].c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0) {
                errors[i] = errno;
                continue;
            }
            if (::fsync(fd) != 0) errors[i] = errno;
            ::close(fd);
        }
    };
    {
        std::vector<KeptTask> threads;
        const size_t helpers = std::min<size_t>(items, 16) - 1;
        for (size_t t = 0; t < helpers; ++t) threads.emplace_back(work);
        work();
    }
    for (size_t i = 0; i < files.size(); ++i)
        if (errors[i] != 0) fail(errors[i], files[i]);
}

void writeFileAtomically(const std::filesystem::path& requested, std::string_view bytes, PendingSyncs* later) {
    const std::filesystem::path path = outputFileTarget(requested);
    const auto tmp = writeBeside(path, bytes, ".tmp-", later != nullptr);
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        int err = errno;
        ::unlink(tmp.c_str());
        fail(err, path);
    }
    // Make the rename itself durable; the file is already in place, so this is best effort.
    if (later) later->add(path);
    else syncFolder(path.parent_path());
}

std::string writeHiddenFile(const std::filesystem::path& folder, std::string_view name, std::string_view bytes,
                            PendingSyncs& later) {
    const auto tmp = writeBeside(folder / name, bytes, ".tmp-", true);
    later.add(tmp);
    return tmp.filename().string();
}

void nameHiddenFile(const std::filesystem::path& folder, const std::string& hidden, std::string_view name) {
    const std::filesystem::path path = folder / name;
    if (::rename((folder / hidden).c_str(), path.c_str()) != 0) fail(errno, path);
    syncFolder(folder);
}

StagedFile::StagedFile(const std::filesystem::path& path, PendingSyncs* later)
    : path_(outputFileTarget(path)), later_(later) {
    static std::atomic<unsigned> counter{0};
    const auto dir = path_.parent_path().empty() ? std::filesystem::path(".") : path_.parent_path();
    tmp_ = dir / ("." + path_.filename().string() + ".tmp-" + std::to_string(::getpid()) + "-s" +
                  std::to_string(counter.fetch_add(1)));
    fd_ = ::open(tmp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd_ < 0) fail(errno, path_);
}

StagedFile::~StagedFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!committed_) ::unlink(tmp_.c_str());
}

void StagedFile::write(std::string_view bytes) {
    if (fd_ < 0) fail(EBADF, path_);
    size_t written = 0;
    while (written < bytes.size()) {
        ssize_t n = ::write(fd_, bytes.data() + written, bytes.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail(errno, path_);
        }
        written += static_cast<size_t>(n);
    }
}

void StagedFile::close() {
    if (fd_ < 0) return;
    if (later_) startWriteback(fd_);
    int syncErr = !later_ && ::fsync(fd_) != 0 ? errno : 0;
    int closeErr = ::close(fd_) != 0 ? errno : 0;
    fd_ = -1;
    if (syncErr || closeErr) {
        ::unlink(tmp_.c_str());
        committed_ = true;  // the temporary file is gone: nothing left for the destructor
        fail(syncErr ? syncErr : closeErr, path_);
    }
}

void StagedFile::commit() {
    if (committed_) fail(EBADF, path_);
    close();
    if (::rename(tmp_.c_str(), path_.c_str()) != 0) fail(errno, path_);  // the destructor removes tmp_
    committed_ = true;
    // Make the rename itself durable; the file is already in place, so this is best effort.
    if (later_) later_->add(path_);
    else syncFolder(path_.parent_path());
}

void writeNewFile(const std::filesystem::path& path, std::string_view bytes) {
    const auto tmp = writeBeside(path, bytes, ".new-");
    if (int err = renameNoReplace(tmp, path)) {
        ::unlink(tmp.c_str());
        fail(err, path);
    }
}

int renameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (::syscall(SYS_renameat2, AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    const int err = errno;
    if (err != EINVAL && err != ENOSYS) return err;
    // No such rename on this file system: a file is linked in place and its old name dropped.
    struct stat st;
    if (::lstat(from.c_str(), &st) != 0) return errno;
    if (!S_ISREG(st.st_mode)) return err;
    if (::link(from.c_str(), to.c_str()) != 0) return errno;
    ::unlink(from.c_str());
    return 0;
}

int moveNoReplace(const std::filesystem::path& from, const std::filesystem::path& to) {
    int err = renameNoReplace(from, to);
    if (err != EXDEV) return err;
    namespace fs = std::filesystem;
    const fs::path staged = to.parent_path() / ("." + to.filename().string() + ".moving-" + std::to_string(::getpid()));
    std::error_code ignored;
    fs::remove_all(staged, ignored);
    try {
        fs::copy(from, staged, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    } catch (...) {
        fs::remove_all(staged, ignored);
        throw;
    }
    err = renameNoReplace(staged, to);
    if (err) {
        fs::remove_all(staged, ignored);
        return err;
    }
    fs::remove_all(from, ignored);
    return 0;
}

}  // namespace qm::core
