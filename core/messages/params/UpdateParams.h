#pragma once
// The params of "data.update": the source folder, the existing store, the staging folder for the updated copy, and whether the source holds only the newest days.
#include <cstdint>
#include <string>

#include "core/json/Json.h"
#include "core/values/Values.h"

namespace qm::core {

struct UpdateParams {
    std::string src;
    std::string store;
    std::string out;
    bool partial = false;

    static UpdateParams fromJson(const JsonIn& in) {
        auto o = in.object();
        UpdateParams p;
        p.src = o.required<std::string>("src");
        p.store = o.required<std::string>("store");
        p.out = o.required<std::string>("out");
        p.partial = o.required<bool>("partial");
        return p;
    }
    // "src", "store", "out", "partial"
    Json toJson() const {
        Json j = Json::object();
        j["src"] = core::toJson(src);
        j["store"] = core::toJson(store);
        j["out"] = core::toJson(out);
        j["partial"] = core::toJson(partial);
        return j;
    }

    friend bool operator==(const UpdateParams&, const UpdateParams&) = default;
};

}  // namespace qm::core
