#pragma once
// The params of "data.find": the text to look for and the most results wanted (the key is left
// out when no limit is given, never written as null).
#include <cstdint>
#include <optional>
#include <string>

#include "core/json/Json.h"
#include "core/values/Values.h"

namespace qm::core {

struct FindParams {
    std::string query;
    std::optional<int64_t> limit;

    static FindParams fromJson(const JsonIn& in) {
        auto o = in.object();
        FindParams p;
        p.query = o.required<std::string>("query");
        p.limit = o.optional<int64_t>("limit");
        return p;
    }
    // "query", "limit" (when present)
    Json toJson() const {
        Json j = Json::object();
        j["query"] = core::toJson(query);
        putOptional(j, "limit", limit);
        return j;
    }

    friend bool operator==(const FindParams&, const FindParams&) = default;
};

}  // namespace qm::core
