#include "core/run/RunManifest.h"

namespace qm::core {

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
    return j;
}

}  // namespace qm::core
