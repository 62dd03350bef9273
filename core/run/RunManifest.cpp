/*
 * Reads and writes a run's manifest as JSON, and stamps files with size and SHA-256 so that later
 * changes to them show. Stamping walks a folder and hashes its files; the stamps travel in the
 * manifest under "files", and checking reads the files again and compares them with their stamps.
 * The folder's own manifest is left out, since it holds the stamps and can't contain its own hash.
 * A mismatch or a missing stamp comes back as a pair of file name and reason, while damaged stamps
 * in the manifest throw.
 */
#include "core/run/RunManifest.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>
#include <system_error>

#include "core/io/Files.h"
#include "core/io/Sha256.h"
#include "core/json/JsonError.h"

namespace qm::core {

namespace fs = std::filesystem;

FileStamp FileStamp::of(std::string_view bytes) { return {static_cast<int64_t>(bytes.size()), sha256Hex(bytes)}; }

// Hashes while reading, so memory stays at one 1 MiB buffer whatever the file's length. The size
// is the count of bytes hashed, not what the file system reports, so both halves of the stamp
// describe the same bytes.
FileStamp FileStamp::ofFile(const fs::path& path) {
    const int fd = openRegularFile(path);
    std::vector<char> buf(size_t(1) << 20);
    Sha256 hash;
    int64_t size = 0;
    for (;;) {
        const ssize_t n = ::read(fd, buf.data(), buf.size());
        if (n < 0) {
            // A signal can interrupt the read before any data arrives; nothing was consumed, so
            // the same read is tried again.
            if (errno == EINTR) continue;
            // close may overwrite errno, so the read's own error is kept first.
            const int err = errno;
            ::close(fd);
            throw std::system_error(err, std::generic_category(), path.string());
        }
        if (n == 0) break;
        hash.bytes(buf.data(), static_cast<size_t>(n));
        size += n;
    }
    ::close(fd);
    return {size, hash.hex()};
}

FileStamp FileStamp::fromJson(const JsonIn& in) {
    auto o = in.object();
    FileStamp s;
    s.size = o.required<int64_t>("size");
    s.sha256 = o.required<std::string>("sha256");
    return s;
}

Json FileStamp::toJson() const {
    Json j = Json::object();
    j["size"] = size;
    j["sha256"] = sha256;
    return j;
}

RunManifest RunManifest::fromJson(const JsonIn& in) {
    auto o = in.object();
    RunManifest m;
    m.engineVersion = o.required<std::string>("engine_version");
    m.protocolVersion = o.required<int64_t>("protocol_version");
    m.languageVersion = o.required<int64_t>("language_version");
    m.configHash = o.required<std::string>("config_hash");
    m.dataFingerprint = o.required<std::string>("data_fingerprint");
    m.scriptHash = o.optional<std::string>("script_hash");
    m.lockbox = o.optional<LockboxStamp>("lockbox");
    m.barMinutes = o.optional<int64_t>("bar_minutes");
    // Throws when stamps are damaged or lost, so `files` stays absent only for a manifest that
    // doesn't claim to have them.
    m.files = readFileStamps(o);
    return m;
}

Json RunManifest::toJson() const {
    Json j = Json::object();
    putOptional(j, "lockbox", lockbox);
    putOptional(j, "bar_minutes", barMinutes);
    j["engine_version"] = engineVersion;
    j["protocol_version"] = protocolVersion;
    j["language_version"] = languageVersion;
    j["config_hash"] = configHash;
    j["data_fingerprint"] = dataFingerprint;
    putOptional(j, "script_hash", scriptHash);
    putFileStamps(j, files);
    return j;
}

std::optional<std::map<std::string, FileStamp>> readFileStamps(const JsonObjectIn& manifest) {
    // Stamps that don't read whole would leave the folder's files unchecked: the manifest fails.
    // So does a manifest that says it stamps its files (version 2 on) without them.
    if (!manifest.contains("files")) {
        const auto version = manifest.optional<int64_t>(kManifestVersionKey);
        // Called only for the error that the missing key raises; the value is not used. Version 1,
        // or no version, goes on to return nothing.
        if (version && *version >= kStampedManifestVersion) (void)manifest.at("files");
        return std::nullopt;
    }
    std::map<std::string, FileStamp> stamps;
    auto fo = manifest.at("files").object();
    // An empty object gives an empty map, which is not the same as nothing: the manifest then
    // counts as stamped, and firstUnstamped reports the first required name.
    for (const auto& name : fo.keys()) stamps[name] = fo.required<FileStamp>(name);
    return stamps;
}

void putFileStamps(Json& manifest, const std::optional<std::map<std::string, FileStamp>>& files) {
    // An empty map still writes both keys. Only absent stamps leave the version out, which
    // readFileStamps then accepts as an unstamped manifest.
    if (!files) return;
    manifest[std::string(kManifestVersionKey)] = kStampedManifestVersion;
    manifest["files"] = fileStampsJson(*files);
}

Json fileStampsJson(const std::map<std::string, FileStamp>& files) {
    Json f = Json::object();
    for (const auto& [name, stamp] : files) f[name] = stamp.toJson();
    return f;
}

namespace {
// Both public overloads end here; an empty `known` means that every file stamped is read from the
// disk.
std::map<std::string, FileStamp> stampFiles(const fs::path& folder, bool skipOwnManifests,
                                            const std::map<std::string, FileStamp>& known) {
    std::map<std::string, FileStamp> stamps;
    for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
        // is_directory follows links, so a link to a folder is ruled out here; it falls to the
        // next test, which drops it.
        if (skipOwnManifests && it->is_directory() && !it->is_symlink()) {
            std::error_code ec;
            // Stops the descent into this subfolder only; the walk goes on with its siblings. With
            // the error code, a path that can't be examined counts as having no manifest and is
            // walked.
            if (fs::is_regular_file(it->path() / "manifest.json", ec)) it.disable_recursion_pending();
            continue;
        }
        if (!it->is_regular_file() || it->is_symlink()) continue;
        const std::string name = it->path().lexically_relative(folder).generic_string();
        // The name is relative to `folder`, so this matches the top-level manifest only;
        // "sub/manifest.json" is stamped if the walk reaches it.
        if (name == "manifest.json") continue;
        if (auto k = known.find(name); k != known.end()) {
            std::error_code ec;
            const auto size = it->file_size(ec);
            // Only the size is compared, so `known` must come from the bytes just written. A
            // different size, or a failed size query, falls through to hashing the file.
            if (!ec && static_cast<int64_t>(size) == k->second.size) {
                stamps[name] = k->second;
                continue;
            }
        }
        stamps[name] = FileStamp::ofFile(it->path());
    }
    return stamps;
}
}  // namespace

std::map<std::string, FileStamp> stampFiles(const fs::path& folder, bool skipOwnManifests) {
    return stampFiles(folder, skipOwnManifests, {});
}

std::map<std::string, FileStamp> stampFiles(const fs::path& folder, const std::map<std::string, FileStamp>& known) {
    return stampFiles(folder, false, known);
}

std::optional<std::pair<std::string, std::string>> firstStampMismatch(const std::map<std::string, FileStamp>& files,
                                                                     const fs::path& folder,
                                                                     const std::vector<std::string>& order,
                                                                     std::string_view writer) {
    // Names in `order` without a stamp are dropped, and the remaining files follow in map order:
    // files a, b, c with order {c, x} are checked as c, a, b.
    std::vector<std::string> names;
    for (const auto& n : order)
        if (files.count(n)) names.push_back(n);
    for (const auto& [n, stamp] : files)
        if (std::find(names.begin(), names.end(), n) == names.end()) names.push_back(n);
    const std::string who(writer);
    for (const auto& name : names) {
        const FileStamp& want = files.at(name);
        const fs::path rel(name);
        // Joining an absolute name would discard `folder` altogether, and ".." could climb out of
        // it.
        if (rel.empty() || rel.is_absolute() ||
            std::any_of(rel.begin(), rel.end(), [](const fs::path& part) { return part == ".."; }))
            continue;  // not a file of this folder
        std::string bytes;
        try {
            bytes = readRegularFile(folder / name);
        } catch (const std::system_error& e) {
            return std::pair{name, "the " + who + " wrote it, but it can’t be read now: " + e.code().message()};
        }
        // The size goes first because it needs no hashing and lets the reason give both byte
        // counts.
        if (static_cast<int64_t>(bytes.size()) != want.size)
            return std::pair{name, "it holds " + std::to_string(bytes.size()) + " bytes where the " + who + " wrote " +
                                       std::to_string(want.size) + " (manifest.json): it was cut short or changed after the " + who};
        if (sha256Hex(bytes) != want.sha256)
            return std::pair{name, "its contents are not what the " + who + " wrote (manifest.json): it was changed after the " + who};
    }
    return std::nullopt;
}

// Compares names only and opens no file. It complements firstStampMismatch, which looks only at
// files that have a stamp and so can't notice one missing from the list.
std::optional<std::pair<std::string, std::string>> firstUnstamped(const std::map<std::string, FileStamp>& files,
                                                                 const std::vector<std::string>& required) {
    for (const auto& name : required)
        if (!files.count(name))
            return std::pair{name, std::string("manifest.json doesn’t list it among the files written, so what it holds can’t be "
                                               "checked: manifest.json was changed afterwards")};
    return std::nullopt;
}

std::map<std::string, FileStamp> RunManifest::stampFolder(const fs::path& folder) { return stampFiles(folder); }

std::optional<std::pair<std::string, std::string>> RunManifest::firstMismatch(const fs::path& folder,
                                                                             const std::vector<std::string>& order) const {
    // The same answer as when all files match; a caller that must tell the two apart has to look
    // at `files`.
    if (!files) return std::nullopt;
    return firstStampMismatch(*files, folder, order, "run");
}

}  // namespace qm::core
