#pragma once
// The engine's reply to "script.check": the script's problems and what the engine read from it.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json/Json.h"
#include "core/messages/Diagnostic.h"
#include "core/messages/FillTiming.h"
#include "core/messages/Markets.h"
#include "core/messages/ParamInfo.h"
#include "core/messages/ScriptKind.h"

namespace qm::core {

struct ScriptCheck {
    // A parameter that sets a statement of the script.
    struct SettingParam {
        std::string param;
        std::string statement;

        static SettingParam fromJson(const JsonIn& in);
        Json toJson() const;
        friend bool operator==(const SettingParam&, const SettingParam&) = default;
    };
    // The script's rebalance schedule.
    struct RebalanceInfo {
        std::string every;
        int64_t days = 0;

        static RebalanceInfo fromJson(const JsonIn& in);
        Json toJson() const;
        friend bool operator==(const RebalanceInfo&, const RebalanceInfo&) = default;
    };
    // One scale-out rule.
    struct ScaleOutInfo {
        double pct = 0;
        std::optional<double> at;

        static ScaleOutInfo fromJson(const JsonIn& in);
        Json toJson() const;
        friend bool operator==(const ScaleOutInfo&, const ScaleOutInfo&) = default;
    };

    bool ok = false;
    std::vector<Diagnostic> diagnostics;
    std::optional<ScriptKind> kind;
    std::optional<std::string> strategy;
    std::optional<std::vector<ParamInfo>> params;  // absent when the declarations could not be read
    std::optional<int64_t> lookback;
    std::optional<int64_t> lookbackBars;
    std::optional<int64_t> lookbackDays;
    std::optional<int64_t> maxBars;
    std::optional<FillTiming> fill;
    std::optional<std::vector<SettingParam>> settingParams;
    std::optional<RebalanceInfo> rebalance;
    std::optional<int64_t> adds;
    std::optional<std::vector<ScaleOutInfo>> scaleOut;
    std::optional<Markets> markets;

    // The diagnostics of severity error, in their order.
    std::vector<Diagnostic> errors() const;

    static ScriptCheck fromJson(const JsonIn& in);
    // Keys in field order, optional ones only when present.
    Json toJson() const;

    friend bool operator==(const ScriptCheck&, const ScriptCheck&) = default;
};

using SettingParam = ScriptCheck::SettingParam;
using RebalanceInfo = ScriptCheck::RebalanceInfo;
using ScaleOutInfo = ScriptCheck::ScaleOutInfo;

}  // namespace qm::core
