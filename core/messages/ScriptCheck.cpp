/*
 * Converts the engine's verdict on a script to and from JSON and picks the errors out of its
 * diagnostics. Only "ok" and "diagnostics" are required; the rest is optional, so a reply about a
 * script that could be read only in part still parses. Reading and writing use different key
 * orders on purpose of their own: reading decides which failure is reported first.
 */
#include "core/messages/ScriptCheck.h"

namespace qm::core {

ScriptCheck::SettingParam ScriptCheck::SettingParam::fromJson(const JsonIn& in) {
    auto o = in.object();
    // The values fill the struct by position, so they must follow its declaration order. Braces
    // also evaluate left to right, so "param" is read before "statement".
    return {o.required<std::string>("param"), o.required<std::string>("statement")};
}

Json ScriptCheck::SettingParam::toJson() const {
    Json j = Json::object();
    j["param"] = param;
    j["statement"] = statement;
    return j;
}

ScriptCheck::RebalanceInfo ScriptCheck::RebalanceInfo::fromJson(const JsonIn& in) {
    auto o = in.object();
    // Positional again: "every" first, then "days".
    return {o.required<std::string>("every"), o.required<int64_t>("days")};
}

Json ScriptCheck::RebalanceInfo::toJson() const {
    Json j = Json::object();
    j["every"] = every;
    j["days"] = days;
    return j;
}

ScriptCheck::ScaleOutInfo ScriptCheck::ScaleOutInfo::fromJson(const JsonIn& in) {
    auto o = in.object();
    ScaleOutInfo s;
    s.pct = o.required<double>("pct");
    // Without "at" the rule keeps nullopt, distinct from a level of 0.
    s.at = o.optional<double>("at");
    return s;
}

Json ScriptCheck::ScaleOutInfo::toJson() const {
    Json j = Json::object();
    j["pct"] = core::toJson(pct);
    putOptional(j, "at", at);
    return j;
}

// Filters by severity alone and doesn't consult `ok`, which is the engine's own flag. The result
// holds copies, so it outlives this object.
std::vector<Diagnostic> ScriptCheck::errors() const {
    std::vector<Diagnostic> out;
    for (const auto& d : diagnostics)
        if (d.severity == Severity::error) out.push_back(d);
    return out;
}

ScriptCheck ScriptCheck::fromJson(const JsonIn& in) {
    auto o = in.object();
    ScriptCheck c;
    // Read in the engine's documented order: the first failing key is the one reported.
    c.ok = o.required<bool>("ok");
    c.diagnostics = o.required<std::vector<Diagnostic>>("diagnostics");
    c.kind = o.optional<ScriptKind>("kind");
    c.strategy = o.optional<std::string>("strategy");
    // An absent list means the declarations could not be read; an empty one means the script has
    // none.
    c.params = o.optional<std::vector<ParamInfo>>("params");
    c.lookback = o.optional<int64_t>("lookback");
    c.fill = o.optional<FillTiming>("fill");
    c.rebalance = o.optional<RebalanceInfo>("rebalance");
    c.adds = o.optional<int64_t>("adds");
    c.markets = o.optional<Markets>("markets");
    c.maxBars = o.optional<int64_t>("max_bars");
    c.lookbackBars = o.optional<int64_t>("lookback_bars");
    c.lookbackDays = o.optional<int64_t>("lookback_days");
    c.settingParams = o.optional<std::vector<SettingParam>>("setting_params");
    c.scaleOut = o.optional<std::vector<ScaleOutInfo>>("scale_out");
    return c;
}

Json ScriptCheck::toJson() const {
    // Moving a line here doesn't affect which key fromJson reports first.
    Json j = Json::object();
    j["ok"] = ok;
    j["diagnostics"] = core::toJson(diagnostics);
    putOptional(j, "kind", kind);
    putOptional(j, "strategy", strategy);
    putOptional(j, "params", params);
    putOptional(j, "lookback", lookback);
    putOptional(j, "lookback_bars", lookbackBars);
    putOptional(j, "lookback_days", lookbackDays);
    putOptional(j, "max_bars", maxBars);
    putOptional(j, "fill", fill);
    putOptional(j, "setting_params", settingParams);
    putOptional(j, "rebalance", rebalance);
    putOptional(j, "adds", adds);
    putOptional(j, "scale_out", scaleOut);
    putOptional(j, "markets", markets);
    return j;
}

}  // namespace qm::core
