/*
 * Converts a study's manifest to and from JSON and compares its file stamps with the folder. The
 * stamp work is left to shared helpers, and the comparison uses the stamps held by this manifest,
 * so it must be read first.
 */
#include "core/study/SearchManifest.h"

namespace qm::core {

SearchManifest SearchManifest::fromJson(const JsonIn& in) {
    // Kind, versions and hashes are taken as they stand; nothing here compares them with the
    // running engine.
    auto o = in.object();
    SearchManifest m;
    m.kind = o.required<std::string>("kind");
    m.engineVersion = o.required<std::string>("engine_version");
    m.protocolVersion = o.required<int64_t>("protocol_version");
    m.languageVersion = o.required<int64_t>("language_version");
    m.configHash = o.required<std::string>("config_hash");
    m.dataFingerprint = o.required<std::string>("data_fingerprint");
    m.scriptHash = o.required<std::string>("script_hash");
    m.lockbox = o.optional<LockboxStamp>("lockbox");
    m.files = readFileStamps(o);
    return m;
}

Json SearchManifest::toJson() const {
    Json j = Json::object();
    j["kind"] = kind;
    putOptional(j, "lockbox", lockbox);
    j["engine_version"] = engineVersion;
    j["protocol_version"] = protocolVersion;
    j["language_version"] = languageVersion;
    j["config_hash"] = configHash;
    j["data_fingerprint"] = dataFingerprint;
    j["script_hash"] = scriptHash;
    putFileStamps(j, files);
    return j;
}

std::map<std::string, FileStamp> SearchManifest::stampFolder(const std::filesystem::path& folder) {
    return stampFiles(folder, true);
}

std::optional<std::pair<std::string, std::string>> SearchManifest::firstMismatch(const std::filesystem::path& folder,
                                                                                const std::vector<std::string>& order) const {
    // An empty result also covers a manifest without stamps, so it doesn't prove the files
    // unchanged. A caller that needs the difference has to test the stamps' presence itself, as
    // the folder reader does.
    if (!files) return std::nullopt;
    return firstStampMismatch(*files, folder, order, "study");
}

}  // namespace qm::core
