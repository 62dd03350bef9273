#pragma once
// A folder nothing can be created in, renamed in or removed from, for as long as the guard lives:
// the file system's immutable flag, which holds for the superuser too (a mode of 0555 doesn't).
// Writing a file atomically into it fails as on a read-only disk.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <filesystem>

namespace qmtest {

class ImmutableFolder {
public:
    explicit ImmutableFolder(std::filesystem::path folder) : folder_(std::move(folder)) { on_ = set(true); }
    ~ImmutableFolder() { release(); }
    ImmutableFolder(const ImmutableFolder&) = delete;
    ImmutableFolder& operator=(const ImmutableFolder&) = delete;

    // False when the file system or the process can't set the flag (the test is then skipped).
    bool holds() const { return on_; }
    void release() {
        if (on_) set(false);
        on_ = false;
    }

private:
    bool set(bool on) const {
        const int fd = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return false;
        int flags = 0;
        bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (done) {
            flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close(fd);
        return done;
    }

    std::filesystem::path folder_;
    bool on_ = false;
};

}  // namespace qmtest
