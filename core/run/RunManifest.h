#pragma once
// "manifest.json" of a run folder: which engine, protocol, language, configuration, data and
// script made the run. The engine writes it last, so a folder with a manifest is complete.
#include <cstdint>
#include <optional>
#include <string>

#include "core/json/Json.h"
#include "core/messages/LockboxStamp.h"

namespace qm::core {

struct RunManifest {
    std::string engineVersion;
    int64_t protocolVersion = 0;
    int64_t languageVersion = 0;
    std::string configHash;
    std::string dataFingerprint;
    std::optional<std::string> scriptHash;  // absent for runs made from a signals folder
    std::optional<LockboxStamp> lockbox;    // the lockbox the run was made behind
    std::optional<int64_t> barMinutes;      // absent for daily bars

    static RunManifest fromJson(const JsonIn& in);
    // Keys "lockbox", "bar_minutes", "engine_version", "protocol_version", "language_version",
    // "config_hash", "data_fingerprint", "script_hash"; absent optionals left out.
    Json toJson() const;
    friend bool operator==(const RunManifest&, const RunManifest&) = default;
};

}  // namespace qm::core
