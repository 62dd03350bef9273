#pragma once
// The params of "data.open": the store folder and the lockbox to apply (none opens the whole data).
#include <cstdint>
#include <optional>
#include <string>

#include "core/json/Json.h"
#include "core/messages/LockboxRequest.h"
#include "core/values/Values.h"

namespace qm::core {

struct OpenParams {
    std::string store;
    std::optional<LockboxRequest> lockbox;

    static OpenParams fromJson(const JsonIn& in) {
        auto o = in.object();
        OpenParams p;
        p.store = o.required<std::string>("store");
        p.lockbox = o.optional<LockboxRequest>("lockbox");
        return p;
    }
    // "store", "lockbox" (when present)
    Json toJson() const {
        Json j = Json::object();
        j["store"] = core::toJson(store);
        putOptional(j, "lockbox", lockbox);
        return j;
    }

    friend bool operator==(const OpenParams&, const OpenParams&) = default;
};

}  // namespace qm::core
