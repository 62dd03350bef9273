/*
 * Holds a run folder against the stamps in its manifest: sizes through stat alone, contents for a
 * file that is read anyway, and the kind of each file before it is opened. checkSizes() and
 * checkBytes() make a cheap comparison first and leave the wording of a failure to damaged().
 * Stamps are optional throughout: without them, or for a file that has none, the size and byte
 * checks pass.
 */
#include "kit/History/RunFolderCheck.h"

#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <system_error>
#include <vector>

#include "core/io/Files.h"
#include "core/json/JsonError.h"
#include "core/run/RunFolder.h"
#include "kit/Model/RegularFile.h"

namespace qm::kit::RunFolderCheck {

namespace fs = std::filesystem;

namespace {

// A stamp names a file of this folder only as a plain relative path (the manifest's own rule).
bool insideFolder(const std::string& name) {
    // An absolute name would replace the folder when joined to it, and ".." could climb out of it,
    // so a name with either is not looked at.
    const fs::path rel(name);
    return !rel.empty() && !rel.is_absolute() &&
           std::none_of(rel.begin(), rel.end(), [](const fs::path& part) { return part == ".."; });
}

// Why the file is not what the run wrote, in the words of the whole folder's check.
void damaged(const fs::path& folder, const std::string& name, const core::FileStamp& stamp) {
    // Returns normally when this second look finds nothing wrong, so a caller has to decide what
    // that means.
    if (auto bad = core::firstStampMismatch({{name, stamp}}, folder, {}, "run")) throw DamagedRunFile(bad->first, 0, bad->second);
}

}  // namespace

void checkSizes(const fs::path& folder, const core::RunManifest& manifest) {
    if (!manifest.files) return;
    const auto& files = *manifest.files;
    std::vector<std::string> names;
    // Known files in read order, then the other stamped ones. This settles which file is named
    // when several are bad.
    for (const auto& n : core::RunFolder::fileOrder())
        if (files.count(n)) names.push_back(n);
    for (const auto& [n, stamp] : files)
        if (std::find(names.begin(), names.end(), n) == names.end()) names.push_back(n);
    for (const auto& name : names) {
        if (!insideFolder(name)) continue;
        const core::FileStamp& stamp = files.at(name);
        struct stat st {};
        const fs::path path = folder / name;
        // stat follows links, so a link to a regular file of the right size passes.
        if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && int64_t(st.st_size) == stamp.size) continue;
        // Pipes and devices are refused before damaged() takes its fuller look. A missing file, a
        // folder or a wrong size goes on to it for the reason.
        if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))
            throw DamagedRunFile(name, 0, "the run wrote a file here, but this is not a plain file now");
        damaged(folder, name, stamp);
    }
}

void checkBytes(const fs::path& folder, const std::string& name, const core::RunManifest& manifest,
                const std::string& bytes) {
    if (!manifest.files) return;
    auto found = manifest.files->find(name);
    if (found == manifest.files->end()) return;
    const core::FileStamp& stamp = found->second;
    // Length first, so the stamp of the bytes is worked out only when the length fits.
    if (int64_t(bytes.size()) == stamp.size && core::FileStamp::of(bytes) == stamp) return;
    damaged(folder, name, stamp);
    // Right again by the time it was looked at twice: what was read is still not what the run wrote.
    throw DamagedRunFile(name, 0, "it changed while it was read");
}

std::string readStamped(const fs::path& folder, const std::string& name, const core::RunManifest& manifest) {
    // The bytes checked are the very ones returned; the file is not read again when they match.
    std::string bytes = RegularFile::read(folder / name);
    checkBytes(folder, name, manifest, bytes);
    return bytes;
}

void checkKinds(const fs::path& folder) {
    auto check = [&](const std::string& name) {
        if (!insideFolder(name)) return;
        try {
            RegularFile::check(folder / name);
        } catch (const RegularFile::Refused& e) {
            throw core::RunFileError(name, 0, e.code().message());
        }
    };
    // Comes before readManifest(), which opens this file. Files both listed and stamped are simply
    // looked at twice.
    check("manifest.json");
    for (const auto& name : core::RunFolder::fileOrder()) check(name);
    std::optional<core::RunManifest> manifest;
    try {
        manifest = readManifest(folder);
    } catch (const core::RunFileError&) {
        return;  // the read of the whole folder says why
    }
    if (manifest->files)
        for (const auto& [name, stamp] : *manifest->files) check(name);
}

core::RunManifest readManifest(const fs::path& folder) {
    std::string bytes;
    try {
        bytes = RegularFile::read(folder / "manifest.json");
    } catch (const std::system_error& e) {
        // Reading and parsing fail in different ways: the platform's message here, the JSON
        // reader's description below, both under the manifest's name.
        throw core::RunFileError("manifest.json", 0, e.code().message());
    }
    try {
        return core::readJson<core::RunManifest>(bytes);
    } catch (const std::exception& e) {
        throw core::RunFileError("manifest.json", 0, core::describe(e));
    }
}

}  // namespace qm::kit::RunFolderCheck
