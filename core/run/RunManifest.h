#pragma once
// "manifest.json" of a run folder: which engine, protocol, language, configuration, data and
// script made the run. The engine writes it last, so a folder with a manifest is complete.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json/Json.h"
#include "core/messages/LockboxStamp.h"

namespace qm::core {

// What the engine wrote into one file of a run folder: its size in bytes and its SHA-256.
struct FileStamp {
    int64_t size = 0;
    std::string sha256;  // 64 lower-case hex digits

    // The stamp of the bytes.
    static FileStamp of(std::string_view bytes);
    // The stamp of the file at `path`, read a piece at a time; throws std::system_error naming
    // the path when it can't be read.
    static FileStamp ofFile(const std::filesystem::path& path);
    // Keys "size" and "sha256".
    static FileStamp fromJson(const JsonIn& in);
    Json toJson() const;
    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

// The stamps of every regular file in `folder` and its subfolders but its own "manifest.json"
// (paths with "/"), read from the disk. With `skipOwnManifests`, a subfolder that holds a
// "manifest.json" of its own (a run folder inside a study folder) is left out whole: it stamps its
// own files. Throws std::system_error when a file can't be read.
std::map<std::string, FileStamp> stampFiles(const std::filesystem::path& folder, bool skipOwnManifests = false);
// The same, where `known` holds the stamps of files this process has just written into the folder
// (taken from their bytes as they were written): a file named there whose size on the disk is the
// one stamped takes that stamp without being read again; every other file is read.
std::map<std::string, FileStamp> stampFiles(const std::filesystem::path& folder,
                                            const std::map<std::string, FileStamp>& known);

// The first of the stamped `files` (in the order of `order`, then by name) whose bytes in `folder`
// are not what the stamp says, with the reason; nothing when all match. `writer` names what wrote
// the folder in the reason ("run", "study").
std::optional<std::pair<std::string, std::string>> firstStampMismatch(const std::map<std::string, FileStamp>& files,
                                                                     const std::filesystem::path& folder,
                                                                     const std::vector<std::string>& order,
                                                                     std::string_view writer);

// The first of `required` (in that order) that `files`, the stamps of a manifest that stamps its
// files, leaves out, with the reason; nothing when each is there. Such a manifest names every file
// its folder must hold, so a file left out of it can't be checked and the folder can't be read.
std::optional<std::pair<std::string, std::string>> firstUnstamped(const std::map<std::string, FileStamp>& files,
                                                                 const std::vector<std::string>& required);

// A manifest that stamps its files says so with "manifest_version": 2 beside "files", so that one
// whose "files" was lost can't pass for one written before files were stamped (no version, 1).
inline constexpr std::string_view kManifestVersionKey = "manifest_version";
inline constexpr int64_t kStampedManifestVersion = 2;

// A manifest's "files": each path with its stamp; absent when the key is missing in a folder
// written before files were stamped. A value that doesn't read whole (not an object, or one stamp
// without its size or SHA-256), or no "files" in a manifest of version 2 or later, throws
// JsonError: a folder whose stamps can't be read can't be checked.
std::optional<std::map<std::string, FileStamp>> readFileStamps(const JsonObjectIn& manifest);
// Writes "manifest_version" and "files" into `manifest` when there are stamps.
void putFileStamps(Json& manifest, const std::optional<std::map<std::string, FileStamp>>& files);
Json fileStampsJson(const std::map<std::string, FileStamp>& files);

struct RunManifest {
    std::string engineVersion;
    int64_t protocolVersion = 0;
    int64_t languageVersion = 0;
    std::string configHash;
    std::string dataFingerprint;
    std::optional<std::string> scriptHash;  // absent for runs made from a signals folder
    std::optional<LockboxStamp> lockbox;    // the lockbox the run was made behind
    std::optional<int64_t> barMinutes;      // absent for daily bars
    // Each file the run wrote beside the manifest, by its path in the folder ("daily.csv",
    // "scripts/a.qlm"), with what it held. Absent in folders written before files were stamped;
    // a value that doesn't read whole fails the manifest.
    std::optional<std::map<std::string, FileStamp>> files;

    static RunManifest fromJson(const JsonIn& in);
    // Keys "lockbox", "bar_minutes", "engine_version", "protocol_version", "language_version",
    // "config_hash", "data_fingerprint", "script_hash", "manifest_version" with "files"; absent
    // optionals left out.
    Json toJson() const;

    // The stamps of every regular file in `folder` and its subfolders but "manifest.json" itself
    // (paths with "/"), read from the disk. Throws std::system_error when a file can't be read.
    static std::map<std::string, FileStamp> stampFolder(const std::filesystem::path& folder);
    // The first stamped file (in the order of `order`, then by name) whose bytes in `folder` are
    // not what the stamp says, with the reason; nothing when all match or no files are stamped.
    std::optional<std::pair<std::string, std::string>> firstMismatch(const std::filesystem::path& folder,
                                                                    const std::vector<std::string>& order = {}) const;
    friend bool operator==(const RunManifest&, const RunManifest&) = default;
};

}  // namespace qm::core
