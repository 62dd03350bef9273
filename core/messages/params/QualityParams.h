#pragma once
// The params of "data.quality": the most findings to list (absent leaves it to the engine).
#include <cstdint>
#include <optional>

#include "core/json/Json.h"
#include "core/values/Values.h"

namespace qm::core {

struct QualityParams {
    std::optional<int64_t> limit;

    static QualityParams fromJson(const JsonIn& in) {
        auto o = in.object();
        QualityParams p;
        p.limit = o.optional<int64_t>("limit");
        return p;
    }
    // "limit" (when present)
    Json toJson() const {
        Json j = Json::object();
        putOptional(j, "limit", limit);
        return j;
    }

    friend bool operator==(const QualityParams&, const QualityParams&) = default;
};

}  // namespace qm::core
