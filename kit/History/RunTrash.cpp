/*
 * Moves an item into a Trash folder and back out again, keeping an info record in step with it. On
 * the way in, the record is written before the item moves and removed again if the move fails, so
 * a listed item has its origin noted. The way back finds that record from the trashed path alone,
 * which is why item and record must share a name. Failures mostly surface as ProjectError
 * sentences naming the item.
 */
#include "kit/History/RunTrash.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QDateTime>
#include <QString>
#include <QUrl>
#include <cerrno>
#include <fstream>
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

fs::path RunTrash::folder(const core::Environment& environment) {
    return core::baseFolderOrRoot(environment, "XDG_DATA_HOME", ".local/share") / "Trash";
}

fs::path RunTrash::moveIn(const fs::path& item, const fs::path& trash) {
    const std::string name = item.filename().string();
    const std::string refused = "\u201c" + name + "\u201d couldn\u2019t be moved to the Trash";
    std::error_code ec;
    // symlink_status looks at the link itself, so a link whose target is gone can still be moved.
    if (!fs::exists(fs::symlink_status(item, ec)))
        throw ProjectError(refused + " because it doesn\u2019t exist.");
    // A relative Trash would be resolved against whatever the current folder happens to be.
    if (!trash.is_absolute()) throw ProjectError(refused + ": the Trash \u201c" + trash.string() + "\u201d isn\u2019t an absolute path.");
    // The Trash is the user's alone, as the desktops make it.
    const bool made = !fs::exists(trash, ec);
    for (const fs::path& sub : {trash / "files", trash / "info"}) {
        fs::create_directories(sub, ec);
        if (ec) throw ProjectError(refused + ": \u201c" + sub.string() + "\u201d can\u2019t be made (" + ec.message() + ").");
    }
    if (made) fs::permissions(trash, fs::perms::owner_all, fs::perm_options::replace, ec);
    fs::path target = trash / "files" / name;
    // A number is taken if either folder uses it, since item and record must share the name. With
    // "notes.txt" present the next tries are "notes 2.txt", then "notes 3.txt".
    for (int n = 2; fs::exists(fs::symlink_status(target, ec)) || fs::exists(infoFile(target), ec); ++n)
        target = trash / "files" / (item.stem().string() + " " + std::to_string(n) + item.extension().string());
    // The path is made absolute and percent-encoded except for its slashes, so a space becomes %20
    // and a line break in a name can't split the record.
    const std::string info =
        "[Trash Info]\nPath=" + QUrl::toPercentEncoding(QString::fromStdString(fs::absolute(item).string()), "/").toStdString() +
        "\nDeletionDate=" + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddThh:mm:ss")).toStdString() + "\n";
    const fs::path record = infoFile(target);
    {
        std::ofstream out(record, std::ios::binary);
        out << info;
        if (!out) throw ProjectError(refused + ": its record in \u201c" + record.parent_path().string() + "\u201d can\u2019t be written.");
    }
    fs::rename(item, target, ec);
    if (ec == std::errc::cross_device_link) {
        // Another file system: the item is copied whole before the original goes, so a failed copy
        // leaves only the original.
        ec.clear();
        fs::copy(item, target, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
        if (ec) {
            std::error_code ignored;
            // A separate error code keeps the copy's own error in `ec` for the message below.
            fs::remove_all(target, ignored);
        } else {
            fs::remove_all(item, ec);
            // Thrown from here, the record stays, because the Trash does hold a copy it describes.
            if (ec) throw ProjectError(refused + " whole: a copy is in the Trash, but \u201c" + item.string() +
                                       "\u201d can\u2019t be removed (" + ec.message() + ").");
        }
    }
    // Reached with the error of the rename or of the copy; the record goes, as it would name an
    // item that isn't there.
    if (ec) {
        std::error_code ignored;
        fs::remove(record, ignored);
        throw ProjectError(refused + ": " + ec.message() + ".");
    }
    return target;
}

fs::path RunTrash::infoFile(const fs::path& trashed) {
    return trashed.parent_path().parent_path() / "info" / (trashed.filename().string() + ".trashinfo");
}

void RunTrash::putBack(const fs::path& trashed, const fs::path& home) {
    const std::string name = home.filename().string();
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(trashed, ec)))
        throw ProjectError("\u201c" + name + "\u201d is no longer in the Trash, so it can\u2019t be put back.");
    if (fs::exists(fs::symlink_status(home, ec))) takenName(name);
    // The check above can be outrun by another program, so the move itself refuses a taken name
    // too.
    if (int err = core::moveNoReplace(trashed, home)) {
        if (err == EEXIST || err == ENOTEMPTY) takenName(name);
        throw std::system_error(err, std::generic_category());
    }
    // infoFile climbs two folders, which only fits an item directly in "files". The item is
    // already home, so a failed removal is ignored.
    if (trashed.parent_path().filename() == "files") fs::remove(infoFile(trashed), ec);
}

}  // namespace qm::kit
