#include "kit/History/RunTrash.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "core/io/Files.h"
#include "kit/Model/ProjectError.h"

namespace qm::kit {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void takenName(const std::string& name) {
    throw ProjectError("Something else is now called \u201c" + name + "\u201d, so it can\u2019t be put back.");
}

}  // namespace

fs::path RunTrash::infoFile(const fs::path& trashed) {
    return trashed.parent_path().parent_path() / "info" / (trashed.filename().string() + ".trashinfo");
}

void RunTrash::putBack(const fs::path& trashed, const fs::path& home) {
    const std::string name = home.filename().string();
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(trashed, ec)))
        throw ProjectError("\u201c" + name + "\u201d is no longer in the Trash, so it can\u2019t be put back.");
    if (fs::exists(fs::symlink_status(home, ec))) takenName(name);
    if (int err = core::moveNoReplace(trashed, home)) {
        if (err == EEXIST || err == ENOTEMPTY) takenName(name);
        throw std::system_error(err, std::generic_category());
    }
    if (trashed.parent_path().filename() == "files") fs::remove(infoFile(trashed), ec);
}

}  // namespace qm::kit
