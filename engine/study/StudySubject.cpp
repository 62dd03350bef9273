/*
 * Turns a setting of params into a simulated run and its figures, for a subject that is a script,
 * a signals folder or a portfolio. A constructor parses and checks the subject once; after that
 * the const methods branch on whether signals_ or portfolio_ is set, and treat the subject as a
 * script when neither is. Params pass through values(), which completes, checks and rounds them,
 * then into a compiled plan, a substituted description or a portfolio, and from there to the
 * simulator. run() adds measure(), which boils the result down to returns, metrics and fitness.
 * Trials of a script share columns and bars through the pointers that options() hands out.
 */
#include "engine/study/StudySubject.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/io/Files.h"

#include "core/io/Sha256.h"
#include "engine/lang/ColumnPool.h"
#include "engine/lang/Plan.h"
#include "engine/sim/RunJob.h"
#include "engine/sim/SharedBars.h"
#include "engine/sim/MemoryReuse.h"
#include "engine/sim/Signals.h"
#include "engine/sim/Simulation.h"
#include "engine/stats/RunMetrics.h"
#include "engine/stats/Series.h"
#include "engine/study/SearchSpace.h"
#include "engine/study/StudyPortfolio.h"
#include "engine/study/TrialFigures.h"

namespace qm::engine::study {

// The only constructor that fills analysis_, shared_ and sharedBars_; for the other kinds of
// subject the two pointers stay null and analysis_ stays as default-built, so code for those kinds
// must not reach for them.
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
    // A script that states no kind passes; only a stated kind other than a strategy is refused.
    if (analysis_.script.kind && *analysis_.script.kind != "strategy")
        throw sim::SimError("BAD_REQUEST", "The script is a scan: only strategies can be searched.");
    declared_ = analysis_.check.params.value_or(std::vector<core::ParamInfo>{});
    shared_ = std::make_shared<lang::SharedColumns>();
    sharedBars_ = std::make_shared<sim::SharedBars>();
}

namespace {

// The SHA-256 over a signals folder's signal files as they are on disk: each present file's name,
// its length and its bytes, in the fixed order of the kinds.
std::string subjectSignalsDigest(const std::filesystem::path& folder) {
    // Each file's name and length go in front of its bytes so that the borders between files
    // count. Without them, files holding “ab” and “c” would give the same text, and the same
    // digest, as files holding “a” and “bc”.
    std::string all;
    for (sim::SignalKind k : {sim::SignalKind::entriesLong, sim::SignalKind::entriesShort, sim::SignalKind::exitsLong,
                              sim::SignalKind::exitsShort, sim::SignalKind::levels, sim::SignalKind::universe}) {
        const std::filesystem::path file = folder / std::string(sim::signalFileName(k));
        std::error_code ec;
        // An absent file adds nothing, while an empty one still adds its name and a length of 0,
        // so the two cases give different digests. With the error code passed in, a failed lookup
        // counts as absent instead of throwing.
        if (!std::filesystem::is_regular_file(file, ec)) continue;
        std::string bytes;
        try {
            bytes = core::readRegularFile(file);
        } catch (const std::exception& e) {
            throw sim::SimError("SIGNALS_ERROR", "The signals file " + file.string() + " can’t be read: " + e.what());
        }
        all += std::string(sim::signalFileName(k)) + "\n" + std::to_string(bytes.size()) + "\n" + bytes;
    }
    return core::sha256Hex(all);
}

}  // namespace

// Works in steps that build on each other: rows, description, param defaults, declared ranges,
// digest, and last a trial substitution with the defaults. The parts are gathered in a local and
// moved into signals_ near the end, because values() and signalsStrategyOf() read them from there.
StudySubject::StudySubject(StudySignals signals, std::shared_ptr<const data::OpenStore> open) : open_(std::move(open)) {
    if (!open_) throw sim::SimError("NO_DATA", "No data is open: open a data store first.");
    if (signals.folder.empty()) throw sim::SimError("BAD_REQUEST", "The study names no signals folder.");
    if (!signals.config.is_null() && !signals.config.is_object())
        throw sim::SimError("BAD_REQUEST", "A study of a signals folder needs the full configuration, an object with "
                                           "“strategy” and “run”.");
    Signals s;
    s.folder = signals.folder;
    s.rows = sim::readSignalsForRun(signals.folder);
    // The given configuration wins over the folder's own. A null “strategy” counts as not given
    // and falls back to the folder, but one of another wrong type, such as a text, is taken here
    // and then refused by the object check below.
    if (signals.config.is_object() && signals.config.contains("strategy") && !signals.config["strategy"].is_null())
        s.strategy = signals.config["strategy"];
    else if (s.rows.config && s.rows.config->contains("strategy"))
        s.strategy = (*s.rows.config)["strategy"];
    if (!s.strategy.is_object())
        throw sim::SimError("BAD_REQUEST", "The signals folder " + signals.folder.string() +
                                               " comes with no strategy description: give one as the configuration’s “strategy”.");
    // The params, their defaults the values the rows were worked out with.
    if (auto it = s.strategy.find("params"); it != s.strategy.end() && it->is_object())
        for (const auto& [name, v] : it->items())
            if (v.is_number()) s.defaults[name] = v.get<double>();
    // These names decide where values() and paramProblem() round. A name that is no param does no
    // harm, since both look the name up in the defaults first.
    if (auto it = s.strategy.find("whole_params"); it != s.strategy.end() && it->is_array())
        for (const auto& w : *it)
            if (w.is_string()) s.whole.insert(w.get<std::string>());
    // Only the param names are kept, once each however many settings a param sets; boundSettings()
    // reads the description again when the paths are needed.
    if (auto it = s.strategy.find("bound"); it != s.strategy.end() && it->is_object())
        for (const auto& [path, b] : it->items())
            if (b.is_object() && b.contains("param") && b["param"].is_string()) s.bound.insert(b["param"].get<std::string>());
    std::map<std::string, core::ParamInfo> ranges;
    // Ranges are collected by name first and matched to the params afterwards. Entries without a
    // text name are skipped, and when a name comes twice the first entry stands, since emplace
    // doesn't overwrite.
    if (auto it = s.strategy.find("declared"); it != s.strategy.end() && it->is_array())
        for (const auto& d : *it) {
            if (!d.is_object() || !d.contains("name") || !d["name"].is_string()) continue;
            core::ParamInfo info;
            info.name = d["name"].get<std::string>();
            // A key that is missing or holds no number leaves the field as ParamInfo initialises
            // it.
            auto num = [&](const char* key, double& into) {
                if (d.contains(key) && d[key].is_number()) into = d[key].get<double>();
            };
            num("default", info.defaultValue);
            num("lo", info.lo);
            num("hi", info.hi);
            num("step", info.step);
            // Elements that aren't integers are dropped, but the list is set even if nothing
            // remains, so an empty array still differs from an absent one.
            if (d.contains("whole") && d["whole"].is_array()) {
                std::vector<int64_t> w;
                for (const auto& x : d["whole"])
                    if (x.is_number_integer()) w.push_back(x.get<int64_t>());
                info.whole = w;
            }
            ranges.emplace(info.name, info);
        }
    // The params with a numeric value lead here, not the declared ranges: a range whose name has
    // no such value is dropped, and declared_ comes out in name order because defaults is a sorted
    // map.
    for (const auto& [name, value] : s.defaults) {
        core::ParamInfo info;
        if (auto r = ranges.find(name); r != ranges.end()) {
            info = r->second;
        } else {
            // A description without the declared ranges: any value may be tried.
            info.name = name;
            // lowest() and not min(), which for a double is the smallest positive normal value and
            // would shut out zero and all negative values.
            info.lo = std::numeric_limits<double>::lowest();
            info.hi = std::numeric_limits<double>::max();
        }
        // The value the rows were worked out with replaces the declared default. With a declared
        // default of 14 and a params value of 20, the study's default is 20.
        info.defaultValue = value;
        declared_.push_back(std::move(info));
    }
    signalsDigest_ = subjectSignalsDigest(s.folder);
    signals_ = std::move(s);
    // The description must run on these rows and this data as it stands.
    (void)signalsStrategyOf(values({}));
}

// Analyses the strategies in order, so legs_[i] belongs to strategies[i]; values() relies on that
// when it takes the index from a flat name. The first strategy with errors ends the construction.
StudySubject::StudySubject(core::PortfolioRun portfolio, std::shared_ptr<const data::OpenStore> open) : open_(std::move(open)) {
    if (!open_) throw sim::SimError("NO_DATA", "No data is open: open a data store first.");
    if (portfolio.strategies.empty()) throw sim::SimError("BAD_REQUEST", "The portfolio has no strategies.");
    std::vector<std::vector<core::ParamInfo>> declared;
    for (size_t i = 0; i < portfolio.strategies.size(); ++i) {
        lang::Analysis a = lang::analyse(portfolio.strategies[i].source);
        const auto errors = a.check.errors();
        // An unnamed strategy is counted from one for the reader, so index 0 reads “strategy 1”,
        // while the “strategy” field of the error details and the flat param names count from
        // zero.
        const std::string who = portfolio.strategies[i].name.value_or("strategy " + std::to_string(i + 1));
        if (!errors.empty()) {
            core::Json diags = core::Json::array();
            for (const auto& e : errors) diags.push_back(e.toJson());
            throw sim::SimDetailedError("SCRIPT_ERROR", who + ": " + errors.front().message,
                                        core::Json{{"diagnostics", diags}, {"strategy", static_cast<int64_t>(i)}});
        }
        if (a.script.kind && *a.script.kind != "strategy")
            throw sim::SimError("BAD_REQUEST", who + " is a scan: only strategies can be searched.");
        declared.push_back(a.check.params.value_or(std::vector<core::ParamInfo>{}));
        legs_.push_back(std::move(a));
    }
    declared_ = portfolioDeclared(portfolio, declared);
    // A zero byte closes each source, so scripts “ab” and “c” hash differently from “a” and “bc”.
    // It is built as a string of length one because a plain literal would end at the zero and
    // append nothing. Names and weights don't enter the hash.
    for (const auto& s : portfolio.strategies) source_ += s.source + std::string(1, '\0');
    portfolio_ = std::move(portfolio);
}

std::vector<int64_t> StudySubject::weights() const {
    std::vector<int64_t> w;
    if (portfolio_)
        for (const auto& s : portfolio_->strategies) w.push_back(s.weight);
    return w;
}

// Needs a portfolio subject, as portfolio_ is dereferenced unchecked. Params left out of the
// argument run at their defaults.
core::PortfolioRun StudySubject::portfolioOf(const std::map<std::string, double>& params) const {
    return portfolioOfTrial(*portfolio_, values(params));
}

std::string StudySubject::scriptHash() const { return signals_ ? signalsDigest_ : core::sha256Hex(source_); }

// The description goes in as it was given, with no trial's values substituted.
core::Json StudySubject::signalsConfig(const core::RunSettings& settings) const {
    core::Json j = core::Json::object();
    j["strategy"] = signals_ ? signals_->strategy : core::Json(nullptr);
    j["run"] = settings.toJson();
    return j;
}

// A signals description already lists its bound settings; for a script they come from describing a
// plan compiled with the defaults. A portfolio gives an empty map, and so does a description
// without “bound”, since the JSON value then stays null.
std::map<std::string, std::string> StudySubject::boundSettings() const {
    core::Json bound;
    if (portfolio_) return {};
    if (signals_) {
        if (auto it = signals_->strategy.find("bound"); it != signals_->strategy.end()) bound = *it;
    } else {
        try {
            const lang::Plan plan = lang::Plan::compile(analysis_, values({}));
            bound = sim::describeStrategy(analysis_, plan, {})["bound"];
        } catch (const lang::PlanError& e) {
            throw sim::SimError("SCRIPT_ERROR", e.what());
        }
    }
    std::map<std::string, std::string> out;
    if (bound.is_object())
        for (const auto& [path, b] : bound.items())
            if (b.is_object() && b.contains("param") && b["param"].is_string()) out[path] = b["param"].get<std::string>();
    return out;
}

std::optional<std::string> StudySubject::paramProblem(const std::string& name, std::optional<double> fixedValue) const {
    if (!signals_) return std::nullopt;
    // A name without a default is no problem here: values() is what refuses unknown names. A bound
    // param is free to change because it acts on the settings and not on the rows.
    const auto def = signals_->defaults.find(name);
    if (def == signals_->defaults.end() || signals_->bound.count(name)) return std::nullopt;
    // Fixing an unbound param is allowed only at the very value the rows hold, after the rounding
    // a trial would apply. For a whole param at 14, a fixed 14.3 rounds to 14 and passes, while
    // 14.5 rounds to 15 and is refused. Without a fixed value the param is meant to vary, which is
    // refused.
    if (fixedValue) {
        const double v = signals_->whole.count(name) ? std::round(*fixedValue) : *fixedValue;
        if (v == def->second) return std::nullopt;
    }
    return "the signals were worked out with this param at " + plainNumber(def->second) +
           ", and it sets no setting of the strategy, so a study of the signals folder can’t change it.";
}

// The description is wrapped in a configuration object because the substitution works on a whole
// configuration, and only its “strategy” is taken back out. signals_ itself is left untouched, so
// trials on several threads can start from the same description. A coded error keeps its code when
// it becomes a SimError.
sim::SignalsStrategy StudySubject::signalsStrategyOf(const std::map<std::string, double>& values) const {
    core::Json config = core::Json::object();
    config["strategy"] = signals_->strategy;
    core::Json described;
    try {
        described = sim::configWithParams(config, values)["strategy"];
    } catch (const data::CodedError& e) {
        throw sim::SimError(e.code(), e.what());
    }
    return sim::signalsStrategy(signals_->rows, described, *open_);
}

// The pointers are borrowed: the subject must outlive any simulation that runs with these options.
// With sharing off they stay unset.
sim::SimOptions StudySubject::options() const {
    sim::SimOptions o;
    if (shareColumns_) {
        o.sharedColumns = shared_.get();
        o.sharedBars = sharedBars_.get();
    }
    return o;
}

// Starts from the full set of defaults and overlays the given params, so an empty map yields the
// defaults and the result is complete for any subset. Unknown names and values that aren't finite
// throw before anything is compiled. No range is checked here. Rounding is half away from zero:
// 2.5 becomes 3 and -2.5 becomes -3.
std::map<std::string, double> StudySubject::values(const std::map<std::string, double>& params) const {
    if (signals_) {
        std::map<std::string, double> v = signals_->defaults;
        for (const auto& [name, raw] : params) {
            if (!v.count(name)) throw sim::SimError("BAD_REQUEST", "The signals’ strategy has no param `" + name + "`.");
            if (!std::isfinite(raw)) throw sim::SimError("BAD_REQUEST", "The param `" + name + "` has no finite value.");
            v[name] = signals_->whole.count(name) ? std::round(raw) : raw;
        }
        return v;
    }
    if (portfolio_) {
        // Every strategy's params by their flat names; a weight only when it is given.
        std::map<std::string, double> v;
        for (const auto& d : declared_) v[d.name] = d.defaultValue;
        for (const auto& [name, raw] : params) {
            const auto split = portfolioSplitName(name);
            // The index must be checked before it is used on legs_: with two strategies, 0 and 1
            // pass and 2 is refused.
            if (!split || split->first < 0 || split->first >= static_cast<int64_t>(legs_.size()))
                throw sim::SimError("BAD_REQUEST", "No strategy of the portfolio declares `" + name + "`.");
            if (!std::isfinite(raw)) throw sim::SimError("BAD_REQUEST", "The param `" + name + "` has no finite value.");
            // A weight belongs to the portfolio and not to a script, so it is looked up in no
            // paramIndex and passes through unrounded.
            if (split->second == "weight") {
                v[name] = raw;
                continue;
            }
            const lang::Analysis& a = legs_[static_cast<size_t>(split->first)];
            auto it = a.paramIndex.find(split->second);
            if (it == a.paramIndex.end()) throw sim::SimError("BAD_REQUEST", "No strategy of the portfolio declares `" + name + "`.");
            v[name] = a.params[static_cast<size_t>(it->second)].whole ? std::round(raw) : raw;
        }
        return v;
    }
    std::map<std::string, double> v;
    // Declarations that aren't valid give no default, and when a name is declared twice the first
    // valid one stands.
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

// The params are resolved first, so a bad name or value is reported the same way for all three
// kinds of subject. The caller's control is copied where a field must change.
sim::SimResult StudySubject::simulate(const std::map<std::string, double>& params, const core::RunSettings& settings,
                                      const sim::SimControl& control) const {
    const auto vals = values(params);
    if (portfolio_) {
        const core::PortfolioRun run = portfolioOfTrial(*portfolio_, vals);
        const sim::CompiledPortfolio compiled = sim::compilePortfolio(run);
        const sim::PortfolioSimInput input = compiled.input(run);
        sim::checkPortfolio(input, settings);
        sim::SimControl c = control;
        c.lineStats = false;
        return portfolioWhole(sim::simulatePortfolio(*open_, input, settings, c), settings.initialCashInForce().micros);
    }
    if (signals_) {
        const sim::SignalsStrategy sig = signalsStrategyOf(vals);
        sim::SimControl c = control;
        c.lineStats = false;  // line statistics belong to a script's lines
        sim::SimOptions o;
        // The options point into sig, which therefore has to live until the simulation returns.
        // The analysis and plan come from sig too, as analysis_ describes only a script.
        o.signals = &sig.columns;
        return sim::simulate(*open_, sig.analysis, sig.plan, settings, c, o);
    }
    // The optional lets the plan be built inside the try and used after it, so that only compile
    // errors are translated and whatever the simulation throws passes unchanged.
    std::optional<lang::Plan> plan;
    try {
        plan = lang::Plan::compile(analysis_, vals);
    } catch (const lang::PlanError& e) {
        throw sim::SimError("SCRIPT_ERROR", e.what());
    }
    return sim::simulate(*open_, analysis_, *plan, settings, control, options());
}

// The first setting supplies the plan the run starts with and its day is not read; each later
// setting becomes a plan switch on its day. Three settings thus give one starting plan and two
// switches. The settings are used in the order given, without sorting.
sim::SimResult StudySubject::simulateByDay(const std::vector<std::pair<core::Day, std::map<std::string, double>>>& settingsByDay,
                                           const core::RunSettings& settings, const sim::SimControl& control) const {
    if (settingsByDay.empty()) throw sim::SimError("BAD_REQUEST", "The run has no setting to trade.");
    if (portfolio_) {
        const PortfolioByDay run = simulatePortfolioByDay(settingsByDay, settings, control);
        return portfolioWhole(run.sim, settings.initialCashInForce().micros);
    }
    if (signals_) {
        // The rows are the same for every setting; only the settings the params set change.
        std::vector<sim::SignalsStrategy> strategies;
        strategies.reserve(settingsByDay.size());
        for (const auto& [day, params] : settingsByDay) strategies.push_back(signalsStrategyOf(values(params)));
        sim::SimControl c = control;
        c.lineStats = false;
        sim::SimOptions o;
        o.signals = &strategies.front().columns;
        // The addresses are taken only once the vector is full, since growing it would move the
        // elements and leave the earlier pointers dangling.
        for (size_t i = 1; i < strategies.size(); ++i) o.plansFrom.push_back({settingsByDay[i].first, &strategies[i].plan});
        return sim::simulate(*open_, strategies.front().analysis, strategies.front().plan, settings, c, o);
    }
    std::vector<lang::Plan> plans;
    plans.reserve(settingsByDay.size());
    try {
        for (const auto& [day, params] : settingsByDay) plans.push_back(lang::Plan::compile(analysis_, values(params)));
    } catch (const lang::PlanError& e) {
        throw sim::SimError("SCRIPT_ERROR", e.what());
    }
    sim::SimOptions o = options();
    // As above, the pointers are taken after the last push_back, and plans must stay alive and
    // unchanged until the simulation returns.
    for (size_t i = 1; i < plans.size(); ++i) o.plansFrom.push_back({settingsByDay[i].first, &plans[i]});
    return sim::simulate(*open_, analysis_, plans.front(), settings, control, o);
}

StudySubject::PortfolioByDay StudySubject::simulatePortfolioByDay(
    const std::vector<std::pair<core::Day, std::map<std::string, double>>>& settingsByDay, const core::RunSettings& settings,
    const sim::SimControl& control, bool reweigh) const {
    if (!portfolio_) throw sim::SimError("BAD_REQUEST", "The study is not of a portfolio.");
    if (settingsByDay.empty()) throw sim::SimError("BAD_REQUEST", "The run has no setting to trade.");
    const size_t count = settingsByDay.size();
    std::vector<core::PortfolioRun> runs;
    runs.reserve(count);
    for (const auto& [day, params] : settingsByDay) runs.push_back(portfolioOfTrial(*portfolio_, values(params)));

    PortfolioByDay out;
    // The first setting's portfolio is the base of the whole run; the others contribute only their
    // weights and their strategies' params.
    out.run = runs.front();
    // Weights set by setting become segments, one per setting, the first from the run's start.
    std::vector<std::vector<int64_t>> weights;
    for (const auto& r : runs) {
        std::vector<int64_t> w;
        for (const auto& s : r.strategies) w.push_back(s.weight);
        weights.push_back(std::move(w));
    }
    // Equal weights throughout, such as 600000 and 400000 ppm in every setting, add no segments
    // unless reweigh asks for them, so the run isn't rebalanced on the setting days for nothing.
    // In that case the segments stay as portfolioOfTrial left them.
    if (reweigh || std::any_of(weights.begin(), weights.end(), [&](const auto& w) { return w != weights.front(); })) {
        std::vector<core::PortfolioRun::WeightSegment> segments;
        for (size_t k = 0; k < count; ++k) segments.push_back({settingsByDay[k].first, weights[k]});
        out.run.weightSegments = std::move(segments);
    }
    out.compiled = std::make_unique<sim::CompiledPortfolio>(sim::compilePortfolio(out.run));

    // Each strategy's later plans, compiled from its own analysis, from the day its params change.
    const size_t n = out.compiled->strategies.size();
    out.values.assign(n, {});
    std::vector<std::vector<lang::Plan>> later(n);
    std::vector<sim::SimOptions> options(n);
    for (size_t i = 0; i < n; ++i) {
        const sim::CompiledPortfolio::Strategy& cs = out.compiled->strategies[i];
        later[i].reserve(count);  // the options point at the plans: no reallocation
        out.values[i].push_back(cs.values);
        for (size_t k = 1; k < count; ++k) {
            std::vector<core::RunWarning> ignored;  // the first setting's warnings speak for the rest
            out.values[i].push_back(sim::scriptParamValues(*cs.analysis, runs[k].strategies[i].params, ignored));
            // Compared with the setting just before, not with the first. For values A, A, B, B, A,
            // plans are added at the third and fifth settings only. The values are recorded before
            // the skip, so out.values[i] keeps one entry per setting.
            if (out.values[i][k] == out.values[i][k - 1]) continue;  // the same rules go on
            try {
                later[i].push_back(lang::Plan::compile(*cs.analysis, out.values[i][k]));
            } catch (const lang::PlanError& e) {
                throw sim::SimError("SCRIPT_ERROR", cs.name + ": " + e.what());
            }
            options[i].plansFrom.push_back({settingsByDay[k].first, &later[i].back()});
        }
    }
    const sim::PortfolioSimInput input = out.compiled->input(out.run);
    sim::checkPortfolio(input, settings);
    // options[i] belongs to strategy i and points into later, which outlives this call. Unlike in
    // simulate(), control goes through as given, line statistics included.
    out.sim = sim::simulatePortfolio(*open_, input, settings, control, options);
    return out;
}

// The control is a local, so calls on several threads don't disturb each other.
TrialRun StudySubject::run(const std::map<std::string, double>& params, const core::RunSettings& settings,
                           const core::SearchFitness& fitness, const std::function<bool()>& cancelled,
                           double evaluateFrom, int studyThreads) const {
    sim::SimControl control;
    control.cancelled = cancelled;
    control.threads = 1;  // the trials themselves run in parallel
    control.evaluateFrom = evaluateFrom;
    control.sharedThreads = studyThreads;
    sim::SimResult r = simulate(params, settings, control);
    // Must come before the rows are given away below, because measure() reads the daily values,
    // trades and flows from r.
    TrialRun t = measure(r, fitness);
    sim::giveRunRows(r);  // the thread's next trial records into their room
    lang::columnPool().letGoUntaken();  // and of its column pool, only what the trials take again
    return t;
}

// The stepper is built and dropped at once; what remains is whatever its set-up put into shared_
// and sharedBars_ through options(). The other kinds of subject return early because their
// simulations aren't given those pointers.
void StudySubject::prepareTrials(const std::map<std::string, double>& params, const core::RunSettings& settings, int threads,
                                 const std::function<bool()>& cancelled) const {
    if (!shareColumns_ || portfolio_ || signals_) return;
    try {
        const lang::Plan plan = lang::Plan::compile(analysis_, values(params));
        sim::SimControl control;
        control.cancelled = cancelled;
        control.threads = threads;
        control.sharedThreads = threads;
        // Set up as a run is, up to its first day, and left there.
        const sim::SimStepper setUp(*open_, analysis_, plan, settings, control, options());
    } catch (...) {
        // The trial with these params fails the same way, and reports it where a search reports
        // its trials' failures (cancellation included).
    }
}

// Without daily values only the wiped-out mark is set, and metrics and periodSharpe stay empty.
TrialRun StudySubject::measure(const sim::SimResult& r, const core::SearchFitness& fitness) {
    TrialRun t;
    t.result.wipedOut = r.status.type == core::RunStatus::Kind::wipedOut;
    if (r.daily.empty()) return t;
    const stats::TimeWeighted tw = stats::timeWeighted(r.daily, r.flows);
    t.returns.reserve(tw.index.size());
    // Starts at 1 because a return needs the day before: an index of 100, 110, 99 gives 0.10 and
    // -0.10. After an index of zero or below the return is set to 0, which avoids a division by
    // zero.
    for (size_t i = 1; i < tw.index.size(); ++i)
        t.returns.push_back(tw.index[i - 1] > 0 ? tw.index[i] / tw.index[i - 1] - 1.0 : 0.0);
    // The benchmark's returns are kept only if it has the same number of days and each day
    // matches; a single mismatch leaves them empty, so entry i in both lists is the same day. The
    // metrics below get the benchmark either way.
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
    // Scales the daily deviation to a year by the square root of the days per year: 0.01 a day
    // with 252 days is about 0.159. A sample deviation divides by the count less one, so fewer
    // than two returns leave the volatility unset.
    if (t.returns.size() >= 2) volatility = stats::sampleDeviation(t.returns) * std::sqrt(static_cast<double>(ppy));
    // Replaces the whole result, so the wiped-out mark set at the top is passed in to carry it
    // over.
    t.result = trialResult(*t.metrics, t.result.wipedOut, fitness, volatility);
    return t;
}

}  // namespace qm::engine::study
