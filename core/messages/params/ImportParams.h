#pragma once
// The params of "data.import": the import-format folder, the store to write and whether to import strictly.
#include <cstdint>
#include <string>

#include "core/json/Json.h"
#include "core/values/Values.h"

namespace qm::core {

struct ImportParams {
    std::string src;
    std::string store;
    bool strict = false;

    static ImportParams fromJson(const JsonIn& in) {
        auto o = in.object();
        ImportParams p;
        p.src = o.required<std::string>("src");
        p.store = o.required<std::string>("store");
        p.strict = o.required<bool>("strict");
        return p;
    }
    // "src", "store", "strict"
    Json toJson() const {
        Json j = Json::object();
        j["src"] = core::toJson(src);
        j["store"] = core::toJson(store);
        j["strict"] = core::toJson(strict);
        return j;
    }

    friend bool operator==(const ImportParams&, const ImportParams&) = default;
};

}  // namespace qm::core
