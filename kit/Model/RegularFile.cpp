#include "kit/Model/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "core/io/Files.h"

namespace qm::kit::RegularFile {

namespace {

class KindCategory : public std::error_category {
public:
    const char* name() const noexcept override { return "file kind"; }
    std::string message(int) const override { return "it is not a regular file"; }
};

[[noreturn]] void fail(int err, const std::filesystem::path& path) {
    throw std::system_error(err, std::generic_category(), path.string());
}

}  // namespace

const std::error_category& category() {
    static const KindCategory kind;
    return kind;
}

Refused::Refused(const std::filesystem::path& path)
    : std::system_error(1, category(), path.string()), path_(path), sentence_(path.string() + " is not a regular file.") {}

void check(const std::filesystem::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) throw Refused(path);
}

std::string read(const std::filesystem::path& path) {
    // Looked at first, so that a device is never opened at all; then opened without blocking, so
    // that a pipe put there meanwhile doesn't wait for a writer, and looked at again once open.
    check(path);
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) fail(errno, path);
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int err = errno;
        ::close(fd);
        fail(err, path);
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        throw Refused(path);
    }
    // Read through the descriptor's own name: the very file looked at, whatever the path names now.
    std::string out;
    try {
        out = core::readFile("/proc/self/fd/" + std::to_string(fd));
    } catch (const std::system_error& e) {
        ::close(fd);
        throw std::system_error(e.code(), path.string());
    }
    ::close(fd);
    return out;
}

}  // namespace qm::kit::RegularFile
