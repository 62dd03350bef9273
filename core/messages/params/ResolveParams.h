#pragma once
// The params of "data.resolve": the tickers and the day to resolve them on.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json/Json.h"
#include "core/values/Values.h"

namespace qm::core {

struct ResolveParams {
    std::vector<std::string> tickers;
    std::optional<Day> date;

    static ResolveParams fromJson(const JsonIn& in) {
        auto o = in.object();
        ResolveParams p;
        p.tickers = o.required<std::vector<std::string>>("tickers");
        p.date = o.optional<Day>("date");
        return p;
    }
    // "tickers", "date" (when present)
    Json toJson() const {
        Json j = Json::object();
        j["tickers"] = core::toJson(tickers);
        putOptional(j, "date", date);
        return j;
    }

    friend bool operator==(const ResolveParams&, const ResolveParams&) = default;
};

}  // namespace qm::core
