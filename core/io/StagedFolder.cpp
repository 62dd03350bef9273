/*
 * Gives a job a private folder to fill and moves it to the target name in one rename. The
 * constructor settles the real target, clears leftovers of dead writers beside it and makes a
 * staging sibling; place() hands both paths to placeFolder, and the destructor deletes whatever
 * was not placed. The process id in a staging name is what later lets another process tell whether
 * its writer still runs.
 */
#include "core/io/StagedFolder.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <system_error>

#include "core/io/Files.h"

namespace qm::core {

namespace fs = std::filesystem;

namespace {

// Tells apart the stagings of one process, which share a pid; atomic because writers may run on
// several threads.
std::atomic<uint64_t> gStagingCounter{0};
constexpr std::string_view kStagingInfix = ".staging-";

// "runs/out/" and "runs/out/." both become "runs/out"; otherwise the last component would be empty
// or "." and the staging folder would land inside the target.
fs::path withoutTrailingSlash(fs::path p) {
    while (p.has_relative_path() && (p.filename().empty() || p.filename() == ".")) p = p.parent_path();
    return p;
}

}  // namespace

fs::path stagingPathFor(const fs::path& targetIn) {
    const fs::path target = withoutTrailingSlash(targetIn);
    // "runs/out" gives "runs/.out.staging-4242-0" for pid 4242. It sits beside the target because
    // a rename can't cross file systems.
    return target.parent_path() / ("." + target.filename().string() + std::string(kStagingInfix) +
                                   std::to_string(::getpid()) + "-" + std::to_string(gStagingCounter.fetch_add(1)));
}

void removeStaleStagings(const fs::path& parent) {
    std::error_code ec;
    for (fs::directory_iterator it(parent.empty() ? fs::path(".") : parent, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // The last infix counts, as the target's own name may contain one too.
        const auto at = name.rfind(kStagingInfix);
        if (name.empty() || name[0] != '.' || at == std::string::npos || at == 0) continue;
        const std::string rest = name.substr(at + kStagingInfix.size());  // "<pid>-<n>"
        const auto dash = rest.find('-');
        if (dash == std::string::npos || dash == 0 || dash + 1 == rest.size() ||
            rest.find_first_not_of("0123456789-") != std::string::npos || rest.find('-', dash + 1) != std::string::npos)
            continue;
        const long pid = std::strtol(rest.substr(0, dash).c_str(), nullptr, 10);
        // kill() reads zero and negative ids as process groups, and this process's own stagings
        // may still be in use.
        if (pid <= 0 || pid == ::getpid()) continue;
        // Signal 0 delivers nothing and only tests for the process; EPERM means it exists under
        // another user.
        if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;  // alive, or not ours to judge
        std::error_code rm;
        if (it->is_directory(rm) && !it->is_symlink(rm)) fs::remove_all(it->path(), rm);
    }
}

bool isEmptyFolder(const fs::path& path) {
    // lstat doesn't follow links, so a link to an empty folder is refused.
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    std::error_code ec;
    const bool empty = fs::is_empty(path, ec);
    return !ec && empty;
}

StagedFolder::StagedFolder(fs::path target) : target_(withoutTrailingSlash(std::move(target))) {
    // A link to a folder stands for that folder: the files go where it points.
    std::error_code ec;
    if (fs::is_symlink(target_, ec) && fs::is_directory(target_, ec)) {
        const fs::path resolved = fs::canonical(target_, ec);
        if (!ec) target_ = resolved;
    }
    const fs::path parent = target_.parent_path();
    if (!parent.empty()) fs::create_directories(parent);
    removeStaleStagings(parent);
    staging_ = stagingPathFor(target_);
    fs::create_directory(staging_);
}

StagedFolder::~StagedFolder() {
    if (placed_) return;
    std::error_code ignored;
    fs::remove_all(staging_, ignored);
}

bool placeFolder(const fs::path& from, const fs::path& to) {
    int err = renameNoReplace(from, to);
    if (err == EINVAL || err == ENOSYS) {
        // No such rename here: claim the name with a folder first; the rename below then replaces
        // only a folder that is still empty.
        if (::mkdir(to.c_str(), 0755) != 0 && errno != EEXIST)
            throw std::system_error(errno, std::generic_category(), "Can’t make the folder " + to.string());
        // Joins the path for a taken name, where the plain rename does the move.
        err = EEXIST;
    }
    if (err == EEXIST || err == ENOTEMPTY) {
        // An empty folder (made for the job) gives way; the rename fails once it holds anything,
        // so two writers can't both pass here.
        if (!isEmptyFolder(to)) return false;
        err = ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
        // The name was filled or replaced after the check above: the race is lost, which is no
        // error.
        if (err == EEXIST || err == ENOTEMPTY || err == ENOTDIR || err == EISDIR) return false;
    }
    if (err) throw std::system_error(err, std::generic_category(), "Can’t move " + from.string() + " to " + to.string());
    return true;
}

bool StagedFolder::place() {
    if (!placeFolder(staging_, target_)) return false;
    placed_ = true;
    return true;
}

// Leaves placed_ set, so the destructor has nothing more to do.
void StagedFolder::discardPlaced() {
    if (!placed_) return;
    std::error_code ignored;
    fs::remove_all(target_, ignored);
}

}  // namespace qm::core
