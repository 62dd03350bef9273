#pragma once
// What a search asks of one trial: a setting of the searched parameters goes in, the trial's
// figures come out. The search machinery knows nothing of how a trial is simulated; the search
// and walk-forward jobs hand it an evaluator that runs the simulation.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace qm::engine::study {

// One setting a search tries.
struct TrialSetting {
    int64_t trial = 0;                    // numbered from 0 in the order the search consumes results
    std::optional<int64_t> generation;    // adaptive searches only
    std::vector<int64_t> index;           // per axis, the position of the value in the axis's list
    std::vector<double> values;           // per axis, the value itself
    std::map<std::string, double> params;  // fixed values overlaid with the axis values, by name

    friend bool operator==(const TrialSetting&, const TrialSetting&) = default;
};

// A trial's figures, as the trials table lists them; absent figures are empty cells.
struct TrialResult {
    std::optional<double> fitness;
    std::optional<double> cagr;
    std::optional<double> maxDrawdown;
    std::optional<double> sharpe;
    std::optional<double> sortino;
    std::optional<double> mar;
    std::optional<double> upi;
    int64_t trades = 0;
    std::optional<double> exposure;
    bool wipedOut = false;

    friend bool operator==(const TrialResult&, const TrialResult&) = default;
};

// Evaluates one trial. Called from several threads at once, so it must not share mutable state
// without its own locking; the result must depend on the setting alone.
using TrialEvaluator = std::function<TrialResult(const TrialSetting&)>;

}  // namespace qm::engine::study
