#pragma once
// "manifest.json" of a study folder, search or walk-forward: which kind of study, and which engine,
// protocol, language, configuration, data and scripts made it. The engine writes it last.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/json/Json.h"
#include "core/messages/LockboxStamp.h"
#include "core/run/RunManifest.h"

namespace qm::core {

struct SearchManifest {
    // The kind that marks a walk-forward; any other kind is a parameter search.
    static constexpr const char* walkForwardKind = "walkforward";

    std::string kind;
    std::string engineVersion;    // "engine_version"
    int64_t protocolVersion = 0;  // "protocol_version"
    int64_t languageVersion = 0;  // "language_version"
    std::string configHash;       // "config_hash"
    std::string dataFingerprint;  // "data_fingerprint"
    std::string scriptHash;       // "script_hash"
    std::optional<LockboxStamp> lockbox;
    // Each file the study wrote beside the manifest, by its path in the folder ("trials.csv",
    // "scripts/0.qlm"), with what it held; a run folder inside (a walk-forward's "oos") stamps its
    // own files and is left out. Absent in folders written before files were stamped; a value
    // that doesn't read whole fails the manifest.
    std::optional<std::map<std::string, FileStamp>> files;

    bool isWalkForward() const { return kind == walkForwardKind; }

    // Every key but "lockbox" and "files" required; other keys ignored.
    static SearchManifest fromJson(const JsonIn& in);
    Json toJson() const;

    // The stamps of the study's files in `folder` as they are on the disk: every regular file but
    // "manifest.json", leaving out subfolders with a manifest of their own. Throws
    // std::system_error when a file can't be read.
    static std::map<std::string, FileStamp> stampFolder(const std::filesystem::path& folder);
    // The first stamped file (in the order of `order`, then by name) whose bytes in `folder` are
    // not what the stamp says, with the reason; nothing when all match or no files are stamped.
    std::optional<std::pair<std::string, std::string>> firstMismatch(const std::filesystem::path& folder,
                                                                    const std::vector<std::string>& order = {}) const;

    friend bool operator==(const SearchManifest&, const SearchManifest&) = default;
};

}  // namespace qm::core
