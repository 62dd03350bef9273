/*
 * Runs a walk-forward from the request to its finished study folder. Each fold's in-sample days
 * are searched in turn, and the winners then trade the out-of-sample days as one run on one
 * account. The folds' out-of-sample figures are cut from that joined run, and the luck figures
 * come from both, so the searches, the joined run and the measuring must happen in this order.
 * Only then are the joined run's rows handed to the "oos" folder. The files are staged and put in
 * place together, with the study's manifest last.
 */
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>
#include <system_error>

#include "core/csv/CSVWriter.h"
#include "core/io/Files.h"
#include "core/io/StagedFolder.h"
#include "core/io/Sha256.h"
#include "core/run/RunFolder.h"
#include "engine/data/DataTypes.h"
#include "engine/serve/Version.h"
#include "engine/sim/PortfolioJob.h"
#include "engine/sim/RunJob.h"
#include "engine/sim/Signals.h"
#include "engine/sim/WorkThreads.h"
#include "engine/stats/DeflatedSharpe.h"
#include "engine/stats/RunMetrics.h"
#include "engine/stats/Series.h"
#include "engine/study/SearchJob.h"
#include "engine/study/SearchSpace.h"
#include "engine/study/StudyJobSupport.h"
#include "engine/study/StudyPortfolio.h"
#include "engine/study/WalkForward.h"

namespace qm::engine::study {

namespace fs = std::filesystem;

namespace {

// Filled in two steps: the fold's search sets everything up to isFitness, and walkFoldFigures adds
// the out-of-sample values after the joined run. Those stay empty for a fold the account never
// reached.
struct WalkFoldResult {
    Fold fold;
    int64_t winner = 0;
    std::map<std::string, double> winnerParams;  // fixed and axis values of the winning trial
    std::vector<double> axisValues;
    std::optional<double> isFitness;
    std::optional<double> oosFitness;
    std::optional<double> oosReturn;
    std::optional<double> oosMaxDrawdown;
};

// The comma is written even when the value is missing or not finite, so an empty cell keeps the
// later columns in place.
void walkCell(std::string& line, const std::optional<double>& v) {
    line += ',';
    if (v && std::isfinite(*v)) line += roundTripText(*v);
}

// A fold without a finite value is left out of both the sum and the count: 1, none and 2 give 1.5,
// not 1. The in-sample and out-of-sample means can therefore rest on different folds.
std::optional<double> walkMean(const std::vector<WalkFoldResult>& folds, std::optional<double> WalkFoldResult::*field) {
    double sum = 0;
    int64_t n = 0;
    for (const auto& f : folds)
        if (f.*field && std::isfinite(*(f.*field))) sum += *(f.*field), ++n;
    if (n == 0) return std::nullopt;
    return sum / static_cast<double>(n);
}

// The trading days the run would cover: the store's, within the settings' period.
std::vector<core::Day> walkCalendar(const data::OpenStore& open, const core::RunSettings& settings) {
    std::vector<core::Day> days;
    for (data::DayNumber n : open.tradingDays()) {
        const core::Day d = data::dayOf(n);
        // Both ends of the period are included, and an end that isn't set leaves that side open.
        if (settings.start && d < *settings.start) continue;
        if (settings.end && *settings.end < d) continue;
        days.push_back(d);
    }
    return days;
}

// A fold's share of the joined run: its days, measured from the close before its first day (the
// equity the fold took over), the benchmark over the same days and the trades that closed in it
// (a trade still open at the run's end counts in the last fold).
void walkFoldFigures(WalkFoldResult& r, const sim::SimResult& run, const core::SearchFitness& fitness) {
    const auto& daily = run.daily;
    auto byDay = [](const core::DailyRow& row, const core::Day& d) { return row.day < d; };
    // The binary search relies on the daily rows being in increasing day order. If the fold's
    // first day has no row, the next row after it is taken.
    const size_t first = static_cast<size_t>(std::lower_bound(daily.begin(), daily.end(), r.fold.oosStart, byDay) - daily.begin());
    size_t end = first;
    while (end < daily.size() && !(r.fold.oosEnd < daily[end].day)) ++end;
    if (first == end) return;  // the account was wiped out before the fold
    // The extra row gives the first day's return something to be measured from: with 100 at the
    // close before and 103 after the first day, the fold starts with a gain of 3%. The first fold
    // starts the joined run, so it has no earlier row and begins at its own first one.
    const size_t from = first > 0 ? first - 1 : first;
    sim::SimResult part;
    part.daily.assign(daily.begin() + static_cast<ptrdiff_t>(from), daily.begin() + static_cast<ptrdiff_t>(end));
    // Non-empty flows run parallel to the daily rows, so the same offsets cut both. The flow on
    // the extra row is already in the equity the fold took over and would otherwise count against
    // its returns.
    if (!run.flows.empty()) {
        part.flows.assign(run.flows.begin() + static_cast<ptrdiff_t>(from), run.flows.begin() + static_cast<ptrdiff_t>(end));
        if (from < first) part.flows.front() = core::Money{0};  // booked before the fold
    }
    part.periodsPerYear = run.periodsPerYear;
    // A wipe-out belongs to the fold in which the rows stop. Earlier folds keep the default
    // status, and later ones have already returned above for want of rows.
    if (run.status.type == core::RunStatus::Kind::wipedOut && end == daily.size()) part.status = run.status;
    // Taken from the cut rows and not from the fold's dates, so the benchmark also gets the day
    // before the fold as its starting point.
    const core::Day lo = part.daily.front().day, hi = part.daily.back().day;
    if (run.benchmark) {
        part.benchmark.emplace();
        for (const auto& b : *run.benchmark)
            if (!(b.day < lo) && !(hi < b.day)) part.benchmark->push_back(b);
    }
    // Judged by the rows and not by the fold's number: when a wipe-out ends the run early, the
    // fold where the rows stop takes the trades still open.
    const bool last = end == daily.size();
    // The exit alone decides, so a trade opened in one fold and closed in the next counts in the
    // next one only.
    for (const auto& t : run.trades)
        if (t.exit ? !(t.exit->day < r.fold.oosStart) && !(r.fold.oosEnd < t.exit->day) : last) part.trades.push_back(t);
    // Measured by the same fitness as the searches, which lets the in-sample and out-of-sample
    // values be compared. Without metrics, the return and drawdown stay empty.
    TrialRun figures = StudySubject::measure(part, fitness);
    r.oosFitness = figures.result.fitness;
    if (figures.metrics) {
        r.oosReturn = figures.metrics->totalReturn;
        r.oosMaxDrawdown = figures.metrics->maxDrawdown;
    }
}

// The params whose value is not the same in every fold.
std::set<std::string> walkVarying(const std::vector<std::map<std::string, double>>& foldValues) {
    std::set<std::string> varying;
    if (foldValues.empty()) return varying;
    // The names come from the first fold, and a param missing from another fold counts as varying.
    // Values of 10, 10 and 20 make a param vary; 10, 10 and 10 do not.
    for (const auto& [name, value] : foldValues.front())
        for (const auto& v : foldValues) {
            auto it = v.find(name);
            if (it == v.end() || !(it->second == value)) {
                varying.insert(name);
                break;
            }
        }
    return varying;
}

// The strategy description of the joined run. Its folds trade different settings, so it keeps
// only what every fold shares: the params whose value is the same in every fold, and the
// settings set by a param that varies are left out (each fold's values are in "walkforward.json").
core::Json walkJoinedStrategy(core::Json description, const std::vector<std::map<std::string, double>>& foldValues,
                              const std::map<std::string, std::string>& bound) {
    if (!description.is_object() || foldValues.empty()) return description;
    const std::set<std::string> varying = walkVarying(foldValues);
    if (auto it = description.find("params"); it != description.end() && it->is_object())
        for (const auto& name : varying) it->erase(name);
    // A setting taken from a varying param would show just one fold's value, so it has to go along
    // with the param itself.
    for (const auto& [path, param] : bound) {
        if (!varying.count(param)) continue;
        core::Json* at = &description;
        std::string rest = path;
        // Goes down one object per dotted part and leaves the last part in rest: for "a.b.c" it
        // enters "a", then "b", and "c" is erased below. If a part is missing or isn't an object,
        // at becomes null and nothing is erased.
        for (size_t dot = rest.find('.'); at && dot != std::string::npos; dot = rest.find('.')) {
            auto it = at->find(rest.substr(0, dot));
            at = it != at->end() && it->is_object() ? &*it : nullptr;
            rest = rest.substr(dot + 1);
        }
        if (at && at->is_object()) at->erase(rest);
    }
    return description;
}

// The settings a single param sets in a compiled script's description, by path, each with its param.
std::map<std::string, std::string> walkBound(const lang::Analysis& analysis, const lang::Plan& plan) {
    const core::Json bound = sim::describeStrategy(analysis, plan, {})["bound"];
    std::map<std::string, std::string> out;
    // Entries that name no single param are passed over, so walkJoinedStrategy leaves their
    // settings in the description.
    if (bound.is_object())
        for (const auto& [path, b] : bound.items())
            if (b.is_object() && b.contains("param") && b["param"].is_string()) out[path] = b["param"].get<std::string>();
    return out;
}

// What the joined run of a portfolio keeps: per strategy, its description and params with only
// what every fold shares (each fold's values are in "walkforward.json").
void walkJoinedPortfolio(const StudySubject::PortfolioByDay& run, sim::PortfolioFolderRecipe& recipe) {
    const auto& strategies = run.compiled->strategies;
    std::vector<core::Json> descriptions;
    std::vector<std::map<std::string, double>> params;
    // The compiled strategies, their values and their simulated results share one index. Each
    // values entry holds one map per fold, and there must be at least one fold because the first
    // is read below.
    for (size_t i = 0; i < strategies.size(); ++i) {
        const auto& folds = run.values[i];
        descriptions.push_back(walkJoinedStrategy(run.sim.strategies[i].strategy, folds,
                                                  walkBound(*strategies[i].analysis, *strategies[i].plan)));
        const std::set<std::string> varying = walkVarying(folds);
        std::map<std::string, double> kept;
        for (const auto& [name, value] : folds.front())
            if (!varying.count(name)) kept[name] = value;
        params.push_back(std::move(kept));
    }
    // The recipe takes addresses inside the run, so the run must outlive it and must not be moved
    // before the folder is written.
    recipe.portfolio = &run.run;
    recipe.compiled = run.compiled.get();
    recipe.warnings = run.compiled->warnings;
    if (run.run.weightSegments) recipe.segments = *run.run.weightSegments;
    recipe.descriptions = std::move(descriptions);
    recipe.params = std::move(params);
}

}  // namespace

// A refused request or a failed write reaches the caller as a SimError. Progress is reported over
// the trials of all folds together, then as a single simulation step.
core::WalkForwardSummary walkForwardJob(const core::WalkForwardParams& wp, const std::shared_ptr<const data::OpenStore>& open,
                                        const sim::SimControl& control) {
    if (!open) throw sim::SimError("NO_DATA", "No data is open: open a data store first.");
    const core::SearchParams& p = wp.search;
    // The folds' threads start while the script is analysed.
    sim::WorkPool::shared().prepare(static_cast<size_t>(studyThreads(p.threads) - 1));
    studyRefuseUnsupported(p);
    sim::validateSettings(p.run);
    const std::unique_ptr<StudySubject> subjectPtr = studyMakeSubject(p, open);
    const StudySubject& subject = *subjectPtr;
    const SearchPlan plan = studyPlan(p, subject);
    std::vector<Fold> folds;
    // The fold checks throw SearchRefusal, which is turned into a bad request here with its
    // sentence kept for the user.
    try {
        folds = WalkForwardWindows::folds(wp.scheme, wp.isDays, wp.oosDays, walkCalendar(*open, p.run), plan.runCount());
    } catch (const SearchRefusal& e) {
        throw sim::SimError("BAD_REQUEST", e.what());
    }
    // Comes after the request's checks above, so a request they refuse leaves the output folder
    // untouched.
    studyPrepareOutDir(p.outDir);
    control.check();

    // One search per fold over its in-sample days, the same seed each time.
    const int64_t threads = studyThreads(p.threads);
    const int64_t perFold = plan.runCount();
    // The check in folds has already held this product to maxInSampleRuns.
    const int64_t total = perFold * static_cast<int64_t>(folds.size());
    control.report(core::RunPhase::trials, 0, total);
    std::vector<WalkFoldResult> results;
    for (size_t f = 0; f < folds.size(); ++f) {
        // Only the dates differ from the requested run, so the trials share every other setting
        // with the joined run.
        core::RunSettings inSample = p.run;
        inSample.start = folds[f].isStart;
        inSample.end = folds[f].isEnd;
        // Each search counts its own trials from zero, so those of the earlier folds are added:
        // with 200 trials a fold, the third fold reports from 400 on.
        const int64_t before = perFold * static_cast<int64_t>(f);
        StudySearch search = runStudySearch(subject, plan, inSample, p.fitness, threads, control,
                                            [&](int64_t done, int64_t) { control.report(core::RunPhase::trials, before + done, total); });
        WalkFoldResult r;
        r.fold = folds[f];
        // Without any fitness the first trial trades the fold, so the joined run stays whole.
        r.winner = search.outcome.bestTrial().value_or(0);
        const auto& trial = search.outcome.trials.at(static_cast<size_t>(r.winner));
        r.winnerParams = trial.setting.params;
        r.axisValues = trial.setting.values;
        // Empty when no trial had a fitness, which keeps the fallback winner out of the in-sample
        // mean.
        r.isFitness = trial.result.fitness;
        results.push_back(std::move(r));
        control.check();
    }

    // The winners trade the out-of-sample days on one account: each fold's rules from its first
    // day on, with the positions held at a fold's end carried into the next fold.
    control.report(core::RunPhase::simulate, 0, 1);
    std::vector<std::pair<core::Day, std::map<std::string, double>>> rulesByDay;
    for (const auto& r : results) rulesByDay.emplace_back(r.fold.oosStart, r.winnerParams);
    core::RunSettings joinedSettings = p.run;
    // Each out-of-sample window starts on the trading day after the one before it ends, so this
    // one period covers them all without a gap.
    joinedSettings.start = results.front().fold.oosStart;
    joinedSettings.end = results.back().fold.oosEnd;
    sim::SimControl joinedControl = control;
    // The job reports the joined run as one step, so the simulation's own progress is silenced.
    joinedControl.progress = nullptr;
    joinedControl.threads = static_cast<int>(threads);
    // A portfolio keeps its strategies' own rows for the run folder.
    std::optional<StudySubject::PortfolioByDay> portfolioRun;
    sim::SimResult joinedRun;
    if (subject.isPortfolio()) {
        // Searched weights are each fold's: every fold sets its winner's weights on its first day.
        const bool reweigh = std::any_of(plan.axes().begin(), plan.axes().end(), [](const auto& a) {
            const auto split = portfolioSplitName(a.name);
            return split && split->second == "weight";
        });
        portfolioRun = subject.simulatePortfolioByDay(rulesByDay, joinedSettings, joinedControl, reweigh);
        // Joins the strategies into one account's result, so the fold figures and luck below read
        // a portfolio just like a single strategy.
        joinedRun = portfolioWhole(portfolioRun->sim, joinedSettings.initialCashInForce().micros);
    } else {
        joinedRun = subject.simulateByDay(rulesByDay, joinedSettings, joinedControl);
    }
    // Must come before the rows are moved out of joinedRun into the run folder below.
    for (auto& r : results) walkFoldFigures(r, joinedRun, p.fitness);
    control.report(core::RunPhase::simulate, 1, 1);
    control.check();

    // The luck of the walk-forward: the joined run is one trial.
    core::WalkForwardLuck luck;
    luck.fitness = p.fitness;
    // The settings tried in each fold, not the trials of all folds together.
    luck.configurations = perFold;
    luck.folds = static_cast<int64_t>(results.size());
    {
        // Winners are compared by their axis values, not their trial numbers: values of 10, 20 and
        // 10 over three folds make two distinct winners.
        std::set<std::vector<double>> winners;
        for (const auto& r : results) winners.insert(r.axisValues);
        luck.distinctWinners = static_cast<int64_t>(winners.size());
    }
    luck.meanInSampleFitness = walkMean(results, &WalkFoldResult::isFitness);
    luck.meanOutOfSampleFitness = walkMean(results, &WalkFoldResult::oosFitness);
    // The out-of-sample mean as a share of the in-sample one: 0.9 against 1.5 gives 0.6. It stays
    // empty when either mean is missing or the in-sample mean is zero.
    if (luck.meanInSampleFitness && luck.meanOutOfSampleFitness && *luck.meanInSampleFitness != 0) {
        const double e = *luck.meanOutOfSampleFitness / *luck.meanInSampleFitness;
        if (std::isfinite(e)) luck.efficiency = e;
    }
    // Works out the returns while joinedRun still holds its daily rows; time-weighting keeps cash
    // paid in or out from counting as gain or loss.
    const stats::TimeWeighted tw = stats::timeWeighted(joinedRun.daily, joinedRun.flows);
    {
        stats::DeflatedSharpeInput in;
        in.returns = tw.returns;
        in.trials = 1;
        auto d = stats::deflatedSharpe(in);
        // Either the value or the reason it was skipped is recorded, so a reader can tell why
        // there is none.
        if (d.value) luck.deflatedSharpe = d.value;
        else luck.deflatedSharpeSkipped = d.skipped;
    }

    // The joined run folder "oos/", its manifest last.
    const std::string configHash = studyConfigHash(p, subject);
    const fs::path out(p.outDir);
    core::RunFolder folder;
    sim::PortfolioFolderRecipe portfolioFolder;
    if (portfolioRun) {
        walkJoinedPortfolio(*portfolioRun, portfolioFolder);
        portfolioFolder.configSalt = configHash;
    } else {
        // From here on joinedRun is partly emptied. Its flows, traded value, periods per year and
        // strategy are not moved, because they are still read below.
        folder.daily = std::move(joinedRun.daily);
        folder.fills = std::move(joinedRun.fills);
        folder.trades = std::move(joinedRun.trades);
        folder.orders = std::move(joinedRun.orders);
        folder.events = std::move(joinedRun.events);
        folder.warnings = std::move(joinedRun.warnings);
        folder.symbols = std::move(joinedRun.symbols);
        // Sorting by id keeps the written order independent of the order in which the run met the
        // symbols.
        std::sort(folder.symbols.begin(), folder.symbols.end(),
                  [](const core::SecurityInfo& a, const core::SecurityInfo& b) { return a.id < b.id; });
        folder.benchmark = std::move(joinedRun.benchmark);
        folder.assumptions = std::move(joinedRun.assumptions);
        {
            std::vector<std::map<std::string, double>> foldValues;
            for (const auto& r : results) foldValues.push_back(subject.values(r.winnerParams));
            // A signals subject supplies its own description; otherwise the one from the joined
            // run is used. Either is then cut down to what the folds share.
            const core::Json described = subject.isSignals() ? subject.signalsStrategy() : joinedRun.strategy;
            folder.config.strategy = core::JSONValue(walkJoinedStrategy(described, foldValues, subject.boundSettings()));
        }
        // The stable sort groups warnings by code and keeps those with the same code in the order
        // the run gave them.
        std::stable_sort(folder.warnings.begin(), folder.warnings.end(),
                         [](const core::RunWarning& a, const core::RunWarning& b) { return a.code < b.code; });
        if (!subject.isSignals()) folder.script = subject.source();
        folder.config.run = joinedSettings;
        core::RunManifest& m = folder.manifest;
        m.engineVersion = engineVersion();
        m.protocolVersion = kProtocolMax;
        m.languageVersion = kLanguageMax;
        // The config leaves out the params that vary, so its text alone may not tell two searches
        // apart. Adding the study's hash brings the request into it.
        m.configHash = core::sha256Hex(core::dumpCompact(folder.config.toJson()) + configHash);
        m.dataFingerprint = open->store()->fingerprint();
        if (!subject.isSignals()) m.scriptHash = core::sha256Hex(subject.source());
        m.lockbox = open->stamp();
        if (open->store()->barMinutes() > 0) m.barMinutes = open->store()->barMinutes();
        // Without daily rows there is nothing to measure, so the folder is written without metrics
        // or a bootstrap.
        if (!folder.daily.empty()) {
            stats::RunMetricsInput in;
            in.daily = folder.daily;
            in.trades = folder.trades;
            in.flows = joinedRun.flows;
            in.tradedValue = joinedRun.tradedValue;
            in.periodsPerYear = joinedRun.periodsPerYear;
            if (folder.benchmark) in.benchmark = *folder.benchmark;
            folder.metrics = stats::runMetrics(in);
            // The first 16 hex digits of the hash become the seed, so the same config hash draws
            // the same samples. Sixteen digits are 64 bits, which fit the parsed number:
            // "00000000000000ff" gives 255.
            folder.monteCarlo = stats::runBootstrap(in, std::stoull(m.configHash.substr(0, 16), nullptr, 16), static_cast<int>(threads));
        }
    }

    // "search.json", "folds.csv" and the marker of the joined run.
    core::Json spec = core::Json::object();
    {
        core::Json head = studySpecHead(plan, p.fitness, subject);
        spec["method"] = head["method"];
        spec["fitness"] = head["fitness"];
        spec["scheme"] = core::toJson(wp.scheme);
        spec["is_days"] = wp.isDays;
        spec["oos_days"] = wp.oosDays;
        spec["space"] = head["space"];
        spec["fixed"] = head["fixed"];
        spec["n_configs"] = perFold;
    }
    if (subject.isPortfolio()) spec["portfolio"] = portfolioStudySpec(subject.portfolio());
    if (auto signals = studySignalsSpec(subject, p.outDir)) spec["signals"] = std::move(*signals);
    core::Json foldList = core::Json::array();
    // The header and the rows below must keep the same column order: the fold and its dates, the
    // winner, one column per axis, then the four figures.
    std::string table = "fold,is_start,is_end,oos_start,oos_end,winner";
    for (const auto& a : plan.axes()) table += "," + a.name;
    table += ",is_fitness,oos_fitness,oos_return,oos_max_drawdown\n";
    for (size_t f = 0; f < results.size(); ++f) {
        const auto& r = results[f];
        core::Json j = core::Json::object();
        j["is_start"] = r.fold.isStart.iso();
        j["is_end"] = r.fold.isEnd.iso();
        j["oos_start"] = r.fold.oosStart.iso();
        j["oos_end"] = r.fold.oosEnd.iso();
        j["winner"] = r.winner;
        core::Json params = core::Json::object();
        // Holds the fixed values as well as the searched ones, while the table has columns for the
        // axes only.
        for (const auto& [k, v] : r.winnerParams) params[k] = v;
        j["params"] = std::move(params);
        foldList.push_back(std::move(j));
        // Folds are numbered from 0 in the table, matching their positions in the "folds" list.
        table += std::to_string(f) + "," + r.fold.isStart.iso() + "," + r.fold.isEnd.iso() + "," + r.fold.oosStart.iso() + "," +
                 r.fold.oosEnd.iso() + "," + std::to_string(r.winner);
        for (double v : r.axisValues) {
            table += ',';
            table += roundTripText(v);
        }
        walkCell(table, r.isFitness);
        walkCell(table, r.oosFitness);
        walkCell(table, r.oosReturn);
        walkCell(table, r.oosMaxDrawdown);
        table += '\n';
    }
    // Copied, not moved, because the marker in "oos" repeats the same list.
    spec["folds"] = foldList;

    control.check();
    try {
        // Written privately and put in place whole; the manifest comes last, once the folder is ours.
        core::StagedFolder staged(out);
        const fs::path& at = staged.path();
        // The folder is nobody's until it is placed: its own files are flushed together just before.
        core::PendingSyncs later;
        core::writeFileAtomically(at / "search.json", core::dumpCompact(spec) + "\n", &later);
        core::writeFileAtomically(at / "luck.json", core::dumpCompact(luck.toJson()) + "\n", &later);
        core::writeFileAtomically(at / "config.json", studyConfigText(p.run, subject), &later);
        studyWriteScripts(at, subject, nullptr, &later);
        core::writeFileAtomically(at / "folds.csv", table, &later);
        // The marker and the joined run are both written into this folder, so it has to exist
        // first.
        fs::create_directories(at / "oos");
        core::Json marker = core::Json::object();
        marker["scheme"] = spec["scheme"];
        marker["is_days"] = wp.isDays;
        marker["oos_days"] = wp.oosDays;
        marker["folds"] = foldList;
        core::writeFileAtomically(at / "oos" / "walkforward.json", core::dumpCompact(marker) + "\n", &later);
        if (portfolioRun) {
            // Passes on cancelling and the thread count but no progress, since the simulation step
            // has already been reported as done.
            sim::SimControl quiet;
            quiet.cancelled = control.cancelled;
            quiet.threads = static_cast<int>(threads);
            sim::writePortfolioRunFolder(portfolioFolder, portfolioRun->sim, joinedSettings, *open, (at / "oos").string(),
                                         quiet, false);
        } else {
            folder.write(at / "oos");
        }
        // The gathered files are flushed before the folder is placed and gets its manifest, so the
        // manifest doesn't reach the disk ahead of them.
        later.sync();
        control.check();
        // The text is made from the staged files but written only after they are in place.
        // TriesLog skips a folder without a manifest as unfinished, so a job that stops before
        // this point adds no tries.
        const std::string manifest = studyManifestText("walkforward", configHash, *open, subject, at);
        sim::placeStagedFolder(staged, p.outDir, "walk-forward",
                               [&](const fs::path& placed) { core::writeFileAtomically(placed / "manifest.json", manifest); });
    } catch (const core::CSVWriteError& e) {
        throw sim::SimError("INTERNAL", std::string("The joined run could not be written: ") + e.what());
    } catch (const std::system_error& e) {
        // Filesystem failures while staging, flushing or placing end up here, with the folder
        // named for the user.
        throw sim::SimError("ENGINE_ERROR", "The study folder " + p.outDir + " could not be written: " + e.what());
    }

    core::WalkForwardSummary s;
    s.outDir = p.outDir;
    // Read before luck is moved into the summary on the next line.
    s.folds = luck.folds;
    s.luck = std::move(luck);
    return s;
}

}  // namespace qm::engine::study
