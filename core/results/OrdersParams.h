#pragma once
// The params of "run.orders": the run folder, and optionally a template and a file to write; for a
// run made from a signals folder, that folder and its configuration ("signals" with "config"), so
// the entries of its last close can be made too.
#include <optional>
#include <string>

#include "core/json/Json.h"
#include "core/results/OrderTemplate.h"
#include "core/values/JSONValue.h"

namespace qm::core {

struct OrdersParams {
    std::string dir;
    std::optional<std::string> templateText;  // "template": OrderTemplate::wireText()
    std::optional<std::string> out;
    std::optional<std::string> signalsFolder;  // "signals": sent together with "config"
    std::optional<JSONValue> config;

    static OrdersParams make(std::string dir, const std::optional<OrderTemplate>& t, std::optional<std::string> out) {
        OrdersParams p;
        p.dir = std::move(dir);
        if (t) p.templateText = t->wireText();
        p.out = std::move(out);
        return p;
    }
    std::optional<OrderTemplate> orderTemplate() const {
        if (!templateText) return std::nullopt;
        return OrderTemplate::fromWireText(*templateText);
    }

    static OrdersParams fromJson(const JsonIn& in) {
        auto o = in.object();
        OrdersParams p;
        p.dir = o.required<std::string>("dir");
        p.templateText = o.optional<std::string>("template");
        p.out = o.optional<std::string>("out");
        p.signalsFolder = o.optional<std::string>("signals");
        if (o.has("config")) p.config = JSONValue(o.at("config").json());
        return p;
    }
    // "dir", "template", "out", "signals", "config"; absent ones left out.
    Json toJson() const {
        Json j = Json::object();
        j["dir"] = dir;
        putOptional(j, "template", templateText);
        putOptional(j, "out", out);
        putOptional(j, "signals", signalsFolder);
        if (config) j["config"] = config->json();
        return j;
    }

    friend bool operator==(const OrdersParams&, const OrdersParams&) = default;
};

}  // namespace qm::core
