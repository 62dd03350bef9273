#pragma once
// The params of "run.choices": the run folder and at most one of a day, a security or a ticker;
// optionally a strategy, and the signals folder with its configuration for a run made from
// signals. With "summary": true the engine answers with the funnel instead.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "core/json/Json.h"
#include "core/results/ChoicesPick.h"
#include "core/values/JSONValue.h"
#include "core/values/SecurityID.h"

namespace qm::core {

struct ChoicesParams {
    std::string dir;
    std::optional<std::string> date;
    std::optional<SecurityID> id;
    std::optional<std::string> ticker;  // upper case
    std::optional<int64_t> strategy;
    std::optional<std::string> signalsFolder;  // "signals": sent together with "config"
    std::optional<JSONValue> config;
    std::optional<bool> summary;

    struct SignalsSource {
        std::string folder;
        JSONValue config;
    };

    // The day-choices form: the pick's key, the strategy when given, the signals pair when given.
    static ChoicesParams make(std::string dir, const ChoicesPick& pick, std::optional<int64_t> strategy = {},
                              const std::optional<SignalsSource>& source = {});
    // The funnel form: "dir" and "summary": true, nothing else.
    static ChoicesParams funnel(std::string dir);

    // The pick these params carry ("last" when none of the three keys is there).
    ChoicesPick pick() const;

    static ChoicesParams fromJson(const JsonIn& in);
    // Keys in field order; absent ones left out, never null.
    Json toJson() const;

    friend bool operator==(const ChoicesParams&, const ChoicesParams&) = default;
};

}  // namespace qm::core
