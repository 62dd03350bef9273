#include "kit/Support/FolderWatch.h"

#include <QSocketNotifier>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace qm::kit {

namespace {

constexpr uint32_t folderWatchMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE |
                                     IN_MODIFY | IN_ATTRIB | IN_DELETE_SELF | IN_ONLYDIR;

}  // namespace

std::unique_ptr<FolderWatch> FolderWatch::make(const std::filesystem::path& folder, Changed changed) {
    int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0) return nullptr;
    std::unique_ptr<FolderWatch> watch(new FolderWatch(fd, folder, std::move(changed)));
    if (!watch->watchTree(folder, false) || watch->folders_.empty()) return nullptr;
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
// what is found is noted as changed (a folder that appears with files already in it).
bool FolderWatch::watchTree(const std::filesystem::path& folder, bool reportEntries) {
    int wd = inotify_add_watch(fd_, folder.c_str(), folderWatchMask);
    if (wd < 0) return false;
    folders_[wd] = folder;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const auto& path = it->path();
        if (reportEntries) note(path.string());
        std::error_code typeError;
        if (!it->is_directory(typeError) || it->is_symlink(typeError)) continue;
        if (path.filename().string().starts_with(".")) continue;
        watchTree(path, reportEntries);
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
                note(folder->second.string());
                continue;
            }
            std::filesystem::path path = folder->second / event->name;
            note(path.string());
            if ((event->mask & IN_ISDIR) && (event->mask & IN_MOVED_FROM)) forgetTree(path);
            if ((event->mask & IN_ISDIR) && (event->mask & (IN_CREATE | IN_MOVED_TO)) &&
                !std::string_view(event->name).starts_with("."))
                watchTree(path, true);
        }
    }
}

// A folder moved away: its watches and those below it no longer name where they are.
void FolderWatch::forgetTree(const std::filesystem::path& folder) {
    const std::string prefix = folder.string() + "/";
    for (auto it = folders_.begin(); it != folders_.end();) {
        const std::string path = it->second.string();
        if (path == folder.string() || path.starts_with(prefix)) {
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
