#pragma once
// The params of "run.holdings": the run folder and the day whose close is asked for; for a run
// made from a signals folder, that folder and its configuration too ("signals" with "config").
#include <optional>
#include <string>

#include "core/json/Json.h"
#include "core/values/Day.h"
#include "core/values/JSONValue.h"

namespace qm::core {

struct HoldingsParams {
    std::string dir;
    std::string date;  // "%04d-%02d-%02d"
    std::optional<std::string> signalsFolder;  // "signals": sent together with "config"
    std::optional<JSONValue> config;

    static HoldingsParams on(std::string dir, const Day& day) { return {std::move(dir), day.iso(), {}, {}}; }

    static HoldingsParams fromJson(const JsonIn& in) {
        auto o = in.object();
        HoldingsParams p{o.required<std::string>("dir"), o.required<std::string>("date"), {}, {}};
        p.signalsFolder = o.optional<std::string>("signals");
        if (o.has("config")) p.config = JSONValue(o.at("config").json());
        return p;
    }
    // "dir" and "date" always; the signals pair only when given.
    Json toJson() const {
        Json j = Json::object();
        j["dir"] = dir;
        j["date"] = date;
        putOptional(j, "signals", signalsFolder);
        if (config) j["config"] = config->json();
        return j;
    }

    friend bool operator==(const HoldingsParams&, const HoldingsParams&) = default;
};

}  // namespace qm::core
