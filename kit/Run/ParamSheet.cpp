/*
 * Fits numbers to a script's declared parameters. The constructor and runValues both pass a saved
 * value through accepts and then normalized, so the rows and the values sent with a run agree on
 * which saved values count. stepped ends in coerced, so a step obeys the same limits as a typed
 * value.
 */
#include "kit/Run/ParamSheet.h"

#include <algorithm>
#include <cmath>

namespace qm::kit {

namespace {

// The slack grows with the range: 0 to 1,000,000 allows 0.001 beyond either end.
double paramTolerance(const core::ParamInfo& info) { return 1e-9 * std::max(1.0, std::fabs(info.hi - info.lo)); }

}  // namespace

bool ParamRules::accepts(const core::ParamInfo& info, double x) {
    if (!std::isfinite(x)) return false;
    const double tol = paramTolerance(info);
    if (!(info.lo - tol <= x && x <= info.hi + tol)) return false;
    auto whole = info.wholeRange();
    if (!whole) return true;
    const double r = std::round(x);
    return std::fabs(x - r) <= 1e-9 && double(whole->first) <= r && r <= double(whole->second);
}

double ParamRules::normalized(const core::ParamInfo& info, double x) {
    return info.wholeRange() ? std::round(x) : x;
}

double ParamRules::coerced(const core::ParamInfo& info, double x) {
    if (!std::isfinite(x)) return info.defaultValue;
    double v = x <= info.lo ? info.lo : x;
    if (info.hi < v) v = info.hi;
    if (auto whole = info.wholeRange()) {
        // Rounding can leave the range again, as a hi of 9.5 becomes 10, so the whole range is
        // applied after it.
        v = std::round(v);
        if (v <= double(whole->first)) v = double(whole->first);
        if (v > double(whole->second)) v = double(whole->second);
    }
    return v;
}

double ParamRules::stepped(const core::ParamInfo& info, double x, int64_t n) {
    if (info.step > 0 && n != 0) {
        const double k = (x - info.lo) / info.step;
        // Without the 1e-9, stepping 0.3 up by 0.1 from lo 0 would stay put, because k comes out
        // just under 3. An off-grid value goes to the next grid line: with step 0.25, 0.3 moves up
        // to 0.5 or down to 0.25.
        const double moved = n > 0 ? std::floor(k + 1e-9) + double(n) : std::ceil(k - 1e-9) + double(n);
        double v = info.lo + info.step * moved;
        v = std::round(v * 1e9) / 1e9;
        return coerced(info, v);
    }
    return coerced(info, x);
}

ParamSheet::ParamSheet(const std::vector<core::ParamInfo>& params, const std::map<std::string, double>& saved) {
    for (const auto& p : params) {
        auto it = saved.find(p.name);
        if (it == saved.end())
            rows.push_back({p, p.defaultValue, std::nullopt});
        else if (ParamRules::accepts(p, it->second))
            rows.push_back({p, ParamRules::normalized(p, it->second), std::nullopt});
        else
            rows.push_back({p, p.defaultValue, it->second});
    }
    for (const auto& [name, value] : saved) {
        const bool declared = std::any_of(params.begin(), params.end(), [&name = name](const auto& p) { return p.name == name; });
        if (!declared) undeclared.push_back(name);
    }
}

std::map<std::string, double> ParamSheet::runValues(const std::optional<std::vector<core::ParamInfo>>& params,
                                                    const std::map<std::string, double>& saved) {
    if (!params) return saved;
    std::map<std::string, double> out;
    for (const auto& p : *params) {
        auto it = saved.find(p.name);
        // A refused or unsaved parameter is left out here, not sent with its default.
        if (it != saved.end() && ParamRules::accepts(p, it->second)) out[p.name] = ParamRules::normalized(p, it->second);
    }
    return out;
}

}  // namespace qm::kit
