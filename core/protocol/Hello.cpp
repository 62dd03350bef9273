/*
 * Reads and writes the greeting and looks up a method in its concurrent list.
 */
#include "core/protocol/Hello.h"

#include <algorithm>

namespace qm::core {

bool Hello::servesConcurrently(std::string_view method) const {
    // An exact, case-sensitive match; an empty list gives false for every method.
    return std::find(concurrent.begin(), concurrent.end(), method) != concurrent.end();
}

Hello Hello::fromJson(const JsonIn& in) {
    auto o = in.object();
    Hello h;
    h.engine = o.required<std::string>("engine");
    h.protocolVersions = o.required<VersionRange>("protocol");
    h.languageVersions = o.required<VersionRange>("language");
    h.storeFormat = o.required<int64_t>("store_format");
    // A missing list becomes an empty one, which toJson leaves out again, so a greeting without
    // the key keeps its form.
    h.concurrent = o.optional<std::vector<std::string>>("concurrent").value_or(std::vector<std::string>{});
    return h;
}

Json Hello::toJson() const {
    Json j = Json::object();
    j["engine"] = engine;
    j["protocol"] = protocolVersions.toJson();
    j["language"] = languageVersions.toJson();
    j["store_format"] = storeFormat;
    if (!concurrent.empty()) j["concurrent"] = concurrent;
    return j;
}

}  // namespace qm::core
