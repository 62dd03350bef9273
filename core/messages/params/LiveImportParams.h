#pragma once
// The params of "live.import": broker files to import into a live account.
#include <cstdint>
#include <string>
#include <vector>

#include "core/json/Json.h"
#include "core/values/Values.h"

namespace qm::core {

struct LiveImportParams {
    std::string dir;
    std::vector<std::string> files;

    static LiveImportParams fromJson(const JsonIn& in) {
        auto o = in.object();
        LiveImportParams p;
        p.dir = o.required<std::string>("dir");
        p.files = o.required<std::vector<std::string>>("files");
        return p;
    }
    // "dir", "files"
    Json toJson() const {
        Json j = Json::object();
        j["dir"] = core::toJson(dir);
        j["files"] = core::toJson(files);
        return j;
    }

    friend bool operator==(const LiveImportParams&, const LiveImportParams&) = default;
};

}  // namespace qm::core
