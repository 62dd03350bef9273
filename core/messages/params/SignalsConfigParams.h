#pragma once
// The params of "signals.config": a signals configuration and the parameter values to put in it.
#include <cstdint>
#include <map>
#include <string>

#include "core/json/Json.h"
#include "core/values/JSONValue.h"
#include "core/values/Values.h"

namespace qm::core {

struct SignalsConfigParams {
    JSONValue config;
    std::map<std::string, double> params;

    static SignalsConfigParams fromJson(const JsonIn& in) {
        auto o = in.object();
        SignalsConfigParams p;
        p.config = JSONValue(o.at("config").json());
        p.params = o.required<std::map<std::string, double>>("params");
        return p;
    }
    // "config", "params"
    Json toJson() const {
        Json j = Json::object();
        j["config"] = core::toJson(config);
        j["params"] = core::toJson(params);
        return j;
    }

    friend bool operator==(const SignalsConfigParams&, const SignalsConfigParams&) = default;
};

}  // namespace qm::core
