#pragma once
// "manifest.json" of a study folder, search or walk-forward: which kind of study, and which engine,
// protocol, language, configuration, data and scripts made it. The engine writes it last.
#include <cstdint>
#include <optional>
#include <string>

#include "core/json/Json.h"
#include "core/messages/LockboxStamp.h"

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

    bool isWalkForward() const { return kind == walkForwardKind; }

    // Every key but "lockbox" required; other keys ignored.
    static SearchManifest fromJson(const JsonIn& in);
    Json toJson() const;

    friend bool operator==(const SearchManifest&, const SearchManifest&) = default;
};

}  // namespace qm::core
