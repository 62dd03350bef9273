/*
 * Keeps, lists and discards copies of script texts in one folder per project. All three operations
 * derive that folder again from the home and project paths through folder(), so a copy is found
 * later only if the project is given by the same path. keep() reports failures by throwing, while
 * list() and discard() pass over file system errors.
 */
#include "kit/Model/ScriptRecovery.h"

#include <algorithm>
#include <system_error>

#include "core/io/Files.h"
#include "core/io/Sha256.h"
#include "kit/Model/RegularFile.h"

namespace qm::kit::ScriptRecovery {

namespace fs = std::filesystem;

namespace {

// Trailing slashes would change the hash and leave the name empty, so "/a/b/" and "/a/b" must give
// the same text. A lone "/" stays.
std::string plain(const fs::path& folder) {
    std::string s = folder.string();
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}

// A relative path that stays inside the project's folder of copies.
bool safeRelative(const std::string& relativePath) {
    if (relativePath.empty()) return false;
    const fs::path p(relativePath);
    if (p.is_absolute()) return false;
    // Whole components are compared, so a file called "a..b.qlm" is still accepted.
    for (const auto& part : p)
        if (part == ".." || part == ".") return false;
    return true;
}

}  // namespace

fs::path folder(const fs::path& home, const fs::path& project) {
    const std::string path = plain(project);
    const auto slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // The hash covers the whole path, which separates projects whose folders share a name.
    return home / "Recovered" / (name + "-" + core::sha256Hex(path).substr(0, 8));
}

fs::path keep(const fs::path& home, const fs::path& project, const std::string& relativePath, const std::string& text) {
    if (!safeRelative(relativePath))
        throw std::runtime_error("\u201c" + relativePath + "\u201d is not a script of the project.");
    const fs::path copy = folder(home, project) / relativePath;
    fs::create_directories(copy.parent_path());
    core::writeFileAtomically(copy, text);
    return copy;
}

std::vector<RecoveredScript> list(const fs::path& home, const fs::path& project) {
    std::vector<RecoveredScript> out;
    const fs::path root = folder(home, project);
    std::error_code ec;
    fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec);
    // A project without copies has no folder, so opening it fails here and the list is empty.
    if (ec) return out;
    for (; it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (ec) break;
        std::error_code fileError;
        if (!it->is_regular_file(fileError)) continue;
        const std::string name = it->path().filename().string();
        if (name.starts_with(".tmp-")) continue;  // an atomic write that never finished
        try {
            out.push_back({it->path().lexically_relative(root).generic_string(), RegularFile::read(it->path()), it->path()});
        } catch (const std::exception&) {
        }
    }
    std::sort(out.begin(), out.end(),
              [](const RecoveredScript& a, const RecoveredScript& b) { return a.relativePath < b.relativePath; });
    return out;
}

void discard(const fs::path& home, const fs::path& project, const std::string& relativePath) {
    if (!safeRelative(relativePath)) return;
    const fs::path root = folder(home, project);
    std::error_code ec;
    fs::remove(root / relativePath, ec);
    // Empty folders left behind go, up to and including the project's own.
    for (fs::path p = (root / relativePath).parent_path(); p.string().size() >= root.string().size(); p = p.parent_path()) {
        // Climbs from the copy's folder and stops at the first one that still holds something or
        // can't be read. Breaking at root leaves "Recovered" itself in place.
        if (!fs::is_empty(p, ec) || ec) break;
        fs::remove(p, ec);
        if (p == root) break;
    }
}

}  // namespace qm::kit::ScriptRecovery
