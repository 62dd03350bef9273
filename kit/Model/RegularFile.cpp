#include "kit/Model/RegularFile.h"

#include <sys/stat.h>

#include "core/io/Files.h"

namespace qm::kit::RegularFile {

namespace {

class KindCategory : public std::error_category {
public:
    const char* name() const noexcept override { return "file kind"; }
    std::string message(int) const override { return "it is not a regular file"; }
};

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
    // Looked at first, so that a device is never opened at all; then opened without waiting, so
    // that a pipe put there meanwhile doesn't hold the reader, and read only if what was opened is
    // a regular file.
    check(path);
    try {
        return core::readRegularFile(path);
    } catch (const core::NotRegularFile&) {
        throw Refused(path);
    }
}

}  // namespace qm::kit::RegularFile
