/*
 * Marks job folders with the process that writes them and clears away those whose process is gone.
 * claim() writes process id, start time and boot id into a mark file, and release() deletes it.
 * sweep() passes each mark it finds to ownerAlive(), which compares those three values with the
 * running system, and removes folder and mark when the owner is dead. The state lives only in the
 * files, so separate processes can work with it.
 */
#include "kit/Model/JobFolderOwner.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <optional>
#include <sstream>
#include <system_error>
#include <vector>

#include "kit/Model/RegularFile.h"

namespace qm::kit::JobFolderOwner {

namespace fs = std::filesystem;

namespace {

constexpr const char* suffix = ".owner";

// Empty when the file can't be read; claim() then leaves the boot line out and ownerAlive() skips
// the comparison.
std::string bootId() {
    std::ifstream in("/proc/sys/kernel/random/boot_id");
    std::string id;
    std::getline(in, id);
    return id;
}

// The process's start time in clock ticks since boot (field 22 of /proc/<pid>/stat); none when
// there is no such process.
std::optional<unsigned long long> startTime(long pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    if (!in) return std::nullopt;
    std::string line;
    std::getline(in, line);
    // The command name in parentheses may hold spaces: the fields that follow start after the last ')'.
    const auto close = line.rfind(')');
    if (close == std::string::npos) return std::nullopt;
    std::istringstream fields(line.substr(close + 1));
    std::string field;
    // Fields 3 … 21 come before the start time.
    for (int i = 3; i <= 21; ++i)
        if (!(fields >> field)) return std::nullopt;
    unsigned long long ticks = 0;
    if (!(fields >> ticks)) return std::nullopt;
    return ticks;
}

// `started` 0 means the start time was unknown when the mark was written, and an empty `boot`
// means the same for the boot.
struct Mark {
    long pid = 0;
    unsigned long long started = 0;
    std::string boot;
};

// The keys may come in any order and an unknown one ends the reading. Process id and start time
// are required, the boot id is not.
std::optional<Mark> readMark(const fs::path& mark) {
    try {
        RegularFile::check(mark);
    } catch (const RegularFile::Refused&) {
        return std::nullopt;
    }
    std::ifstream in(mark);
    if (!in) return std::nullopt;
    Mark m;
    std::string key;
    bool pid = false, started = false;
    while (in >> key) {
        if (key == "pid") pid = static_cast<bool>(in >> m.pid);
        else if (key == "started") started = static_cast<bool>(in >> m.started);
        else if (key == "boot") in >> m.boot;
        else break;
    }
    // Zero and negative ids must not get through: kill() takes them as process groups, not as one
    // process.
    if (!pid || !started || m.pid <= 0) return std::nullopt;
    return m;
}

}  // namespace

fs::path markOf(const fs::path& folder) {
    fs::path f = folder;
    // With a trailing separator the last component is empty: "runs/a/" is first cut to "runs/a",
    // giving "runs/.a.owner".
    if (!f.has_filename()) f = f.parent_path();
    return f.parent_path() / ('.' + f.filename().string() + suffix);
}

bool claim(const fs::path& folder) {
    const fs::path mark = markOf(folder);
    // O_EXCL makes the test and the creation one step, so of two processes claiming the same
    // folder only one succeeds.
    const int fd = ::open(mark.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const long pid = static_cast<long>(::getpid());
    std::string text = "pid " + std::to_string(pid) + "\nstarted " + std::to_string(startTime(pid).value_or(0)) + "\n";
    if (const std::string boot = bootId(); !boot.empty()) text += "boot " + boot + "\n";
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    // A partly written mark is taken away again, or it would block later claims of this name.
    if (!written) {
        ::unlink(mark.c_str());
        return false;
    }
    return true;
}

void release(const fs::path& folder) {
    std::error_code ec;
    fs::remove(markOf(folder), ec);
}

bool ownerAlive(const fs::path& mark) {
    const auto m = readMark(mark);
    if (!m) {
        // A mark being written this moment reads as empty: only an old unreadable one is dead.
        std::error_code ec;
        const auto changed = fs::last_write_time(mark, ec);
        // In doubt the owner counts as alive, because a wrong "dead" would let sweep() delete a
        // folder in use.
        if (ec) return true;
        return fs::file_time_type::clock::now() - changed < std::chrono::minutes(1);
    }
    const std::string boot = bootId();
    if (!m->boot.empty() && !boot.empty() && m->boot != boot) return false;  // written before this boot
    // Signal 0 sends nothing and only tests for the process. Other errors, such as EPERM, mean
    // that it exists.
    if (::kill(static_cast<pid_t>(m->pid), 0) != 0 && errno == ESRCH) return false;
    const auto started = startTime(m->pid);
    if (!started) return ::access("/proc/self/stat", R_OK) != 0;  // no /proc: trust the pid alone
    // The same id taken by a later process is not the owner.
    return m->started == 0 || *started == m->started;
}

int sweep(const fs::path& parent, const std::string& finished, const std::string& prefix) {
    int removed = 0;
    std::error_code ec;
    fs::directory_iterator it(parent, ec);
    if (ec) return 0;
    // The marks are gathered first, so that nothing is removed while the directory is still being
    // read.
    std::vector<fs::path> marks;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        const std::string name = it->path().filename().string();
        // The length test demands at least one character between the dot and the suffix, so the
        // folder name cut out below is never empty.
        if (name.size() > 1 + std::char_traits<char>::length(suffix) && name.front() == '.' && name.ends_with(suffix) &&
            name.compare(1, prefix.size(), prefix) == 0)
            marks.push_back(it->path());
    }
    for (const auto& mark : marks) {
        std::error_code fileError;
        if (!fs::is_regular_file(fs::symlink_status(mark, fileError))) continue;
        if (ownerAlive(mark)) continue;
        std::string name = mark.filename().string();
        // ".run1.owner" has 11 characters; dropping the dot and the 6 of the suffix leaves "run1".
        name = name.substr(1, name.size() - 1 - std::char_traits<char>::length(suffix));
        const fs::path folder = parent / name;
        // Does not follow links: a link in the folder's place is no directory here, so it stays
        // and only the mark goes.
        const auto status = fs::symlink_status(folder, fileError);
        if (fs::is_directory(status) &&
            (finished.empty() || !fs::exists(fs::symlink_status(folder / finished, fileError)))) {
            std::error_code removeError;
            fs::remove_all(folder, removeError);
            // The folder goes before its mark; the other way round, a failed removal would leave
            // remains that no later sweep could find.
            if (removeError) continue;  // the mark stays, for another try
            ++removed;
        }
        fs::remove(mark, fileError);
    }
    return removed;
}

}  // namespace qm::kit::JobFolderOwner
