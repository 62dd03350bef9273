#pragma once
// What a parameter search of one script or one portfolio will vary, and whether it can start: one
// axis per declared parameter (for a portfolio, per parameter of every strategy, named "1.fast",
// then one weight axis per strategy, "0.weight", in percent), the search setup, the fixed values
// sent with the search, and the counts and the one sentence that blocks it. A plain value, built
// afresh from the script's latest check and the saved settings whenever it is needed.
#include <QLocale>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/messages/ParamInfo.h"
#include "core/records/PortfolioSpec.h"
#include "kit/Model/ScriptSettings.h"
#include "kit/Search/SearchSpace.h"

namespace qm::kit {

class SearchPlan {
public:
    // The suffix of a strategy's weight axis ("0.weight").
    static constexpr std::string_view weight = "weight";
    // The most combinations of searched weights that `leftOut` goes through; beyond it the count
    // is not known (such a grid is over the trial limit anyway).
    static constexpr int64_t maxWeightCombinations = 10'000;

    struct Axis {
        core::ParamInfo info;
        core::SearchRange range;
        bool on = true;
        SearchSpace::Values values;
        bool isWeight = false;

        const std::string& name() const { return info.name; }
        // A weight axis: 20 points either side of its weight rounded to 5 (within 5 to 100), step 5;
        // any other axis: the declared range.
        core::SearchRange defaultRange() const;
        bool defaultOn() const { return !isWeight; }
        bool isCustom() const { return !(range == defaultRange()); }

        friend bool operator==(const Axis&, const Axis&) = default;
    };

    // The default setup: grid, 200 samples, 500 trials, seed 1, Sharpe.
    static SearchSetup defaultSetup() { return SearchSetup{}; }

    // A script's plan from its declared parameters and saved settings.
    SearchPlan(const std::vector<core::ParamInfo>& params, const std::optional<ScriptSettings>& settings);
    // A portfolio's plan: one list of declared parameters per strategy of `spec`, and the
    // portfolio's saved settings (whose saved values give way to the portfolio file's overrides).
    SearchPlan(const std::vector<std::vector<core::ParamInfo>>& strategyParams, const core::PortfolioSpec& spec,
               const std::optional<ScriptSettings>& settings);

    std::vector<Axis> axes;
    SearchSetup setup;
    std::map<std::string, double> fixed;
    bool isPortfolio = false;
    std::vector<int64_t> weights;  // parts per million, per strategy

    std::vector<Axis> searched() const;
    // Each searched axis's name and range, as the search request sends it.
    std::map<std::string, core::SearchRange> space() const;
    std::optional<int64_t> gridSize() const;
    std::optional<int64_t> trialCount() const;
    // Grid trials the engine skips because their weights add up to more than 100% or leave a
    // strategy at nothing; none when not a grid or when it can't be counted.
    std::optional<int64_t> leftOut() const;
    std::optional<int64_t> runCount() const;
    bool adapts() const;
    // Why the search can't start, or none.
    std::optional<std::string> blocker(const QLocale& locale = QLocale()) const;

    // The saved values the parameters accept: finite, within lo to hi (with a tolerance of
    // max(1, |hi − lo|) × 1e-9), and for a whole-number parameter within 1e-9 of a whole number
    // inside its whole range, which is then taken.
    static std::map<std::string, double> acceptedValues(const std::vector<core::ParamInfo>& params,
                                                        const std::map<std::string, double>& saved);

    friend bool operator==(const SearchPlan&, const SearchPlan&) = default;

private:
    SearchPlan() = default;
    void make(const std::vector<core::ParamInfo>& params, const ScriptSettings& settings);
};

}  // namespace qm::kit
