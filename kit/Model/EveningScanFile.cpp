#include "kit/Model/EveningScanFile.h"

#include <QUuid>
#include <cerrno>
#include <system_error>

namespace qm::kit {

namespace fs = std::filesystem;

void EveningScanFile::place(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    fs::rename(from, to, ec);
    if (!ec) return;
    if (ec != std::errc::cross_device_link) throw fs::filesystem_error("cannot move", from, to, ec);
    // Another file system: the copy gets its own name beside the target and replaces it only once whole.
    const fs::path partial =
        to.parent_path() /
        ("." + to.filename().string() + "." + QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString() + ".partial");
    fs::copy_file(from, partial, ec);
    if (!ec) fs::rename(partial, to, ec);
    if (ec) {
        std::error_code ignored;
        fs::remove(partial, ignored);
        throw fs::filesystem_error("cannot move", from, to, ec);
    }
    fs::remove(from, ec);
}

}  // namespace qm::kit
