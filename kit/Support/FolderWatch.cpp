#include "kit/Support/FolderWatch.h"

#include <QSocketNotifier>
#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <iterator>
#include <string_view>
#include <system_error>
#include <vector>

namespace qm::kit {

namespace {

constexpr uint32_t folderWatchMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE |
                                     IN_MODIFY | IN_ATTRIB | IN_DELETE_SELF | IN_ONLYDIR;

// A folder's path without trailing separators, so that names join with one "/".
std::string folderText(const std::filesystem::path& folder) {
    std::string text = folder.string();
    while (text.size() > 1 && text.ends_with('/')) text.pop_back();
    return text;
}

}  // namespace

std::unique_ptr<FolderWatch> FolderWatch::make(const std::filesystem::path& folder, Changed changed) {
    int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0) return nullptr;
    std::unique_ptr<FolderWatch> watch(new FolderWatch(fd, folder, std::move(changed)));
    if (!watch->watchTree(folderText(folder), false) || watch->folders_.empty()) return nullptr;
    watch->notifier_ = new QSocketNotifier(fd, QSocketNotifier::Read, watch.get());
    QObject::connect(watch->notifier_, &QSocketNotifier::activated, watch.get(), [w = watch.get()] { w->readEvents(); });
    return watch;
}

FolderWatch::FolderWatch(int fd, std::filesystem::path root, Changed changed)
    : fd_(fd), root_(std::move(root)), changed_(std::move(changed)) {
    batchTimer_.setSingleShot(true);
    batchTimer_.setInterval(latencyMs);
    connect(&batchTimer_, &QTimer::timeout, this, &FolderWatch::deliver);
}

FolderWatch::~FolderWatch() { stop(); }

void FolderWatch::stop() {
    if (fd_ < 0) return;
    batchTimer_.stop();
    batch_.clear();
    delete notifier_;
    notifier_ = nullptr;
    ::close(fd_);
    fd_ = -1;
    folders_.clear();
}

// Watches `folder` and every folder below it that does not start with "."; with `reportEntries`,
// what is found is noted as changed (a folder that appears with files already in it). A project
// holds thousands of run folders, so the tree is read with as few system calls as it takes: one
// watch, one open and the directory's entries in large blocks per folder, their kinds taken from
// the entries themselves.
bool FolderWatch::watchTree(const std::string& folder, bool reportEntries) {
    alignas(8) char buffer[32768];
    std::vector<std::string> pending{folder};
    std::vector<std::string> below;
    bool top = true;
    while (!pending.empty()) {
        const std::string current = std::move(pending.back());
        pending.pop_back();
        const int wd = inotify_add_watch(fd_, current.c_str(), folderWatchMask);
        if (wd < 0) {
            if (top) return false;
            continue;  // an unwatchable folder below is left out
        }
        top = false;
        folders_[wd] = current;
        const int dir = ::open(current.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir < 0) continue;
        below.clear();
        for (;;) {
            const long n = ::syscall(SYS_getdents64, dir, buffer, sizeof buffer);
            if (n <= 0) break;
            for (long offset = 0; offset < n;) {
                const auto* entry = reinterpret_cast<const struct dirent64*>(buffer + offset);
                offset += entry->d_reclen;
                const std::string_view name(entry->d_name);
                if (name == "." || name == "..") continue;
                std::string path;
                path.reserve(current.size() + 1 + name.size());
                path.append(current).append(current == "/" ? "" : "/").append(name);
                unsigned char type = entry->d_type;
                if (type == DT_UNKNOWN) {
                    struct stat st {};
                    if (::fstatat(dir, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0)
                        type = S_ISDIR(st.st_mode) ? DT_DIR : DT_REG;
                }
                // Symbolic links are not followed: a link to a folder is reported, not watched.
                if (type == DT_DIR && !name.starts_with(".")) below.push_back(path);
                if (reportEntries) note(std::move(path));
            }
        }
        ::close(dir);
        // Deepest first, in the folder's order.
        pending.insert(pending.end(), std::make_move_iterator(below.rbegin()), std::make_move_iterator(below.rend()));
    }
    return true;
}

void FolderWatch::note(std::string path) {
    batch_.push_back(std::move(path));
    if (!batchTimer_.isActive()) batchTimer_.start();
}

void FolderWatch::readEvents() {
    alignas(inotify_event) char buffer[16384];
    while (fd_ >= 0) {
        ssize_t n = ::read(fd_, buffer, sizeof buffer);
        if (n <= 0) break;
        for (char* p = buffer; p < buffer + n;) {
            auto* event = reinterpret_cast<inotify_event*>(p);
            p += sizeof(inotify_event) + event->len;
            if (event->mask & IN_Q_OVERFLOW) {
                note(root_.string());
                continue;
            }
            if (event->mask & IN_IGNORED) {
                folders_.erase(event->wd);
                continue;
            }
            auto folder = folders_.find(event->wd);
            if (folder == folders_.end()) continue;
            if (event->mask & IN_DELETE_SELF) continue;  // the parent reports the removal
            if (event->len == 0) {
                note(folder->second);
                continue;
            }
            std::string path = folder->second + "/" + event->name;
            note(path);
            if ((event->mask & IN_ISDIR) && (event->mask & IN_MOVED_FROM)) forgetTree(path);
            if ((event->mask & IN_ISDIR) && (event->mask & (IN_CREATE | IN_MOVED_TO)) &&
                !std::string_view(event->name).starts_with("."))
                watchTree(path, true);
        }
    }
}

// A folder moved away: its watches and those below it no longer name where they are.
void FolderWatch::forgetTree(const std::string& folder) {
    const std::string prefix = folder + "/";
    for (auto it = folders_.begin(); it != folders_.end();) {
        if (it->second == folder || it->second.starts_with(prefix)) {
            inotify_rm_watch(fd_, it->first);
            it = folders_.erase(it);
        } else {
            ++it;
        }
    }
}

void FolderWatch::deliver() {
    if (batch_.empty()) return;
    std::vector<std::string> paths;
    paths.swap(batch_);
    if (changed_) changed_(paths);
}

}  // namespace qm::kit
