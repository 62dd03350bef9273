#pragma once
// Reports changes in one folder tree: files and folders made, removed, moved, written, changed or
// given new attributes, anywhere below the folder (folders whose names start with "." below the
// root are left out). Events are gathered for 0.25 seconds from the first of a burst and handed
// over as one batch of absolute paths, on the thread that made the watch.
#include <QObject>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class QSocketNotifier;

namespace qm::kit {

class FolderWatch : public QObject {
    Q_OBJECT
public:
    using Changed = std::function<void(const std::vector<std::string>& paths)>;
    static constexpr int latencyMs = 250;

    // A running watch of `folder`; nothing when the folder can't be watched.
    static std::unique_ptr<FolderWatch> make(const std::filesystem::path& folder, Changed changed);
    ~FolderWatch() override;

    // Stops watching and drops a batch not yet handed over; a second call does nothing.
    void stop();
    bool isRunning() const { return fd_ >= 0; }
    // How many folders are watched now.
    size_t watchedFolders() const { return folders_.size(); }

private:
    FolderWatch(int fd, std::filesystem::path root, Changed changed);
    bool watchTree(const std::string& folder, bool reportEntries);
    void forgetTree(const std::string& folder);
    void readEvents();
    void deliver();
    void note(std::string path);

    int fd_ = -1;
    std::filesystem::path root_;
    Changed changed_;
    QSocketNotifier* notifier_ = nullptr;
    QTimer batchTimer_;
    std::unordered_map<int, std::string> folders_;
    std::vector<std::string> batch_;
};

}  // namespace qm::kit
