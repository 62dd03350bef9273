#pragma once
// The params of "run.holdings": the run folder and the day whose close is asked for.
#include <string>

#include "core/json/Json.h"
#include "core/values/Day.h"

namespace qm::core {

struct HoldingsParams {
    std::string dir;
    std::string date;  // "%04d-%02d-%02d"

    static HoldingsParams on(std::string dir, const Day& day) { return {std::move(dir), day.iso()}; }

    static HoldingsParams fromJson(const JsonIn& in) {
        auto o = in.object();
        return {o.required<std::string>("dir"), o.required<std::string>("date")};
    }
    Json toJson() const {
        Json j = Json::object();
        j["dir"] = dir;
        j["date"] = date;
        return j;
    }

    friend bool operator==(const HoldingsParams&, const HoldingsParams&) = default;
};

}  // namespace qm::core
