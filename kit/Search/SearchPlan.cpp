/*
 * Plans a parameter search, from the axes that can vary to the number of trials and the reason it
 * can't start. Both constructors reduce their input to one list of parameters and hand it to make,
 * which fills the axes, the setup and the fixed values; a portfolio's weights become extra axes
 * beside its strategies' parameters. The counting methods then read those axes afresh on each
 * call, and blocker combines them into the first message to show. An empty optional from a count
 * means that it can't be given, not that it is zero.
 */
#include "kit/Search/SearchPlan.h"

#include <algorithm>
#include <cmath>

#include "core/study/StudyPortfolio.h"

namespace qm::kit {

namespace {

const char* kNarrowSentence = "Narrow the ranges, or use a random sample or a genetic or CMA-ES search.";

// "0.weight": digits, a full stop and exactly "weight".
bool isWeightName(const std::string& name) {
    // Splitting at the first full stop means "0.x.weight" is no weight name, since all that
    // follows it must match.
    const size_t dot = name.find('.');
    if (dot == std::string::npos || dot == 0) return false;
    for (size_t i = 0; i < dot; ++i)
        if (name[i] < '0' || name[i] > '9') return false;
    return std::string_view(name).substr(dot + 1) == SearchPlan::weight;
}

// The -1 for an unusable value relies on leftOut rejecting weights below 1.
int64_t roundHalfAway(double v) {
    const double r = std::round(v);
    // Out of range of parts per million: never a valid weight, so it counts as left out.
    return std::isfinite(r) && std::fabs(r) < 9.2e18 ? int64_t(r) : -1;
}

}  // namespace

// A weight's range is centred on the nearest multiple of 5 and reaches 20 either way, kept within
// 5 and 100. A default of 33 gives 35, so 15 to 55; a default of 0 gives 5 to 20.
core::SearchRange SearchPlan::Axis::defaultRange() const {
    if (!isWeight) return info.declaredRange();
    const double x = double(roundHalfAway(info.defaultValue / 5)) * 5;
    return {std::max(x - 20, 5.0), std::min(x + 20, 100.0), 5};
}

// Goes through the current parameters, not the saved ones, so saved values whose parameter no
// longer exists drop out. A value that doesn't fit is dropped too, not clamped.
std::map<std::string, double> SearchPlan::acceptedValues(const std::vector<core::ParamInfo>& params,
                                                         const std::map<std::string, double>& saved) {
    std::map<std::string, double> out;
    for (const auto& p : params) {
        auto it = saved.find(p.name);
        if (it == saved.end()) continue;
        const double v = it->second;
        if (!std::isfinite(v)) continue;
        // The slack grows with the width of the range but is at least 1e-9: a range of 0 to 200
        // allows 2e-7 beyond either end.
        const double tolerance = std::max(1.0, std::fabs(p.hi - p.lo)) * 1e-9;
        if (v < p.lo - tolerance || v > p.hi + tolerance) continue;
        if (auto whole = p.wholeRange()) {
            // Rounding noise is snapped away, so 3.0000000001 is stored as 3, while 2.5 is
            // refused.
            const double r = std::round(v);
            if (std::fabs(v - r) > 1e-9 || r < double(whole->first) || r > double(whole->second)) continue;
            out[p.name] = r;
        } else {
            out[p.name] = v;
        }
    }
    return out;
}

SearchPlan::SearchPlan(const std::vector<core::ParamInfo>& params, const std::optional<ScriptSettings>& settings) {
    make(params, settings.value_or(ScriptSettings{}));
}

SearchPlan::SearchPlan(const std::vector<std::vector<core::ParamInfo>>& strategyParams, const core::PortfolioSpec& spec,
                       const std::optional<ScriptSettings>& settings) {
    std::vector<core::ParamInfo> params;
    for (size_t i = 0; i < strategyParams.size(); ++i)
        for (const auto& p : strategyParams[i]) {
            // A strategy parameter named like the strategy's weight axis would share its name;
            // the weight axis keeps it, and the parameter runs at its value.
            if (p.name == weight) continue;
            // The strategy's index in front keeps equal names apart: two strategies with a
            // "length" give "0.length" and "1.length".
            params.push_back(p.named(std::to_string(i) + "." + p.name));
        }
    for (size_t i = 0; i < spec.strategies.size(); ++i) {
        core::ParamInfo w;
        w.name = std::to_string(i) + "." + std::string(weight);
        // Weights are stored in parts per million and searched in percent: 250,000 becomes 25.
        w.defaultValue = double(spec.strategies[i].weight) / 10'000.0;
        w.lo = 0;
        w.hi = 100;
        w.step = 1;
        params.push_back(std::move(w));
        // Kept in strategy order, as leftOut indexes it by strategy number. It must be filled
        // before make runs, which tells a portfolio from a script by whether it is empty.
        weights.push_back(spec.strategies[i].weight);
    }
    ScriptSettings used = settings.value_or(ScriptSettings{});
    // Only the saved ranges and search setup are kept from the settings; the parameter values come
    // from the portfolio's own strategies.
    used.params.clear();
    for (size_t i = 0; i < spec.strategies.size(); ++i)
        for (const auto& [name, v] : spec.strategies[i].params) used.params[std::to_string(i) + "." + name] = v;
    make(params, used);
}

void SearchPlan::make(const std::vector<core::ParamInfo>& params, const ScriptSettings& settings) {
    axes.reserve(params.size());
    for (const auto& p : params) {
        Axis a;
        a.info = p;
        // In a single script weights is empty, so a parameter that happens to be called "0.weight"
        // stays an ordinary one.
        a.isWeight = !weights.empty() && isWeightName(p.name);
        if (auto saved = settings.space.find(p.name); saved != settings.space.end()) {
            a.range = saved->second.range;
            a.on = saved->second.on;
        } else {
            a.range = a.defaultRange();
            a.on = a.defaultOn();
        }
        // Worked out once here; the counts and blocker read this list or its problem, so a later
        // change to the range needs the values computed again.
        a.values = SearchSpace::values(a.range, p);
        axes.push_back(std::move(a));
    }
    setup = settings.search.value_or(defaultSetup());
    for (const auto& [name, v] : acceptedValues(params, settings.params)) {
        auto axis = std::find_if(axes.begin(), axes.end(), [&name = name](const Axis& a) { return a.info.name == name; });
        // Only axes that are switched off get a fixed value. A searched one takes its values from
        // its range, and a weight is held in weights.
        if (axis != axes.end() && !axis->on && !axis->isWeight) fixed[name] = v;
    }
    isPortfolio = !weights.empty();
}

std::vector<SearchPlan::Axis> SearchPlan::searched() const {
    std::vector<Axis> out;
    for (const auto& a : axes)
        if (a.on) out.push_back(a);
    return out;
}

std::map<std::string, core::SearchRange> SearchPlan::space() const {
    std::map<std::string, core::SearchRange> out;
    for (const auto& a : axes)
        if (a.on) out[a.info.name] = a.range;
    return out;
}

// With nothing switched on the product is 1, the single run at fixed values. An axis without
// usable values, or a product beyond int64_t, gives none.
std::optional<int64_t> SearchPlan::gridSize() const {
    int64_t product = 1;
    for (const auto& a : axes) {
        if (!a.on) continue;
        if (!a.values.ok()) return std::nullopt;
        if (__builtin_mul_overflow(product, int64_t(a.values.list.size()), &product)) return std::nullopt;
    }
    return product;
}

// Unlike gridSize, this takes the chosen method into account.
std::optional<int64_t> SearchPlan::trialCount() const {
    std::vector<int64_t> counts;
    for (const auto& a : axes) {
        if (!a.on) continue;
        if (!a.values.ok()) return std::nullopt;
        counts.push_back(int64_t(a.values.list.size()));
    }
    return SearchSpace::trialCount(counts, setup.method());
}

// Counts the grid's trials whose weights can't be used together. Two weights searched over 40, 50
// and 60 make 9 combinations, of which 50+60, 60+50 and 60+60 exceed 100; with 4 values on another
// axis that is 3 × 4 = 12 trials. Without a weight axis the answer is 0; for methods other than
// the grid there is none.
std::optional<int64_t> SearchPlan::leftOut() const {
    std::vector<const Axis*> w;
    for (const auto& a : axes)
        if (a.on && a.isWeight) w.push_back(&a);
    if (w.empty()) return 0;
    if (setup.kind != SearchSetup::Kind::grid) return std::nullopt;
    std::vector<size_t> strategy;
    int64_t combinations = 1;
    for (const Axis* a : w) {
        auto split = core::StudyPortfolio::split(a->info.name);
        if (!split || split->strategy < 0 || split->strategy >= int64_t(weights.size()) || !a->values.ok()) return std::nullopt;
        strategy.push_back(size_t(split->strategy));
        // The cap bounds the loop below, which visits each weight combination.
        if (__builtin_mul_overflow(combinations, int64_t(a->values.list.size()), &combinations) || combinations > maxWeightCombinations)
            return std::nullopt;
    }
    // The other axes don't affect the sum of the weights, so their size is multiplied in at the
    // end instead of being walked.
    int64_t others = 1;
    for (const auto& a : axes) {
        if (!a.on || a.isWeight) continue;
        if (!a.values.ok()) return std::nullopt;
        if (__builtin_mul_overflow(others, int64_t(a.values.list.size()), &others)) return std::nullopt;
    }
    // Each searched value in parts per million, once.
    std::vector<std::vector<int64_t>> ppm(w.size());
    // Whole numbers make the comparison with 1,000,000 exact, where sums of fractional percentages
    // could land just above 100.
    for (size_t k = 0; k < w.size(); ++k)
        for (double v : w[k]->values.list) ppm[k].push_back(roundHalfAway(v * 10'000.0));
    // Every combination, as an odometer over the weight axes.
    std::vector<size_t> at(w.size(), 0);
    int64_t leftOutCombinations = 0;
    // Starts from the portfolio's weights so that strategies whose weight isn't searched still
    // count towards the total.
    std::vector<int64_t> current = weights;
    while (true) {
        for (size_t k = 0; k < w.size(); ++k) current[strategy[k]] = ppm[k][at[k]];
        int64_t total = 0;
        bool out = false;
        for (int64_t c : current) {
            if (c < 1) out = true;
            if (__builtin_add_overflow(total, c, &total)) out = true;
        }
        if (out || total > 1'000'000) ++leftOutCombinations;
        // The first axis turns fastest. One that reaches its end returns to 0 and carries into the
        // next; when the last one wraps too, all combinations have been seen.
        size_t k = 0;
        while (k < w.size() && ++at[k] == ppm[k].size()) at[k++] = 0;
        if (k == w.size()) break;
    }
    int64_t result = 0;
    if (__builtin_mul_overflow(others, leftOutCombinations, &result)) return std::nullopt;
    return result;
}

std::optional<int64_t> SearchPlan::runCount() const {
    auto trials = trialCount();
    if (!trials) return std::nullopt;
    // An unknown number left out is taken as none, so the result can then be higher than what
    // really runs.
    return *trials - leftOut().value_or(0);
}

// A budget that covers the whole grid leaves nothing to adapt to, so the answer is then no. A grid
// too large to count is taken as larger than the budget.
bool SearchPlan::adapts() const {
    if (setup.kind != SearchSetup::Kind::genetic && setup.kind != SearchSetup::Kind::cmaes) return false;
    auto grid = gridSize();
    return !grid || setup.trials < *grid;
}

std::optional<std::string> SearchPlan::blocker(const QLocale& locale) const {
    bool anySearched = false;
    bool anyParameter = false;
    for (const auto& a : axes) {
        anySearched = anySearched || a.on;
        anyParameter = anyParameter || !a.isWeight;
    }
    if (!anySearched) {
        if (anyParameter) return isPortfolio ? "Choose at least one parameter or weight to vary." : "Choose at least one parameter to vary.";
        return isPortfolio ? "No strategy of this portfolio has parameters to search. Turn on a weight to search the weights."
                           : "This script has no parameters to search.";
    }
    // Has to come before the count: trialCount also gives none for an axis with a problem, and the
    // message would then blame the grid's size.
    for (const auto& a : axes)
        if (a.on && a.values.problem) return a.info.name + ": " + a.values.problem->description(locale);
    const auto trials = trialCount();
    if (!trials) return std::string("The grid is too large to count. ") + kNarrowSentence;
    if (*trials > SearchSpace::maxTrials)
        return (locale.toString(qlonglong(*trials)) + " trials is over the limit of " + locale.toString(qlonglong(SearchSpace::maxTrials)) + ". ")
                   .toStdString() +
               kNarrowSentence;
    if ((setup.kind == SearchSetup::Kind::genetic || setup.kind == SearchSetup::Kind::cmaes) && setup.trials < SearchSpace::minAdaptiveTrials) {
        // A small budget is accepted when it covers the grid: 6 combinations with 6 trials pass,
        // even if 6 is under the minimum.
        const auto grid = gridSize();
        if (!grid || *grid > setup.trials)
            return std::string("A ") + (setup.kind == SearchSetup::Kind::genetic ? "genetic" : "CMA-ES") + " search needs at least " +
                   std::to_string(SearchSpace::minAdaptiveTrials) + " trials, unless every combination fits in fewer.";
    }
    // Only a grid can get here with a known count. If some combinations remain, the search may go
    // ahead without the others.
    const auto left = leftOut();
    if (left && *left > 0 && *left == *trials) return "Every combination of weights adds up to more than 100%. Lower the weights\u2019 ranges.";
    if (setup.kind == SearchSetup::Kind::random && setup.samples < 1) return "A random search needs at least one trial.";
    return std::nullopt;
}

}  // namespace qm::kit
