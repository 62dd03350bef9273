/*
 * Collects the values of one parameter that comparable runs tried. Runs are first narrowed to
 * eligible ones, then matched against the newest of them and against the current values of the
 * other parameters.
 */
#include "kit/Run/ParamTries.h"

#include <algorithm>

namespace qm::kit {

ParamTries::ParamTries(const std::string& param, const std::vector<RunDigest>& runs,
                       const std::map<std::string, double>& current) {
    std::vector<const RunDigest*> eligible;
    for (const auto& r : runs)
        if (r.params && !r.portfolio) eligible.push_back(&r);
    if (eligible.empty()) return;
    // The input is newest first, so this is the newest eligible run, even if it lacks the
    // parameter.
    const RunDigest& reference = *eligible.front();
    auto comparable = [&](const RunDigest& r) {
        if (!r.params->count(param)) return false;
        if (r.manifest.scriptHash != reference.manifest.scriptHash) return false;
        if (r.manifest.dataFingerprint != reference.manifest.dataFingerprint) return false;
        if (r.settings != reference.settings) return false;
        for (const auto& [name, value] : current) {
            if (name == param) continue;
            auto it = r.params->find(name);
            if (it == r.params->end() || it->second != value) return false;
        }
        return true;
    };
    int64_t count = 0;
    for (const RunDigest* r : eligible) {
        if (!comparable(*r)) continue;
        // Counted before duplicates are dropped: with 5 eligible runs, 3 comparable and two of
        // those sharing a value, there are 2 tries and 2 others.
        ++count;
        const double value = r->params->at(param);
        // The first run seen for a value is kept, which is the newest.
        if (std::any_of(tries.begin(), tries.end(), [&](const Try& t) { return t.value == value; })) continue;
        tries.push_back(Try{value, r->url.filename().string(), r->metrics ? r->metrics->sharpe : std::nullopt,
                            r->metrics ? r->metrics->cagr : std::nullopt});
    }
    std::stable_sort(tries.begin(), tries.end(), [](const Try& a, const Try& b) { return a.value < b.value; });
    others = static_cast<int64_t>(eligible.size()) - count;
}

}  // namespace qm::kit
