#include "kit/History/RunTrash.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "kit/Model/ProjectError.h"

namespace qm::kit {

namespace fs = std::filesystem;

namespace {

// rename(2) that fails with EEXIST instead of replacing the target.
int renameNoReplace(const fs::path& from, const fs::path& to) {
    return int(::syscall(SYS_renameat2, AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE));
}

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
    if (renameNoReplace(trashed, home) != 0) {
        const int err = errno;
        if (err == EEXIST || err == ENOTEMPTY) takenName(name);
        if (err != EXDEV) throw std::system_error(err, std::generic_category());
        // Another file system: copy beside the old place under a private name, then take the
        // name without replacing, then remove the Trash's copy.
        const fs::path staging = home.parent_path() / (".putback-" + name);
        fs::remove_all(staging, ec);
        fs::copy(trashed, staging, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
        if (renameNoReplace(staging, home) != 0) {
            const int e2 = errno;
            fs::remove_all(staging, ec);
            if (e2 == EEXIST || e2 == ENOTEMPTY) takenName(name);
            throw std::system_error(e2, std::generic_category());
        }
        fs::remove_all(trashed, ec);
    }
    if (trashed.parent_path().filename() == "files") fs::remove(infoFile(trashed), ec);
}

}  // namespace qm::kit
