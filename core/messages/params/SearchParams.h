#pragma once
// The params of the "search" job.
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "core/json/Json.h"
#include "core/messages/PortfolioRun.h"
#include "core/messages/SearchFitness.h"
#include "core/messages/SearchMethod.h"
#include "core/messages/SearchRange.h"
#include "core/messages/SearchRequest.h"
#include "core/results/TriesRef.h"
#include "core/settings/RunSettings.h"
#include "core/values/JSONValue.h"

namespace qm::core {

struct SearchParams {
    std::optional<std::string> source;
    std::optional<PortfolioRun> portfolio;
    // A signals folder studied instead of a script ("signals", a path). Its "config" is then the
    // full configuration ({"strategy"?, "run"}), kept whole in `signalsConfig`; `run` is its "run".
    std::optional<std::string> signals;
    std::optional<JSONValue> signalsConfig;
    std::map<std::string, SearchRange> space;
    std::map<std::string, double> params;  // the fixed values
    SearchMethod method;
    SearchFitness fitness = SearchFitness::preset(SearchFitness::Preset::sharpe);
    RunSettings run;  // travels as "config": {"run": …}
    std::optional<int64_t> threads;
    std::optional<TriesRef> tries;
    std::string outDir;  // "out_dir"

    // Field by field, nothing checked: fixed to "params", settings to "config"."run", the study
    // folder as a plain path.
    static SearchParams of(const SearchRequest& request);

    static SearchParams fromJson(const JsonIn& in);
    // "source"?, "portfolio"?, "signals"?, "space", "params", "method", "fitness", "config", "threads"?,
    // "tries"?, "out_dir"
    Json toJson() const;
    // Adds the keys to `j` in the same order (a walk-forward's params hold them at its top level).
    void writeInto(Json& j) const;

    friend bool operator==(const SearchParams&, const SearchParams&) = default;
};

}  // namespace qm::core
