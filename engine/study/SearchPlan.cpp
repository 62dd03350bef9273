/*
 * Turns a search request into a checked plan, throwing SearchRefusal with a readable message when
 * the request can't be run. Making a plan resolves each searched name to its list of values, keeps
 * the other given parameters as fixed, and counts the trials. Afterwards a grid position becomes
 * one value index per axis, the index is tested against the portfolio's weights, and then it
 * becomes the parameter values of a trial. Index vectors follow the order of the plan's axes
 * throughout.
 */
#include "engine/study/SearchPlan.h"

#include <charconv>
#include <cmath>

#include "engine/data/TextScan.h"
#include "engine/study/SearchSpace.h"

namespace qm::engine::study {

namespace {

constexpr const char* kNarrow = "Narrow the ranges, or use a random sample or a genetic or CMA-ES search.";

// The strategy of a weight axis "<i>.weight", when the name is one.
std::optional<int64_t> planWeightStrategy(const std::string& name) {
    // The digits must fill everything before the first dot: "2.weight" gives 2, while "2x.weight"
    // and "-1.weight" give nothing.
    auto dot = name.find('.');
    if (dot == std::string::npos || dot == 0 || name.substr(dot + 1) != "weight") return std::nullopt;
    int64_t i = 0;
    auto r = std::from_chars(name.data(), name.data() + dot, i);
    if (r.ec != std::errc() || r.ptr != name.data() + dot || i < 0) return std::nullopt;
    return i;
}

// 100 percent is 1,000,000, so 12.5 becomes 125,000. Rounding, not truncation, keeps a percentage
// with no exact binary form from losing a unit.
int64_t planPercentToPpm(double percent) { return static_cast<int64_t>(std::llround(percent * 10000.0)); }

}  // namespace

SearchPlan SearchPlan::make(const Input& input) {
    SearchPlan plan;
    plan.method_ = input.method;
    plan.weights_ = input.weights;
    const bool portfolio = !input.weights.empty();

    std::map<std::string, core::ParamInfo> declared;
    for (const auto& p : input.declared) declared.emplace(p.name, p);
    // Weights are declared like parameters, in percent, so the loops below handle both alike: a
    // weight of 250000 gets the default 25. A declaration already present under the same name is
    // kept.
    for (size_t i = 0; i < input.weights.size(); ++i) {
        core::ParamInfo w;
        w.name = std::to_string(i) + ".weight";
        w.defaultValue = static_cast<double>(input.weights[i]) / 10000.0;
        w.lo = 0;
        w.hi = 100;
        w.step = 1;
        declared.try_emplace(w.name, w);
    }

    // An empty space is refused in every case; the flag only picks the message. In a portfolio,
    // weight names don't count as parameters.
    if (input.space.empty()) {
        bool hasParameters = false;
        for (const auto& p : input.declared)
            if (!(portfolio && planWeightStrategy(p.name))) hasParameters = true;
        if (portfolio)
            throw SearchRefusal(hasParameters ? "Choose at least one parameter or weight to vary."
                                              : "No strategy of this portfolio has parameters to search. Turn on a weight to search the weights.");
        throw SearchRefusal(hasParameters ? "Choose at least one parameter to vary." : "This script has no parameters to search.");
    }

    for (const auto& [name, range] : input.space) {
        auto found = declared.find(name);
        if (found == declared.end())
            throw SearchRefusal(name + (portfolio ? ": no strategy of the portfolio declares this parameter."
                                                  : ": the script declares no such parameter."));
        Axis axis;
        axis.name = name;
        axis.range = range;
        auto values = SearchSpace::values(range, found->second);
        if (auto* problem = std::get_if<SearchSpace::Problem>(&values)) throw SearchRefusal(name + ": " + problem->description());
        axis.values = std::move(std::get<std::vector<double>>(values));
        if (portfolio) {
            // The bound matters because valid() uses the strategy number to index the weights. A
            // name outside it stays an ordinary axis.
            if (auto s = planWeightStrategy(name); s && *s < static_cast<int64_t>(input.weights.size())) {
                axis.isWeight = true;
                axis.strategy = *s;
            }
        }
        plan.axes_.push_back(std::move(axis));
    }
    // Names and values are checked even for parameters that are also searched, but the axis then
    // wins and the fixed value is dropped.
    for (const auto& [name, value] : input.fixed) {
        if (!declared.count(name))
            throw SearchRefusal(name + (portfolio ? ": no strategy of the portfolio declares this parameter."
                                                  : ": the script declares no such parameter."));
        if (!std::isfinite(value)) throw SearchRefusal(name + ": the value must be a number.");
        if (!input.space.count(name)) plan.fixed_.emplace(name, value);
    }

    std::vector<int64_t> counts;
    for (const auto& a : plan.axes_) counts.push_back(static_cast<int64_t>(a.values.size()));
    plan.gridSize_ = SearchSpace::gridSize(counts);
    auto trials = SearchSpace::trialCount(counts, input.method);
    if (!trials) throw SearchRefusal(std::string("The grid is too large to count. ") + kNarrow);
    if (*trials > SearchSpace::maxTrials)
        throw SearchRefusal(groupedInteger(*trials) + " trials is over the limit of " + groupedInteger(SearchSpace::maxTrials) + ". " + kNarrow);
    plan.trialCount_ = *trials;

    using K = core::SearchMethod::Kind;
    // An empty grid size counts as larger than the requested trials. A search whose trials cover
    // the whole grid escapes the minimum and doesn't adapt: 40 combinations with 50 trials, or
    // with exactly 40, leave adapts_ false.
    const bool adaptive = input.method.kind == K::genetic || input.method.kind == K::cmaes;
    if (adaptive && input.method.trials < SearchSpace::minAdaptiveTrials &&
        (!plan.gridSize_ || *plan.gridSize_ > input.method.trials))
        throw SearchRefusal(std::string("A ") + (input.method.kind == K::genetic ? "genetic" : "CMA-ES") + " search needs at least " +
                            data::grouped(SearchSpace::minAdaptiveTrials) + " trials, unless every combination fits in fewer.");
    plan.adapts_ = adaptive && (!plan.gridSize_ || input.method.trials < *plan.gridSize_);

    if (input.method.kind == K::grid) {
        // Combinations of the weight axes that are not a valid portfolio, times the rest.
        std::vector<size_t> weightAxes;
        int64_t others = 1;
        for (size_t i = 0; i < plan.axes_.size(); ++i) {
            if (plan.axes_[i].isWeight)
                weightAxes.push_back(i);
            else
                others *= static_cast<int64_t>(plan.axes_[i].values.size());
        }
        // Validity depends on the weight axes alone, so only their combinations are walked and the
        // invalid ones multiplied by the rest. With 25 weight combinations, 4 of them invalid, and
        // another axis of 3 values, 12 trials are left out. The other axes stay at index 0, which
        // valid() ignores.
        if (!weightAxes.empty()) {
            int64_t combos = 1;
            for (size_t i : weightAxes) combos *= static_cast<int64_t>(plan.axes_[i].values.size());
            std::vector<int64_t> index(plan.axes_.size(), 0);
            int64_t invalid = 0;
            for (int64_t c = 0; c < combos; ++c) {
                int64_t rest = c;
                for (auto it = weightAxes.rbegin(); it != weightAxes.rend(); ++it) {
                    int64_t n = static_cast<int64_t>(plan.axes_[*it].values.size());
                    index[*it] = rest % n;
                    rest /= n;
                }
                if (!plan.valid(index)) ++invalid;
            }
            plan.leftOut_ = others * invalid;
        }
    }
    // The left-out count is worked out only for a grid, so other methods can't be refused here.
    if (plan.leftOut_ > 0 && plan.leftOut_ == plan.trialCount_)
        throw SearchRefusal("Every combination of weights adds up to more than 100%. Lower the weights\u2019 ranges.");
    if (input.method.kind == K::random && input.method.samples < 1) throw SearchRefusal("A random search needs at least one trial.");
    return plan;
}

// Searched weights replace the portfolio's own, and strategies without an axis keep theirs. Each
// must be at least 1 and the sum at most 1,000,000, so part may stay unallocated. With 400000 and
// 300000, searching the first accepts 70 percent and rejects 71, and 0 always fails.
bool SearchPlan::valid(const std::vector<int64_t>& index) const {
    if (weights_.empty()) return true;
    std::vector<int64_t> w = weights_;
    for (size_t i = 0; i < axes_.size(); ++i)
        if (axes_[i].isWeight) w[static_cast<size_t>(axes_[i].strategy)] = planPercentToPpm(axes_[i].values[static_cast<size_t>(index[i])]);
    int64_t sum = 0;
    for (int64_t x : w) {
        if (x < 1) return false;
        sum += x;
    }
    return sum <= 1000000;
}

// Needs one in-range index per axis. Values are listed in axis order and also stored by name over
// the fixed parameters. The index is moved only after the loop has read it.
TrialSetting SearchPlan::setting(int64_t trial, std::optional<int64_t> generation, std::vector<int64_t> index) const {
    TrialSetting s;
    s.trial = trial;
    s.generation = generation;
    s.params = fixed_;
    for (size_t i = 0; i < axes_.size(); ++i) {
        double v = axes_[i].values[static_cast<size_t>(index[i])];
        s.values.push_back(v);
        s.params[axes_[i].name] = v;
    }
    s.index = std::move(index);
    return s;
}

// Reads the position as a mixed-radix number whose last axis changes fastest. With axes of 3 and 4
// values, position 7 gives 7 % 4 = 3 for the last and 1 for the first. Position 12 wraps round to
// the first combination, so callers must stay below the grid size.
std::vector<int64_t> SearchPlan::combination(int64_t position) const {
    std::vector<int64_t> index(axes_.size(), 0);
    for (size_t k = axes_.size(); k-- > 0;) {
        int64_t n = static_cast<int64_t>(axes_[k].values.size());
        index[k] = position % n;
        position /= n;
    }
    return index;
}

}  // namespace qm::engine::study
