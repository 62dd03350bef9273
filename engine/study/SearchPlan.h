#pragma once
// What a search varies and how many trials it runs, checked against the search limits: the axes
// made from the requested space and the declared parameters, the fixed values, the method, and for
// a portfolio the strategy weights that rule out some combinations.
#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/messages/ParamInfo.h"
#include "core/messages/SearchMethod.h"
#include "core/messages/SearchRange.h"
#include "engine/study/TrialEvaluator.h"

namespace qm::engine::study {

// A search that cannot start; what() is the sentence the user sees.
class SearchRefusal : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class SearchPlan {
public:
    struct Axis {
        std::string name;  // "fast", or "0.fast" and "0.weight" in a portfolio
        core::SearchRange range;
        std::vector<double> values;
        bool isWeight = false;
        int64_t strategy = -1;  // the strategy a weight axis sets
    };

    struct Input {
        std::map<std::string, core::SearchRange> space;
        std::map<std::string, double> fixed;
        core::SearchMethod method;
        // The parameters the subject declares; for a portfolio named "<i>.<param>".
        std::vector<core::ParamInfo> declared;
        // A portfolio's strategy weights in parts per million; empty for a script.
        std::vector<int64_t> weights;
    };

    // Builds the plan, or throws SearchRefusal with the first reason the search cannot start.
    static SearchPlan make(const Input& input);

    const std::vector<Axis>& axes() const { return axes_; }
    const std::map<std::string, double>& fixed() const { return fixed_; }
    const core::SearchMethod& method() const { return method_; }
    bool isPortfolio() const { return !weights_.empty(); }

    // The number of combinations, at most maxTrials for a grid; nothing when it overflows.
    std::optional<int64_t> gridSize() const { return gridSize_; }
    // How many trials the method runs, left-out combinations included for a grid.
    int64_t trialCount() const { return trialCount_; }
    // Grid combinations whose weights are not a valid portfolio; 0 for other methods.
    int64_t leftOut() const { return leftOut_; }
    // Trials the search runs: trialCount − leftOut.
    int64_t runCount() const { return trialCount_ - leftOut_; }
    // The method picks its trials from how earlier ones did, rather than trying every combination.
    bool adapts() const { return adapts_; }

    // Whether a combination (one position per axis) is a valid setting: every strategy keeps a
    // weight of at least 1 ppm and the weights add up to at most 1,000,000 ppm.
    bool valid(const std::vector<int64_t>& index) const;
    // The setting of a combination: values by axis, and the full parameter map.
    TrialSetting setting(int64_t trial, std::optional<int64_t> generation, std::vector<int64_t> index) const;

    // The combination at a position of the grid order (the first axis varies slowest).
    std::vector<int64_t> combination(int64_t position) const;

private:
    std::vector<Axis> axes_;
    std::map<std::string, double> fixed_;
    core::SearchMethod method_;
    std::vector<int64_t> weights_;
    std::optional<int64_t> gridSize_;
    int64_t trialCount_ = 0;
    int64_t leftOut_ = 0;
    bool adapts_ = false;
};

}  // namespace qm::engine::study
