#pragma once
// The result of the "search" job: where the study went, how many trials ran, the best trial and
// the luck statistics.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/json/Json.h"
#include "core/messages/Luck.h"
#include "core/run/Metrics.h"

namespace qm::core {

struct SearchSummary {
    struct Best {
        int64_t trial = 0;
        std::map<std::string, double> params;
        std::optional<double> fitness;
        std::optional<Metrics> metrics;  // the trial's run figures, as in a run's "summary.json"

        static Best fromJson(const JsonIn& in);
        // "trial", "params", "fitness", "metrics"; absent ones left out
        Json toJson() const;
        friend bool operator==(const Best&, const Best&) = default;
    };

    std::string outDir;  // "out_dir"
    int64_t trials = 0;  // "n_trials"
    std::optional<Best> best;
    Luck luck;
    std::vector<std::string> files;

    static SearchSummary fromJson(const JsonIn& in);
    // "out_dir", "n_trials", "best", "luck", "files" (the engine writes it)
    Json toJson() const;

    friend bool operator==(const SearchSummary&, const SearchSummary&) = default;
};

}  // namespace qm::core
