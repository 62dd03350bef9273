#pragma once
// "config.json" of a run folder: the strategy (or portfolio) as the engine describes it, kept as
// untyped JSON, and the run settings, read strictly.
#include <optional>
#include <string>
#include <vector>

#include "core/json/Json.h"
#include "core/messages/Markets.h"
#include "core/settings/RunSettings.h"
#include "core/values/JSONValue.h"

namespace qm::core {

struct EngineConfig {
    std::optional<JSONValue> strategy;   // a single-strategy run
    std::optional<JSONValue> portfolio;  // a portfolio run
    RunSettings run;

    // The strategy descriptions: the "strategy" members of the portfolio's "strategies" when the
    // portfolio has that array, else the single strategy, else none.
    std::vector<JSONValue> strategies() const;
    // Some strategy's "exits"."flat_at_close" is true.
    bool flatAtClose() const;
    // The union of the strategies' markets; exchange when there are none.
    Markets markets() const;
    // The strategies' exchange calendars, each once, ascending; "US" for a strategy naming none.
    std::vector<std::string> exchanges() const;

    static EngineConfig fromJson(const JsonIn& in);
    // Keys "strategy", "portfolio", "run".
    Json toJson() const;
    friend bool operator==(const EngineConfig&, const EngineConfig&) = default;
};

// The markets of one strategy description, by the lenient rules of a run's configuration.
Markets marketsOfStrategy(const Json& strategy);

}  // namespace qm::core
