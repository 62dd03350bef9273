#include "engine/study/StudySubject.h"

#include <cmath>

#include "engine/lang/Plan.h"
#include "engine/sim/RunJob.h"
#include "engine/sim/SharedBars.h"
#include "engine/sim/Simulation.h"
#include "engine/stats/RunMetrics.h"
#include "engine/stats/Series.h"
#include "engine/study/TrialFigures.h"

namespace qm::engine::study {

StudySubject::StudySubject(std::string source, std::shared_ptr<const data::OpenStore> open)
    : source_(std::move(source)), open_(std::move(open)) {
    if (!open_) throw sim::SimError("NO_DATA", "No data is open: open a data store first.");
    analysis_ = lang::analyse(source_);
    const auto errors = analysis_.check.errors();
    if (!errors.empty()) {
        core::Json diags = core::Json::array();
        for (const auto& e : errors) diags.push_back(e.toJson());
        throw sim::SimDetailedError("SCRIPT_ERROR", errors.front().message, core::Json{{"diagnostics", diags}});
    }
    if (analysis_.script.kind && *analysis_.script.kind != "strategy")
        throw sim::SimError("BAD_REQUEST", "The script is a scan: only strategies can be searched.");
    declared_ = analysis_.check.params.value_or(std::vector<core::ParamInfo>{});
    shared_ = std::make_shared<lang::SharedColumns>();
    sharedBars_ = std::make_shared<sim::SharedBars>();
}

sim::SimOptions StudySubject::options() const {
    sim::SimOptions o;
    if (shareColumns_) {
        o.sharedColumns = shared_.get();
        o.sharedBars = sharedBars_.get();
    }
    return o;
}

std::map<std::string, double> StudySubject::values(const std::map<std::string, double>& params) const {
    std::map<std::string, double> v;
    for (const auto& d : analysis_.params)
        if (d.valid && !v.count(d.name)) v[d.name] = d.def;
    for (const auto& [name, raw] : params) {
        auto it = analysis_.paramIndex.find(name);
        if (it == analysis_.paramIndex.end())
            throw sim::SimError("BAD_REQUEST", "The script declares no param `" + name + "`.");
        if (!std::isfinite(raw)) throw sim::SimError("BAD_REQUEST", "The param `" + name + "` has no finite value.");
        const lang::ParamDecl& d = analysis_.params[static_cast<size_t>(it->second)];
        v[name] = d.whole ? std::round(raw) : raw;
    }
    return v;
}

sim::SimResult StudySubject::simulate(const std::map<std::string, double>& params, const core::RunSettings& settings,
                                      const sim::SimControl& control) const {
    const auto vals = values(params);
    std::optional<lang::Plan> plan;
    try {
        plan = lang::Plan::compile(analysis_, vals);
    } catch (const lang::PlanError& e) {
        throw sim::SimError("SCRIPT_ERROR", e.what());
    }
    return sim::simulate(*open_, analysis_, *plan, settings, control, options());
}

sim::SimResult StudySubject::simulateByDay(const std::vector<std::pair<core::Day, std::map<std::string, double>>>& settingsByDay,
                                           const core::RunSettings& settings, const sim::SimControl& control) const {
    if (settingsByDay.empty()) throw sim::SimError("BAD_REQUEST", "The run has no setting to trade.");
    std::vector<lang::Plan> plans;
    plans.reserve(settingsByDay.size());
    try {
        for (const auto& [day, params] : settingsByDay) plans.push_back(lang::Plan::compile(analysis_, values(params)));
    } catch (const lang::PlanError& e) {
        throw sim::SimError("SCRIPT_ERROR", e.what());
    }
    sim::SimOptions o = options();
    for (size_t i = 1; i < plans.size(); ++i) o.plansFrom.push_back({settingsByDay[i].first, &plans[i]});
    return sim::simulate(*open_, analysis_, plans.front(), settings, control, o);
}

TrialRun StudySubject::run(const std::map<std::string, double>& params, const core::RunSettings& settings,
                           const core::SearchFitness& fitness, const std::function<bool()>& cancelled) const {
    sim::SimControl control;
    control.cancelled = cancelled;
    control.threads = 1;  // the trials themselves run in parallel
    return measure(simulate(params, settings, control), fitness);
}

TrialRun StudySubject::measure(const sim::SimResult& r, const core::SearchFitness& fitness) {
    TrialRun t;
    t.result.wipedOut = r.status.type == core::RunStatus::Kind::wipedOut;
    if (r.daily.empty()) return t;
    const stats::TimeWeighted tw = stats::timeWeighted(r.daily, r.flows);
    t.returns.reserve(tw.index.size());
    for (size_t i = 1; i < tw.index.size(); ++i)
        t.returns.push_back(tw.index[i - 1] > 0 ? tw.index[i] / tw.index[i - 1] - 1.0 : 0.0);
    if (r.benchmark && r.benchmark->size() == r.daily.size()) {
        bool aligned = true;
        for (size_t i = 0; i < r.daily.size() && aligned; ++i) aligned = (*r.benchmark)[i].day == r.daily[i].day;
        if (aligned)
            for (size_t i = 1; i < r.benchmark->size(); ++i) {
                const double prev = static_cast<double>((*r.benchmark)[i - 1].equity.micros);
                const double now = static_cast<double>((*r.benchmark)[i].equity.micros);
                t.benchmark.push_back(prev > 0 ? now / prev - 1.0 : 0.0);
            }
    }
    t.periodSharpe = stats::periodSharpe(t.returns);

    stats::RunMetricsInput in;
    in.daily = r.daily;
    in.trades = r.trades;
    in.flows = r.flows;
    in.tradedValue = r.tradedValue;
    if (r.benchmark) in.benchmark = *r.benchmark;
    t.metrics = stats::runMetrics(in);
    const int64_t ppy = t.metrics->daysPerYear();
    std::optional<double> volatility;
    if (t.returns.size() >= 2) volatility = stats::sampleDeviation(t.returns) * std::sqrt(static_cast<double>(ppy));
    t.result = trialResult(*t.metrics, t.result.wipedOut, fitness, volatility);
    return t;
}

}  // namespace qm::engine::study
