/*
 * Holds a finished walk-forward's output folder, fold count and luck figures, and converts them to
 * and from JSON, leaving the luck object to its own type.
 */
#pragma once
// The result of the "walkforward" job.
#include <cstdint>
#include <string>

#include "core/json/Json.h"
#include "core/messages/WalkForwardLuck.h"

namespace qm::core {

struct WalkForwardSummary {
    std::string outDir;  // "out_dir"
    int64_t folds = 0;   // "n_folds"
    WalkForwardLuck luck;

    static WalkForwardSummary fromJson(const JsonIn& in) {
        auto o = in.object();
        WalkForwardSummary s;
        s.outDir = o.required<std::string>("out_dir");
        // The luck object has an "n_folds" of its own. The two are stored separately and not
        // compared, so code that changes one must also set the other.
        s.folds = o.required<int64_t>("n_folds");
        s.luck = o.required<WalkForwardLuck>("luck");
        return s;
    }
    // "out_dir", "n_folds", "luck" (the engine writes it)
    Json toJson() const {
        Json j = Json::object();
        j["out_dir"] = outDir;
        j["n_folds"] = folds;
        j["luck"] = luck.toJson();
        return j;
    }

    friend bool operator==(const WalkForwardSummary&, const WalkForwardSummary&) = default;
};

}  // namespace qm::core
