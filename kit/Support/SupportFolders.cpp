/*
 * Makes private working folders under the user's cache and clears out old ones. Making one throws
 * when it fails, while clearing skips what it can't read or remove.
 */
#include "kit/Support/SupportFolders.h"

#include <sys/stat.h>

#include <QUuid>
#include <stdexcept>
#include <system_error>

#include "core/io/HomeFolder.h"

namespace qm::kit {

namespace fs = std::filesystem;

fs::path SupportFolders::root() {
    return core::baseFolderOrRoot(core::processEnvironment(), "XDG_CACHE_HOME", ".cache") / "Quillmar" / "support";
}

fs::path SupportFolders::make(const std::string& prefix, const fs::path& in) {
    std::error_code ec;
    // An error here isn't checked, since mkdir below fails and reports when the parent is missing.
    fs::create_directories(in, ec);
    ::chmod(in.c_str(), 0700);
    const fs::path folder = in / (prefix + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString());
    // mkdir sets the mode as the folder appears and refuses a name that already exists.
    if (::mkdir(folder.c_str(), 0700) != 0)
        throw std::runtime_error("Couldn\u2019t make a working folder in \u201C" + in.string() + "\u201D: " +
                                 std::error_code(errno, std::generic_category()).message());
    return folder;
}

int SupportFolders::removeOld(const fs::path& in, std::chrono::system_clock::duration age, fs::file_time_type now) {
    std::error_code ec;
    int removed = 0;
    for (auto it = fs::directory_iterator(in, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        std::error_code e;
        if (!it->is_directory(e)) continue;
        const auto changed = fs::last_write_time(it->path(), e);
        // With an age of 24 hours, a folder changed 23 hours ago stays and one changed 25 hours
        // ago goes. An unreadable time also keeps it.
        if (e || changed > now - std::chrono::duration_cast<fs::file_time_type::duration>(age)) continue;
        if (fs::remove_all(it->path(), e) > 0 && !e) ++removed;
    }
    return removed;
}

}  // namespace qm::kit
