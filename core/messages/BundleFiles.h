#pragma once
// The reply to "support.bundle": the names of the files a support bundle holds.
#include <string>
#include <vector>

#include "core/json/Json.h"

namespace qm::core {

struct BundleFiles {
    std::vector<std::string> files;  // paths relative to the bundle folder, "/" between parts

    static BundleFiles fromJson(const JsonIn& in) {
        auto o = in.object();
        return BundleFiles{o.required<std::vector<std::string>>("files")};
    }
    // "files"
    Json toJson() const {
        Json j = Json::object();
        j["files"] = core::toJson(files);
        return j;
    }
    friend bool operator==(const BundleFiles&, const BundleFiles&) = default;
};

}  // namespace qm::core
