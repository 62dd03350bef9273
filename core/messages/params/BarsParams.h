#pragma once
// The params of "data.bars": the security and the days wanted (absent ones chosen by the engine).
#include <cstdint>
#include <optional>

#include "core/json/Json.h"
#include "core/values/Values.h"

namespace qm::core {

struct BarsParams {
    SecurityID id;
    std::optional<Day> from;
    std::optional<Day> to;

    static BarsParams fromJson(const JsonIn& in) {
        auto o = in.object();
        BarsParams p;
        p.id = o.required<SecurityID>("id");
        p.from = o.optional<Day>("from");
        p.to = o.optional<Day>("to");
        return p;
    }
    // "id", "from" (when present), "to" (when present)
    Json toJson() const {
        Json j = Json::object();
        j["id"] = core::toJson(id);
        putOptional(j, "from", from);
        putOptional(j, "to", to);
        return j;
    }

    friend bool operator==(const BarsParams&, const BarsParams&) = default;
};

}  // namespace qm::core
