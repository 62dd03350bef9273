#include "core/protocol/Hello.h"

namespace qm::core {

Hello Hello::fromJson(const JsonIn& in) {
    auto o = in.object();
    Hello h;
    h.engine = o.required<std::string>("engine");
    h.protocolVersions = o.required<VersionRange>("protocol");
    h.languageVersions = o.required<VersionRange>("language");
    h.storeFormat = o.required<int64_t>("store_format");
    return h;
}

Json Hello::toJson() const {
    Json j = Json::object();
    j["engine"] = engine;
    j["protocol"] = protocolVersions.toJson();
    j["language"] = languageVersions.toJson();
    j["store_format"] = storeFormat;
    return j;
}

}  // namespace qm::core
