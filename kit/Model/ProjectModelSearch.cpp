// Searches and walk-forwards of the selected script or portfolio: the subject, its plan, the
// settings written back, the blockers, and the jobs followed to their end.
// Some members of the study records are named like a Qt keyword.
#pragma push_macro("signals")
#undef signals
#include "core/messages/SearchRequest.h"
#include "core/messages/WalkForwardRequest.h"
#pragma pop_macro("signals")

#include <QLocale>
#include <cmath>
#include <functional>

#include "core/records/LuckVerdict.h"
#include "core/study/StudyPortfolio.h"
#include "kit/Model/ProjectModel.h"
#include "kit/Search/WalkForwardVerdict.h"

namespace qm::kit {

namespace fs = std::filesystem;

// Turns the selected script or portfolio into a study, from its settings to the finished job.
// searchSubject picks the subject, searchPlan joins its parameters with the saved settings, and
// the setters write changes back into the project file. canSearch and canWalkForward guard the two
// start methods, which read the source, make a folder, hand the request to the engine and follow
// the job. When a summary arrives, the study list is reloaded, the new study selected and its
// tries counted.
size_t SearchSubject::hash() const {
    // Keeps a script and a portfolio apart even if their paths were equal, and the line breaks
    // keep the joined parts from running into each other.
    const size_t kind = asScript() ? 0 : 1;
    const std::string url = asScript() ? asScript()->url.string() : asPortfolio()->url.string();
    return std::hash<std::string>{}(std::to_string(kind) + '\n' + relativePath() + '\n' + url);
}

namespace {

// The project file with one script's settings changed by `edit`; settings left empty are dropped.
ProjectFile withScriptSettings(ProjectFile copy, const std::string& path, const std::function<void(ScriptSettings&)>& edit) {
    // Works on a copy taken by value, so the caller's project file stays as it is until the result
    // is saved. A path without an entry starts from default settings.
    ScriptSettings entry = copy.scripts.count(path) ? copy.scripts.at(path) : ScriptSettings{};
    edit(entry);
    if (entry.isEmpty())
        copy.scripts.erase(path);
    else
        copy.scripts[path] = entry;
    return copy;
}

// Tells whether the trial count is only an upper limit. That holds for genetic and CMA-ES searches
// whose trials are fewer than the grid's points, or whose grid has no size. With 200 trials, a
// grid of 1,000 gives true and a grid of 150 gives false.
bool studyUpTo(const SearchPlan& plan) {
    const auto kind = plan.setup.kind;
    if (kind != SearchSetup::Kind::genetic && kind != SearchSetup::Kind::cmaes) return false;
    auto grid = plan.gridSize();
    return !grid || plan.setup.trials < *grid;
}

std::string dayWord(const core::Markets& markets) { return markets.holdsCoins() ? "days" : "trading days"; }

// Counts calendar days from a to b, negative when b is earlier. Both dates get a serial number
// from the same fixed start, which cancels in the subtraction.
int64_t daysBetween(const core::Day& a, const core::Day& b) {
    auto serial = [](const core::Day& d) {
        // Days since the civil epoch (proleptic Gregorian).
        int y = d.year, m = d.month;
        // Years are counted from March, so January and February belong to the year before and the
        // leap day comes last. For 2024, February 29 gets day 365 of year 2023 and March 1 gets
        // day 0 of year 2024, one apart in the serial.
        y -= m <= 2;
        const int era = (y >= 0 ? y : y - 399) / 400;
        const int yoe = y - era * 400;
        const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d.day - 1;
        const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
        return int64_t(era) * 146097 + doe;
    };
    return serial(b) - serial(a);
}

}  // namespace

// ---- Subject and plan ----

std::optional<SearchSubject> ProjectModel::searchSubject() const {
    if (auto p = selectedPortfolio()) return SearchSubject::portfolio(*p);
    if (auto s = runTarget()) return SearchSubject::script(*s);
    return std::nullopt;
}

// Falls back to the exchange markets when there is no subject, no good check or no readable spec.
// For a portfolio it joins the markets of the legs that have a good check and skips the others,
// where searchPlan gives up on the first such leg.
core::Markets ProjectModel::subjectMarkets() const {
    auto subject = searchSubject();
    if (!subject) return core::Markets::exchange();
    if (auto s = subject->asScript()) {
        auto check = params_->goodCheck(*s);
        return check && check->markets ? *check->markets : core::Markets::exchange();
    }
    auto spec = portfolioSpecs_.find(subject->relativePath());
    if (spec == portfolioSpecs_.end()) return core::Markets::exchange();
    std::vector<core::Markets> sets;
    for (const auto& leg : portfolioActions_->legs(*subject->asPortfolio(), spec->second)) {
        if (!leg.script) continue;
        auto check = params_->goodCheck(*leg.script);
        if (check && check->markets) sets.push_back(*check->markets);
    }
    return core::Markets::of(sets);
}

// A plan needs the parameters of the whole subject, so one leg without a script or a good check
// means no plan at all.
std::optional<SearchPlan> ProjectModel::searchPlan() const {
    auto subject = searchSubject();
    if (!subject) return std::nullopt;
    std::optional<ScriptSettings> saved;
    if (auto it = file_.scripts.find(subject->relativePath()); it != file_.scripts.end()) saved = it->second;
    if (auto s = subject->asScript()) {
        auto check = params_->goodCheck(*s);
        if (!check || !check->params) return std::nullopt;
        return SearchPlan(*check->params, saved);
    }
    auto spec = portfolioSpecs_.find(subject->relativePath());
    if (spec == portfolioSpecs_.end()) return std::nullopt;
    std::vector<std::vector<core::ParamInfo>> lists;
    for (const auto& leg : portfolioActions_->legs(*subject->asPortfolio(), spec->second)) {
        if (!leg.script) return std::nullopt;
        auto check = params_->goodCheck(*leg.script);
        if (!check || !check->params) return std::nullopt;
        // Lists are added in leg order, and no leg is skipped, so a list's position is also its
        // strategy's number.
        lists.push_back(*check->params);
    }
    return SearchPlan(lists, spec->second, saved);
}

fs::path ProjectModel::newStudyFolder(const SearchSubject& subject) const {
    const auto now = std::chrono::system_clock::now();
    if (auto s = subject.asScript()) return project().newSearchFolder(*s, now);
    return project().newSearchFolder(*subject.asPortfolio(), now);
}

// Gathers the text the engine will run: one source for a script, or a source, weight and name per
// strategy for a portfolio. It throws when something can't be read; startStudyInput turns that
// into the window's failure message.
StudyInput ProjectModel::studyInput(const SearchSubject& subject) const {
    if (auto s = subject.asScript()) return StudyInput{source(*s), std::nullopt};
    const PortfolioFile& portfolio = *subject.asPortfolio();
    auto spec = portfolioSpecs_.find(portfolio.relativePath);
    if (spec == portfolioSpecs_.end())
        throw ProjectError(portfolio.name() + "." + core::PortfolioSpec::fileExtension + " can\u2019t be read.");
    core::PortfolioRun run;
    run.mode = spec->second.mode;
    run.rebalance = spec->second.rebalance;
    const auto legList = portfolioActions_->legs(portfolio, spec->second);
    for (size_t i = 0; i < spec->second.strategies.size(); ++i) {
        const auto& strategy = spec->second.strategies[i];
        // Legs and strategies are paired by index, so legs must answer with one entry per
        // strategy, in the same order, even where the script was not found.
        const auto& leg = legList[i];
        if (!leg.script) throw ProjectError(strategy.script + " can\u2019t be read.");
        std::string text;
        try {
            text = source(*leg.script);
        } catch (...) {
            // Replaces the reader's own error with one that names the strategy's script, since a
            // portfolio has several that could have failed.
            throw ProjectError(strategy.script + " can\u2019t be read.");
        }
        core::PortfolioRun::Strategy s;
        s.source = std::move(text);
        s.weight = strategy.weight;
        s.name = strategy.name ? strategy.name : std::optional<std::string>(leg.script->name());
        run.strategies.push_back(std::move(s));
    }
    return StudyInput{std::nullopt, std::move(run)};
}

void ProjectModel::setSearchSetup(const SearchSetup& setup, const SearchSubject& subject) {
    saveIfChanged(withScriptSettings(file_, subject.relativePath(), [&](ScriptSettings& entry) {
        // Default settings are stored as none. With nothing else set, the script's entry is then
        // empty and withScriptSettings drops it from the project file.
        entry.search = setup == SearchSetup{} ? std::nullopt : std::optional(setup);
    }));
}

// An axis sets the range for that parameter, and no axis removes the saved one. Other parameters'
// ranges stay untouched.
void ProjectModel::setSpace(const std::string& name, std::optional<SpaceAxis> axis, const SearchSubject& subject) {
    saveIfChanged(withScriptSettings(file_, subject.relativePath(), [&](ScriptSettings& entry) {
        if (axis)
            entry.space[name] = *axis;
        else
            entry.space.erase(name);
    }));
}

void ProjectModel::setWalkForwardSetup(const WalkForwardSetup& setup, const SearchSubject& subject) {
    saveIfChanged(withScriptSettings(file_, subject.relativePath(), [&](ScriptSettings& entry) {
        entry.walkForward = setup == WalkForwardSetup{} ? std::nullopt : std::optional(setup);
    }));
}

// Prefers the name given in the spec, then the name of the script found, then the path as written.
// The index must be in range, as at throws otherwise.
std::string ProjectModel::strategyName(size_t index, const PortfolioFile& portfolio, const core::PortfolioSpec& spec) const {
    const auto& strategy = spec.strategies.at(index);
    if (strategy.name) return *strategy.name;
    if (auto s = portfolio.script(strategy, scripts_)) return s->name();
    return strategy.script;
}

// Gives one sentence at most: the first of a portfolio's problems, or a fixed one for a script
// whose check has errors. A script that has not been checked yet reports no problem.
std::optional<std::string> ProjectModel::subjectProblem(const SearchSubject& subject) const {
    if (auto p = subject.asPortfolio()) {
        auto list = portfolioActions_->problems(*p);
        return list.empty() ? std::nullopt : std::optional(list.front());
    }
    auto check = checks_.find(subject.relativePath());
    if (check != checks_.end() && !check->second.errors().empty()) return std::string("Fix the script first.");
    return std::nullopt;
}

// Lists the searched axes that are also setting parameters according to the scripts' checks.
std::vector<std::string> ProjectModel::searchedSettings() const {
    auto subject = searchSubject();
    auto plan = searchPlan();
    if (!subject || !plan) return {};
    std::set<std::string> names;
    auto collect = [&](const ScriptFile& script, const std::string& prefix) {
        auto check = params_->goodCheck(script);
        if (!check || !check->settingParams) return;
        for (const auto& sp : *check->settingParams) names.insert(prefix + sp.param);
    };
    if (auto s = subject->asScript()) {
        collect(*s, "");
    } else if (auto spec = portfolioSpecs_.find(subject->relativePath()); spec != portfolioSpecs_.end()) {
        auto legList = portfolioActions_->legs(*subject->asPortfolio(), spec->second);
        // A portfolio's axes carry the strategy's number in front, counted from 0, so that two
        // legs can share a parameter name: fast in the second leg is 1.fast.
        for (size_t i = 0; i < legList.size(); ++i)
            if (legList[i].script) collect(*legList[i].script, std::to_string(i) + ".");
    }
    std::vector<std::string> out;
    // Walks the plan and not the set, so the answer keeps the plan's order instead of the set's
    // alphabetical one.
    for (const auto& axis : plan->searched())
        if (names.count(axis.name())) out.push_back(axis.name());
    return out;
}

std::string ProjectModel::paramLabel(const std::string& axis) const {
    auto subject = searchSubject();
    if (!subject || !subject->asPortfolio()) return axis;
    auto spec = portfolioSpecs_.find(subject->relativePath());
    if (spec == portfolioSpecs_.end()) return axis;
    auto split = core::StudyPortfolio::split(axis);
    // The bounds are checked here because strategyName throws on an index out of range. An axis
    // that doesn't fit the spec is shown unchanged.
    if (!split || split->strategy < 0 || size_t(split->strategy) >= spec->second.strategies.size()) return axis;
    return strategyName(size_t(split->strategy), *subject->asPortfolio(), spec->second) + " \u00b7 " + split->param;
}

// ---- Search actions ----

std::optional<std::string> ProjectModel::fitnessBlocker(const std::optional<SearchPlan>& plan) const {
    // Only a formula already checked and found bad blocks. One that checkFitness has not stored an
    // answer for passes here.
    if (!plan || !plan->setup.fitness.isFormula()) return std::nullopt;
    const auto& checks = runPanel_.fitnessChecks();
    auto it = checks.find(plan->setup.fitness.text());
    if (it != checks.end() && !it->second.ok) return std::string("Fix the fitness formula under Rank by.");
    return std::nullopt;
}

// A missing plan does not refuse by itself here; startSearch looks for the plan again and stops
// without one.
bool ProjectModel::canSearch() {
    auto subject = searchSubject();
    if (!subject) return false;
    if (subject->asPortfolio() ? !portfolioActions_->canRunPortfolio() : !canRun()) return false;
    auto plan = searchPlan();
    if (plan && plan->blocker()) return false;
    if (fitnessBlocker(plan)) return false;
    return true;
}

// Answers are kept by the formula's exact text, so a known formula finishes at once without asking
// the engine. The returned future only says that the check has ended; the verdict is read from the
// run panel.
QFuture<void> ProjectModel::checkFitness(const std::string& formula) {
    if (runPanel_.fitnessChecks().count(formula)) return finishedVoidFuture();
    auto done = std::make_shared<QPromise<void>>();
    done->start();
    QFuture<void> answer = done->future();
    whenDone(engine_.checkFitness(formula), [this, done, formula](QFuture<core::FitnessCheck> reply) {
        try {
            reply.waitForFinished();
            // A cancelled reply has no result, and reading one would be invalid, hence the count.
            if (reply.resultCount() > 0) runPanel_.storeFitnessCheck(formula, reply.result());
        } catch (...) {
        }
        // Finishes also after an error, so nobody waits forever. Nothing was stored in that case,
        // and the next call asks the engine again.
        done->finish();
    });
    return answer;
}

std::optional<StudyInput> ProjectModel::startStudyInput(const SearchSubject& subject) {
    // Clears the last failure and its script first, so a new attempt does not run under an old
    // message.
    setRunFailure(std::nullopt);
    runPanel_.setFailedScript(std::nullopt);
    try {
        return studyInput(subject);
    } catch (const std::exception& e) {
        setRunFailure(EngineError::failure(core::EngineFailure{
            core::EngineErrorCode::notFound, std::string("The script can\u2019t be read: ") + e.what(), std::nullopt}));
        runPanel_.setFailedScript(subject.script());
        return std::nullopt;
    }
}

namespace {

// A portfolio in the input decides the form; otherwise the source must be set, as studyInput
// guarantees by filling exactly one of them.
core::SearchRequest studyRequest(const StudyInput& input, const SearchPlan& plan, const core::RunSettings& settings,
                                 const fs::path& folder, std::optional<core::TriesRef> tries) {
    if (input.portfolio)
        return core::SearchRequest::ofPortfolio(*input.portfolio, plan.space(), plan.fixed, plan.setup.method(),
                                                plan.setup.fitness, settings, folder, std::nullopt, std::move(tries));
    return core::SearchRequest::ofScript(*input.source, plan.space(), plan.fixed, plan.setup.method(), plan.setup.fitness,
                                         settings, folder, std::nullopt, std::move(tries));
}

// What the window shows of a study while the engine works on it.
template <class Handle>
ActiveRun studyActiveRun(const SearchSubject& subject, const SearchPlan& plan, const fs::path& folder, JobKind kind,
                         Handle handle, const std::optional<std::string>& data) {
    ActiveRun active;
    active.script = subject.script();
    active.portfolio = subject.portfolio();
    active.folder = folder;
    active.started = std::chrono::system_clock::now();
    active.kind = kind;
    // The button's action keeps its own copy of the handle, because the caller goes on to follow
    // the same job.
    active.cancel = [handle]() mutable { handle.cancel(); };
    active.upTo = studyUpTo(plan);
    active.data = data;
    return active;
}

}  // namespace

void ProjectModel::startSearch() {
    if (!canSearch()) return;
    auto subject = searchSubject();
    auto plan = searchPlan();
    if (!subject || !plan) return;
    // The source is read before the folder is asked for, so an unreadable script ends here with
    // its message already set.
    auto input = startStudyInput(*subject);
    if (!input) return;
    fs::path folder;
    try {
        folder = newStudyFolder(*subject);
    } catch (const std::exception& e) {
        setRunFailure(EngineError::application(e.what()));
        return;
    }
    auto request = studyRequest(*input, *plan, jobSettings(file_.run), folder, tries_.triesRef(subject->relativePath()));
    auto handle = engine_.search(request, jobData());
    setActiveRun(studyActiveRun(*subject, *plan, folder, JobKind::search, handle, jobDataName()));
    const std::optional<std::string> data = jobDataName();
    // Subject, folder and data name are fixed now. The selection or the open data may change while
    // the engine works, and the result still has to be credited to what was searched.
    const SearchSubject s = *subject;
    whenDone(follow(handle, folder, s.script()), [this, s, folder, data](QFuture<std::optional<core::SearchSummary>> done) {
        auto summary = done.result();
        // No summary means the job brought no study to show, so list, selection and tries stay as
        // they are.
        if (!summary) return;
        // The list is reloaded before the selection, so that the new folder is in it when it gets
        // selected.
        reloadSearches();
        setSelection(SidebarItem::search(folder.filename().string()));
        announce(s.name() + " search finished: " + std::string(core::luckVerdictTitle(core::luckVerdictOf(summary->luck))) +
                 ".");
        if (data) tries_.addTriesAfterJob(s.relativePath(), *data, {folder}, false);
    });
}

// ---- Walk-forward actions ----

WalkForwardSetup ProjectModel::walkForwardSetup() const {
    auto subject = searchSubject();
    if (!subject) return WalkForwardSetup{};
    auto it = file_.scripts.find(subject->relativePath());
    if (it != file_.scripts.end() && it->second.walkForward) return *it->second.walkForward;
    return WalkForwardSetup{};
}

// Gives the number of trading days a run would cover, exact only when the run's range takes in all
// of the data. It is empty when the data's first or last date is unknown or they are out of order.
std::optional<ProjectModel::TradingDays> ProjectModel::runTradingDays() const {
    const core::Markets markets = subjectMarkets();
    if (!openData_ || !openData_->lastDate) return std::nullopt;
    const auto span = openData_->run(markets);
    std::optional<core::Day> first = span.first ? span.first : openData_->firstDate;
    if (!first) return std::nullopt;
    const core::Day last = *openData_->lastDate;
    if (last < *first) return std::nullopt;
    const core::Day start = file_.run.start.value_or(*first);
    const core::Day end = file_.run.end.value_or(last);
    // An unset start or end falls back to the data's own, so an untouched range lands here and
    // uses the counted days.
    if (!(*first < start) && !(end < last)) return TradingDays{span.days, true};
    const core::Day from = std::max(*first, start), to = std::min(last, end);
    const double calendar = double(daysBetween(from, to) + 1);
    // A narrower range is estimated from its calendar days, both ends included. In a market with
    // 252 days a year, 365 calendar days give 365 × 252 / 365.25 = 251.8, rounded to 252.
    return TradingDays{static_cast<int64_t>(std::round(calendar * markets.daysPerYear() / 365.25)), false};
}

// Answers with the first reason found, from the plan through the window lengths to the data.
// Without a plan its own checks are skipped, but the windows are still tested.
std::optional<std::string> ProjectModel::walkForwardBlocker(const std::optional<SearchPlan>& plan) const {
    if (plan) {
        if (auto b = plan->blocker()) return b;
        if (auto f = fitnessBlocker(plan)) return f;
    }
    const WalkForwardSetup setup = walkForwardSetup();
    const std::string word = dayWord(subjectMarkets());
    if (setup.inSampleDays < WalkForwardSetup::minimumDays || setup.outOfSampleDays < WalkForwardSetup::minimumDays)
        return "Each window needs at least " + std::to_string(WalkForwardSetup::minimumDays) + " " + word + ".";
    const auto days = runTradingDays();
    // Only an exact day count may refuse here, as an estimate could be off by a few days and block
    // windows that fit.
    if (days && days->exact && setup.folds(days->days).count == 0) {
        const QLocale locale;
        return "The data has " + locale.toString(qlonglong(days->days)).toStdString() + " " + word +
               "; these windows need at least " +
               locale.toString(qlonglong(setup.inSampleDays + WalkForwardSetup::minimumDays)).toStdString() + ".";
    }
    if (plan && days) {
        if (auto trials = plan->trialCount()) {
            const int64_t folds = setup.folds(days->days).count;
            // Each fold repeats the whole search, so the runs multiply: 5,000 trials over 10 folds
            // make 50,000 and pass, while 11 folds make 55,000 and are refused. An estimated day
            // count is enough for this limit.
            if (*trials * folds > 50'000)
                return std::string(
                    "That is over 50,000 in-sample runs. Narrow the ranges, use a random sample, or lower the trials "
                    "of a genetic or CMA-ES search.");
        }
    }
    return std::nullopt;
}

bool ProjectModel::canWalkForward() {
    auto subject = searchSubject();
    if (!subject) return false;
    if (subject->asPortfolio() ? !portfolioActions_->canRunPortfolio() : !canRun()) return false;
    auto plan = searchPlan();
    // Unlike canSearch, this requires a plan, since the number of runs can't be judged without
    // one.
    return plan && !walkForwardBlocker(plan);
}

void ProjectModel::startWalkForward() {
    if (!canWalkForward()) return;
    auto subject = searchSubject();
    auto plan = searchPlan();
    if (!subject || !plan) return;
    auto input = startStudyInput(*subject);
    if (!input) return;
    const WalkForwardSetup setup = walkForwardSetup();
    fs::path folder;
    try {
        folder = newStudyFolder(*subject);
    } catch (const std::exception& e) {
        setRunFailure(EngineError::application(e.what()));
        return;
    }
    // Wraps an ordinary search request with the window settings. No earlier tries are passed
    // along, where startSearch passes those of the subject.
    core::WalkForwardRequest request{studyRequest(*input, *plan, jobSettings(file_.run), folder, std::nullopt), setup.scheme,
                                     setup.inSampleDays, setup.outOfSampleDays};
    auto handle = engine_.walkForward(request, jobData());
    setActiveRun(studyActiveRun(*subject, *plan, folder, JobKind::walkForward, handle, jobDataName()));
    const std::optional<std::string> data = jobDataName();
    const SearchSubject s = *subject;
    whenDone(follow(handle, folder, s.script()),
             [this, s, folder, data](QFuture<std::optional<core::WalkForwardSummary>> done) {
                 // The end runs as in startSearch, with the verdict tab chosen before the new
                 // study is selected.
                 auto summary = done.result();
                 if (!summary) return;
                 reloadSearches();
                 setSearchTab(SearchTab::verdict);
                 setSelection(SidebarItem::search(folder.filename().string()));
                 announce(s.name() + " walk-forward finished: " +
                          std::string(WalkForwardVerdict(summary->luck).title()) + ".");
                 if (data) tries_.addTriesAfterJob(s.relativePath(), *data, {folder}, false);
             });
}

}  // namespace qm::kit
