// Searches and walk-forwards of the selected script or portfolio: the subject, its plan, the
// settings written back, the blockers, and the jobs followed to their end; and a finished search's
// trials: run one again, take its values into the project, or prepare a walk-forward of the same
// search.
// Some members of the study and run records are named like a Qt keyword.
#pragma push_macro("signals")
#undef signals
#include "core/messages/RunRequest.h"
#include "core/messages/SearchRequest.h"
#include "core/messages/WalkForwardRequest.h"
#pragma pop_macro("signals")

#include "kit/Model/ProjectStudies.h"

#include <QLocale>
#include <cmath>
#include <functional>

#include "core/records/LuckVerdict.h"
#include "core/study/StudyPortfolio.h"
#include "kit/Engine/EngineClient.h"
#include "kit/Model/Project.h"
#include "kit/Model/ProjectError.h"
#include "kit/Model/ProjectTries.h"
#include "kit/Run/RunPanelMemory.h"
#include "kit/Search/WalkForwardVerdict.h"

namespace qm::kit {

namespace fs = std::filesystem;

// Scripts begin the hashed text with 0 and portfolios with 1, so the two kinds differ even for the
// same path. The line breaks keep the end of one part from running into the start of the next.
size_t SearchSubject::hash() const {
    const size_t kind = asScript() ? 0 : 1;
    const std::string url = asScript() ? asScript()->url.string() : asPortfolio()->url.string();
    return std::hash<std::string>{}(std::to_string(kind) + '\n' + relativePath() + '\n' + url);
}

namespace {

// The project file with one script's settings changed by `edit`; settings left empty are dropped.
ProjectFile withScriptSettings(ProjectFile copy, const std::string& path, const std::function<void(ScriptSettings&)>& edit) {
    ScriptSettings entry = copy.scripts.count(path) ? copy.scripts.at(path) : ScriptSettings{};
    edit(entry);
    // An entry edited back to nothing is removed, so the resulting file has no key for a script
    // without settings, whether or not it had one before.
    if (entry.isEmpty())
        copy.scripts.erase(path);
    else
        copy.scripts[path] = entry;
    return copy;
}

// Tells whether the trial count is a ceiling below the full grid, which only the genetic and
// CMA-ES kinds can have. With 500 trials, a grid of 2,000 gives true and a grid of 200 gives
// false; a grid without a size counts as larger than any number of trials.
bool studyUpTo(const SearchPlan& plan) {
    const auto kind = plan.setup.kind;
    if (kind != SearchSetup::Kind::genetic && kind != SearchSetup::Kind::cmaes) return false;
    auto grid = plan.gridSize();
    return !grid || plan.setup.trials < *grid;
}

std::string dayWord(const core::Markets& markets) { return markets.holdsCoins() ? "days" : "trading days"; }

// The signed number of days from a to b, positive when b is later. From 28 February to 1 March
// 2024 it is 8766 - 8764 = 2, since 2024 has a 29 February.
int64_t daysBetween(const core::Day& a, const core::Day& b) {
    auto serial = [](const core::Day& d) {
        // Days since the civil epoch (proleptic Gregorian).
        int y = d.year, m = d.month;
        // Years are counted from March, so January and February belong to the year before and a
        // leap day falls at the very end of its year, where it shifts no other month.
        y -= m <= 2;
        // Years are grouped by 400, the cycle after which the calendar repeats. Integer division
        // rounds toward zero, so a negative year is first lowered by 399 to round down: year -1
        // gives era -1 and yoe 399.
        const int era = (y >= 0 ? y : y - 399) / 400;
        const int yoe = y - era * 400;
        // The month is renumbered from March as 0, and (153 * month + 2) / 5 is the number of days
        // before it: 0 for March, 155 / 5 = 31 for April.
        const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d.day - 1;
        const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
        // A 400-year cycle has 146097 days. The count begins at 1 March of year 0, and that
        // starting point cancels out in the subtraction below.
        return int64_t(era) * 146097 + doe;
    };
    return serial(b) - serial(a);
}

}  // namespace

ProjectStudies::ProjectStudies(fs::path folder, EngineClient& engine, RunPanelMemory& runPanel, ProjectTries& tries,
                               const Reads& reads, Asks asks, QObject* parent)
    : QObject(parent),
      folder_(std::move(folder)),
      engine_(engine),
      runPanel_(runPanel),
      tries_(tries),
      file_(reads.file),
      scripts_(reads.scripts),
      portfolios_(reads.portfolios),
      portfolioSpecs_(reads.portfolioSpecs),
      checks_(reads.checks),
      openData_(reads.openData),
      activeRun_(reads.activeRun),
      asks_(std::move(asks)) {}

// ---- Subject and plan ----

std::optional<SearchSubject> ProjectStudies::searchSubject() const {
    // A selected portfolio takes precedence; the script that a run would use is asked for only
    // when there is none.
    if (auto p = asks_.selectedPortfolio()) return SearchSubject::portfolio(*p);
    if (auto s = asks_.runTarget()) return SearchSubject::script(*s);
    return std::nullopt;
}

// Falls back to the exchange markets whenever the subject, its spec or its check can't say
// otherwise, so callers get an answer even while a script is unchecked or broken.
core::Markets ProjectStudies::subjectMarkets() const {
    auto subject = searchSubject();
    if (!subject) return core::Markets::exchange();
    if (auto s = subject->asScript()) {
        auto check = asks_.goodCheck(*s);
        return check && check->markets ? *check->markets : core::Markets::exchange();
    }
    auto spec = portfolioSpecs_.find(subject->relativePath());
    if (spec == portfolioSpecs_.end()) return core::Markets::exchange();
    std::vector<core::Markets> sets;
    for (const auto& leg : asks_.legs(*subject->asPortfolio(), spec->second)) {
        // A leg without a script or a good check is passed over, so the markets may come from only
        // some of the strategies. searchPlan is stricter and gives no plan in that case.
        if (!leg.script) continue;
        auto check = asks_.goodCheck(*leg.script);
        if (check && check->markets) sets.push_back(*check->markets);
    }
    return core::Markets::of(sets);
}

// There is a plan only when the parameters are known from a good check, for a portfolio those of
// every leg. Saved settings are optional and are passed on as nothing when the project file has
// none for this path.
std::optional<SearchPlan> ProjectStudies::searchPlan() const {
    auto subject = searchSubject();
    if (!subject) return std::nullopt;
    std::optional<ScriptSettings> saved;
    if (auto it = file_.scripts.find(subject->relativePath()); it != file_.scripts.end()) saved = it->second;
    if (auto s = subject->asScript()) {
        auto check = asks_.goodCheck(*s);
        if (!check || !check->params) return std::nullopt;
        return SearchPlan(*check->params, saved);
    }
    auto spec = portfolioSpecs_.find(subject->relativePath());
    if (spec == portfolioSpecs_.end()) return std::nullopt;
    std::vector<std::vector<core::ParamInfo>> lists;
    for (const auto& leg : asks_.legs(*subject->asPortfolio(), spec->second)) {
        // One leg without parameters ends the whole plan. The lists go to the plan by position, so
        // leaving one out would hand each later strategy the parameters of its neighbour.
        if (!leg.script) return std::nullopt;
        auto check = asks_.goodCheck(*leg.script);
        if (!check || !check->params) return std::nullopt;
        lists.push_back(*check->params);
    }
    return SearchPlan(lists, spec->second, saved);
}

// Searches and walk-forwards both get their folders here, under the time of the call.
fs::path ProjectStudies::newStudyFolder(const SearchSubject& subject) const {
    const auto now = std::chrono::system_clock::now();
    if (auto s = subject.asScript()) return Project{folder_, file_}.newSearchFolder(*s, now);
    return Project{folder_, file_}.newSearchFolder(*subject.asPortfolio(), now);
}

// Fills exactly one of the two parts, the script's text or the portfolio run, and studyRequest
// relies on that. It throws when something can't be read; startStudyInput turns the exception into
// a failure the window can show.
StudyInput ProjectStudies::studyInput(const SearchSubject& subject) const {
    if (auto s = subject.asScript()) return StudyInput{asks_.source(*s), std::nullopt};
    const PortfolioFile& portfolio = *subject.asPortfolio();
    auto spec = portfolioSpecs_.find(portfolio.relativePath);
    if (spec == portfolioSpecs_.end())
        throw ProjectError(portfolio.name() + "." + core::PortfolioSpec::fileExtension + " can\u2019t be read.");
    core::PortfolioRun run;
    run.mode = spec->second.mode;
    run.rebalance = spec->second.rebalance;
    const auto legList = asks_.legs(portfolio, spec->second);
    // Strategies and legs are walked in step, so legs has to return one entry per strategy in the
    // spec's order. No parameter values are put in here: a study gets them from the plan's space
    // and fixed values in studyRequest.
    for (size_t i = 0; i < spec->second.strategies.size(); ++i) {
        const auto& strategy = spec->second.strategies[i];
        const auto& leg = legList[i];
        if (!leg.script) throw ProjectError(strategy.script + " can\u2019t be read.");
        std::string text;
        try {
            text = asks_.source(*leg.script);
        } catch (...) {
            // Whatever went wrong while reading is replaced by a message naming the strategy, so
            // the user can tell which of the portfolio's scripts it was.
            throw ProjectError(strategy.script + " can\u2019t be read.");
        }
        core::PortfolioRun::Strategy s;
        s.source = std::move(text);
        s.weight = strategy.weight;
        // An unnamed strategy takes its script's name, the same order of preference as in
        // strategyName.
        s.name = strategy.name ? strategy.name : std::optional<std::string>(leg.script->name());
        run.strategies.push_back(std::move(s));
    }
    return StudyInput{std::nullopt, std::move(run)};
}

void ProjectStudies::setSearchSetup(const SearchSetup& setup, const SearchSubject& subject) {
    saveIfChanged(withScriptSettings(file_, subject.relativePath(), [&](ScriptSettings& entry) {
        // A setup equal to the defaults is stored as none, so going back to the defaults leaves
        // nothing of it in the project file.
        entry.search = setup == SearchSetup{} ? std::nullopt : std::optional(setup);
    }));
}

void ProjectStudies::setSpace(const std::string& name, std::optional<SpaceAxis> axis, const SearchSubject& subject) {
    saveIfChanged(withScriptSettings(file_, subject.relativePath(), [&](ScriptSettings& entry) {
        // Passing no axis forgets the saved one for this parameter; the script's other axes stay.
        if (axis)
            entry.space[name] = *axis;
        else
            entry.space.erase(name);
    }));
}

void ProjectStudies::setWalkForwardSetup(const WalkForwardSetup& setup, const SearchSubject& subject) {
    saveIfChanged(withScriptSettings(file_, subject.relativePath(), [&](ScriptSettings& entry) {
        // Defaults are stored as none here too, and walkForwardSetup reads none back as the
        // defaults, so the round trip loses nothing.
        entry.walkForward = setup == WalkForwardSetup{} ? std::nullopt : std::optional(setup);
    }));
}

std::string ProjectStudies::strategyName(size_t index, const PortfolioFile& portfolio,
                                         const core::PortfolioSpec& spec) const {
    // The index must lie within the spec, as at throws otherwise; paramLabel checks it before
    // calling.
    const auto& strategy = spec.strategies.at(index);
    if (strategy.name) return *strategy.name;
    // Without a name in the spec, the name of the script file it refers to is used, and failing
    // that the reference as written, so a strategy whose file is missing still has a label.
    if (auto s = portfolio.script(strategy, scripts_)) return s->name();
    return strategy.script;
}

std::optional<std::string> ProjectStudies::subjectProblem(const SearchSubject& subject) const {
    if (auto p = subject.asPortfolio()) {
        // Only the first of the portfolio's problems is reported.
        auto list = asks_.problems(*p);
        return list.empty() ? std::nullopt : std::optional(list.front());
    }
    auto check = checks_.find(subject.relativePath());
    // A script that has no check yet is not a problem; only a check that found errors is.
    if (check != checks_.end() && !check->second.errors().empty()) return std::string("Fix the script first.");
    return std::nullopt;
}

// Lists the searched axes that the scripts' checks tie to a setting. The names are gathered from
// the checks first, then the plan's searched axes are filtered by them, so the result follows the
// plan's order and not the set's alphabetical one.
std::vector<std::string> ProjectStudies::searchedSettings() const {
    auto subject = searchSubject();
    auto plan = searchPlan();
    if (!subject || !plan) return {};
    std::set<std::string> names;
    auto collect = [&](const ScriptFile& script, const std::string& prefix) {
        auto check = asks_.goodCheck(script);
        if (!check || !check->settingParams) return;
        for (const auto& sp : *check->settingParams) names.insert(prefix + sp.param);
    };
    if (auto s = subject->asScript()) {
        collect(*s, "");
    } else if (auto spec = portfolioSpecs_.find(subject->relativePath()); spec != portfolioSpecs_.end()) {
        auto legList = asks_.legs(*subject->asPortfolio(), spec->second);
        // Axes of a portfolio carry the position of their strategy, counted from 0: parameter fast
        // of the second leg is looked up as 1.fast. A single script's parameters have no prefix.
        for (size_t i = 0; i < legList.size(); ++i)
            if (legList[i].script) collect(*legList[i].script, std::to_string(i) + ".");
    }
    std::vector<std::string> out;
    for (const auto& axis : plan->searched())
        if (names.count(axis.name())) out.push_back(axis.name());
    return out;
}

// Turns a portfolio axis into a readable label: for 1.fast, the second strategy's name, a dot and
// fast. Anything that can't be resolved, such as a position beyond the spec's strategies, comes
// back unchanged.
std::string ProjectStudies::paramLabel(const std::string& axis) const {
    auto subject = searchSubject();
    if (!subject || !subject->asPortfolio()) return axis;
    auto spec = portfolioSpecs_.find(subject->relativePath());
    if (spec == portfolioSpecs_.end()) return axis;
    auto split = core::StudyPortfolio::split(axis);
    if (!split || split->strategy < 0 || size_t(split->strategy) >= spec->second.strategies.size()) return axis;
    return strategyName(size_t(split->strategy), *subject->asPortfolio(), spec->second) + " \u00b7 " + split->param;
}

// ---- Search actions ----

std::optional<std::string> ProjectStudies::fitnessBlocker(const std::optional<SearchPlan>& plan) const {
    if (!plan || !plan->setup.fitness.isFormula()) return std::nullopt;
    const auto& checks = runPanel_.fitnessChecks();
    auto it = checks.find(plan->setup.fitness.text());
    // Only a stored check that failed blocks. A formula checkFitness has not stored an answer for
    // yet lets the study through.
    if (it != checks.end() && !it->second.ok) return std::string("Fix the fitness formula under Rank by.");
    return std::nullopt;
}

bool ProjectStudies::canSearch() {
    auto subject = searchSubject();
    if (!subject) return false;
    if (subject->asPortfolio() ? !asks_.canRunPortfolio() : !asks_.canRun()) return false;
    auto plan = searchPlan();
    // A subject without a plan still passes here, and startSearch then stops at the missing plan.
    // canWalkForward, by contrast, requires one.
    if (plan && plan->blocker()) return false;
    if (fitnessBlocker(plan)) return false;
    return true;
}

QFuture<void> ProjectStudies::checkFitness(const std::string& formula) {
    // Answers are kept per formula text, good or bad, so the same text is sent to the engine only
    // until it has been answered.
    if (runPanel_.fitnessChecks().count(formula)) return finishedVoidFuture();
    auto done = std::make_shared<QPromise<void>>();
    done->start();
    QFuture<void> answer = done->future();
    whenDone(engine_.checkFitness(formula), [this, done, formula](QFuture<core::FitnessCheck> reply) {
        // When the engine fails or gives no result, nothing is stored and the error is dropped.
        // The future finishes all the same, and a later call with this formula asks again.
        try {
            reply.waitForFinished();
            if (reply.resultCount() > 0) runPanel_.storeFitnessCheck(formula, reply.result());
        } catch (...) {
        }
        done->finish();
    });
    return answer;
}

std::optional<StudyInput> ProjectStudies::startStudyInput(const SearchSubject& subject) {
    // The previous job's failure is cleared before anything is read, so what shows afterwards
    // belongs to this attempt.
    asks_.setRunFailure(std::nullopt);
    runPanel_.setFailedScript(std::nullopt);
    try {
        return studyInput(subject);
    } catch (const std::exception& e) {
        // The reading error is wrapped as an engine failure so that it reaches the window the same
        // way as a job the engine refused.
        asks_.setRunFailure(EngineError::failure(core::EngineFailure{
            core::EngineErrorCode::notFound, std::string("The script can\u2019t be read: ") + e.what(), std::nullopt}));
        runPanel_.setFailedScript(subject.script());
        return std::nullopt;
    }
}

namespace {

core::SearchRequest studyRequest(const StudyInput& input, const SearchPlan& plan, const core::RunSettings& settings,
                                 const fs::path& folder, std::optional<core::TriesRef> tries) {
    // The portfolio part decides the form of the request; without it the source is dereferenced
    // unchecked, which holds because studyInput fills one of the two.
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
    // The closure keeps its own copy of the handle, so the job can be cancelled long after the
    // function that started it has returned.
    active.cancel = [handle]() mutable { handle.cancel(); };
    active.upTo = studyUpTo(plan);
    active.data = data;
    return active;
}

// The folder a new job writes into; a folder that can't be made shows as the job's failure, and
// the job does not start.
template <class Make>
std::optional<fs::path> jobFolder(const ProjectStudies::Asks& asks, Make make) {
    try {
        return make();
    } catch (const std::exception& e) {
        asks.setRunFailure(EngineError::application(e.what()));
        return std::nullopt;
    }
}

// A study that finished: the studies are read again and the finished one is chosen and announced
// ("<name> <kind> finished: <verdict>."); its tries join the script's when a data set ran.
void studyFinished(const ProjectStudies::Asks& asks, ProjectTries& tries, const SearchSubject& s,
                   const fs::path& folder, const std::optional<std::string>& data, bool opensOnVerdict,
                   const std::string& kind, std::string_view verdict) {
    // The list is read again before the selection is set, because the selection finds a study by
    // its id in that list. The id is the name of the study's folder.
    asks.reloadSearches();
    if (opensOnVerdict) asks.openOnVerdict();
    asks.setSelection(SidebarItem::search(folder.filename().string()));
    asks.announce(s.name() + " " + kind + " finished: " + std::string(verdict) + ".");
    if (data) tries.addTriesAfterJob(s.relativePath(), *data, {folder}, false);
}

}  // namespace

void ProjectStudies::startSearch() {
    if (!canSearch()) return;
    auto subject = searchSubject();
    auto plan = searchPlan();
    if (!subject || !plan) return;
    // The scripts are read before a folder is asked for, so an unreadable one ends the start
    // without a folder for a study that won't run.
    auto input = startStudyInput(*subject);
    if (!input) return;
    const auto made = jobFolder(asks_, [&] { return newStudyFolder(*subject); });
    if (!made) return;
    const fs::path folder = *made;
    auto request =
        studyRequest(*input, *plan, asks_.jobSettings(file_.run), folder, tries_.triesRef(subject->relativePath()));
    auto handle = engine_.search(request, asks_.jobData());
    asks_.setActiveRun(studyActiveRun(*subject, *plan, folder, JobKind::search, handle, asks_.jobDataName()));
    // The data set's name and the subject are copied now. The study may end much later, when
    // another item is selected or other data is open, and its tries must still be filed under what
    // it ran on.
    const std::optional<std::string> data = asks_.jobDataName();
    const SearchSubject s = *subject;
    whenDone(asks_.followSearch(handle, folder, s.script()),
             [this, s, folder, data](QFuture<std::optional<core::SearchSummary>> done) {
                 auto summary = done.result();
                 // Without a summary there is no finished study to show, so the selection stays
                 // where it is and no tries are added.
                 if (!summary) return;
                 studyFinished(asks_, tries_, s, folder, data, false, "search",
                               core::luckVerdictTitle(core::luckVerdictOf(summary->luck)));
             });
}

// ---- Walk-forward actions ----

WalkForwardSetup ProjectStudies::walkForwardSetup() const {
    auto subject = searchSubject();
    if (!subject) return WalkForwardSetup{};
    auto it = file_.scripts.find(subject->relativePath());
    if (it != file_.scripts.end() && it->second.walkForward) return *it->second.walkForward;
    return WalkForwardSetup{};
}

// Counts the days a walk-forward has to divide up. The count is exact when the run covers all the
// data and estimated from the calendar otherwise; the flag tells walkForwardBlocker which it got.
// There is no answer without open data or its dates.
std::optional<ProjectStudies::TradingDays> ProjectStudies::runTradingDays() const {
    const core::Markets markets = subjectMarkets();
    if (!openData_ || !openData_->lastDate) return std::nullopt;
    const auto span = openData_->run(markets);
    // The first day on which these markets have data is preferred, and the data set's own first
    // day stands in when that isn't known.
    std::optional<core::Day> first = span.first ? span.first : openData_->firstDate;
    if (!first) return std::nullopt;
    const core::Day last = *openData_->lastDate;
    if (last < *first) return std::nullopt;
    const core::Day start = file_.run.start.value_or(*first);
    const core::Day end = file_.run.end.value_or(last);
    // Run dates at or beyond both edges of the data cut nothing off, so the known count of the
    // span can be used as it is. Unset dates were filled with the edges above and end up here too.
    if (!(*first < start) && !(end < last)) return TradingDays{span.days, true};
    const core::Day from = std::max(*first, start), to = std::min(last, end);
    // Both end days count, hence the + 1. For 1 January to 31 December 2023 that is 364 + 1 = 365
    // calendar days; at 252 days per year, 365 * 252 / 365.25 = 251.8, rounded to 252.
    const double calendar = double(daysBetween(from, to) + 1);
    return TradingDays{static_cast<int64_t>(std::round(calendar * markets.daysPerYear() / 365.25)), false};
}

// Returns the first reason that applies: the plan's own, the formula, windows that are too short,
// too little data, then too many runs. Without a plan only the checks of windows and data are
// made.
std::optional<std::string> ProjectStudies::walkForwardBlocker(const std::optional<SearchPlan>& plan) const {
    if (plan) {
        if (auto b = plan->blocker()) return b;
        if (auto f = fitnessBlocker(plan)) return f;
    }
    const WalkForwardSetup setup = walkForwardSetup();
    const std::string word = dayWord(subjectMarkets());
    if (setup.inSampleDays < WalkForwardSetup::minimumDays || setup.outOfSampleDays < WalkForwardSetup::minimumDays)
        return "Each window needs at least " + std::to_string(WalkForwardSetup::minimumDays) + " " + word + ".";
    const auto days = runTradingDays();
    // Only an exact count may refuse the windows for lack of data. An estimate could be off by a
    // few days and turn away a study that fits.
    if (days && days->exact && setup.folds(days->days).count == 0) {
        const QLocale locale;
        return "The data has " + locale.toString(qlonglong(days->days)).toStdString() + " " + word +
               "; these windows need at least " +
               locale.toString(qlonglong(setup.inSampleDays + WalkForwardSetup::minimumDays)).toStdString() + ".";
    }
    if (plan && days) {
        if (auto trials = plan->trialCount()) {
            const int64_t folds = setup.folds(days->days).count;
            // Each fold repeats the whole search, so the work is trials times folds: 1,000 trials
            // over 50 folds make 50,000 and pass, while 51 folds make 51,000 and are refused. An
            // estimated day count is good enough for this limit.
            if (*trials * folds > 50'000)
                return std::string(
                    "That is over 50,000 in-sample runs. Narrow the ranges, use a random sample, or lower the trials "
                    "of a genetic or CMA-ES search.");
        }
    }
    return std::nullopt;
}

bool ProjectStudies::canWalkForward() {
    auto subject = searchSubject();
    if (!subject) return false;
    if (subject->asPortfolio() ? !asks_.canRunPortfolio() : !asks_.canRun()) return false;
    auto plan = searchPlan();
    return plan && !walkForwardBlocker(plan);
}

void ProjectStudies::startWalkForward() {
    if (!canWalkForward()) return;
    auto subject = searchSubject();
    auto plan = searchPlan();
    if (!subject || !plan) return;
    auto input = startStudyInput(*subject);
    if (!input) return;
    const WalkForwardSetup setup = walkForwardSetup();
    const auto made = jobFolder(asks_, [&] { return newStudyFolder(*subject); });
    if (!made) return;
    const fs::path folder = *made;
    // A walk-forward is a search request plus its windows. Unlike startSearch it passes no
    // reference to earlier tries, though its own tries are still added when it finishes.
    core::WalkForwardRequest request{studyRequest(*input, *plan, asks_.jobSettings(file_.run), folder, std::nullopt),
                                     setup.scheme, setup.inSampleDays, setup.outOfSampleDays};
    auto handle = engine_.walkForward(request, asks_.jobData());
    asks_.setActiveRun(studyActiveRun(*subject, *plan, folder, JobKind::walkForward, handle, asks_.jobDataName()));
    const std::optional<std::string> data = asks_.jobDataName();
    const SearchSubject s = *subject;
    whenDone(asks_.followWalkForward(handle, folder, s.script()),
             [this, s, folder, data](QFuture<std::optional<core::WalkForwardSummary>> done) {
                 auto summary = done.result();
                 if (!summary) return;
                 // Passing true has the window open on the verdict, which a plain search does not
                 // ask for.
                 studyFinished(asks_, tries_, s, folder, data, true, "walk-forward",
                               WalkForwardVerdict(summary->luck).title());
             });
}

// ---- Trials of a finished search ----

namespace {

// The study's folder tells its kind, by whether it holds portfolio.json. The error code overload
// makes a folder that can't be examined count as a script's study instead of throwing.
bool isPortfolioStudy(const SearchEntry& study) {
    std::error_code ec;
    return fs::exists(study.url / "portfolio.json", ec);
}

}  // namespace

std::optional<ScriptFile> ProjectStudies::script(const SearchEntry& study) const {
    // The kind is settled before names are compared, because a portfolio may bear the same name as
    // a script. What remains is a lookup by name, which finds nothing once the script has been
    // renamed or removed.
    if (isPortfolioStudy(study)) return std::nullopt;
    for (const auto& s : scripts_)
        if (s.name() == study.script) return s;
    return std::nullopt;
}

std::optional<PortfolioFile> ProjectStudies::portfolio(const SearchEntry& study) const {
    if (!isPortfolioStudy(study)) return std::nullopt;
    for (const auto& p : portfolios_)
        if (p.name() == study.script) return p;
    return std::nullopt;
}

std::optional<SearchSubject> ProjectStudies::studySubject(const SearchEntry& study) const {
    if (isPortfolioStudy(study)) {
        auto p = portfolio(study);
        return p ? std::optional(SearchSubject::portfolio(*p)) : std::nullopt;
    }
    auto s = script(study);
    return s ? std::optional(SearchSubject::script(*s)) : std::nullopt;
}

// Runs a trial again from what the study recorded, its own texts and settings, so later edits to
// the project don't change the result. Recorded signals are tried first, then a portfolio, then a
// single script; a portfolio or script that has left the project ends the call without a run.
void ProjectStudies::runTrial(const core::TrialRow& trial, const core::SearchFolder& study, const SearchEntry& entry) {
    if (!openData_) return;
    const auto values = study.params(trial);
    if (auto signalsFolder = study.signalsFolder(); signalsFolder && study.signalsConfig) {
        startSignalsRun(*signalsFolder, *study.signalsConfig, values);
        return;
    }
    if (const auto& studied = study.portfolio()) {
        auto p = portfolio(entry);
        if (!p) return;
        // The study's own script texts, each with its share of the trial's values and its weight.
        const auto tables = studied->split(values);
        const auto weights = studied->weights(values);
        core::PortfolioRun run;
        run.mode = studied->mode;
        run.rebalance = studied->rebalance;
        // The study's texts lead the loop, and the other lists may be shorter. A strategy beyond
        // the end of one keeps that field's default, so nothing is read past the end.
        for (size_t i = 0; i < study.scripts.size(); ++i) {
            core::PortfolioRun::Strategy strategy;
            strategy.source = study.scripts[i];
            if (i < tables.size()) strategy.params = tables[i];
            if (i < weights.size()) strategy.weight = weights[i];
            if (i < studied->strategies.size()) strategy.name = studied->strategies[i].name;
            run.strategies.push_back(std::move(strategy));
        }
        asks_.startPortfolioRun(*p, std::move(run), study.settings);
        return;
    }
    auto s = script(entry);
    if (!s) return;
    asks_.startRun(*s, study.script(), values, study.settings);
}

// Works in two stages: the engine first resolves the configuration with the trial's values, and
// the run itself starts from that reply. The folder is made only in the second stage, so a
// configuration that fails leaves none behind.
void ProjectStudies::startSignalsRun(const fs::path& signalsFolder, const core::JSONValue& config,
                                   const std::map<std::string, double>& params) {
    if (activeRun_) return;
    asks_.setRunFailure(std::nullopt);
    runPanel_.setFailedScript(std::nullopt);
    whenDone(engine_.signalsConfig(config, params), [this, signalsFolder](QFuture<core::JSONValue> reply) {
        core::JSONValue resolved;
        try {
            reply.waitForFinished();
            if (reply.resultCount() == 0) return;
            resolved = reply.result();
        } catch (const EngineError& e) {
            // The engine's own errors are shown to the user. Any other exception ends the attempt
            // with the failure cleared, and a reply without a result ends it with no message.
            asks_.setRunFailure(e);
            return;
        } catch (...) {
            asks_.setRunFailure(std::nullopt);
            return;
        }
        // Another job may have started while the configuration was resolved: one job per window,
        // so this run then starts nothing.
        if (activeRun_) return;
        const auto made = jobFolder(asks_, [&] {
            return Project{folder_, file_}.newRunFolderForSignals(signalsFolder, std::chrono::system_clock::now());
        });
        if (!made) return;
        const fs::path folder = *made;
        auto handle =
            engine_.run(core::RunRequest::ofSignals(signalsFolder, resolved, folder), asks_.jobData());
        ActiveRun active;
        active.folder = folder;
        active.started = std::chrono::system_clock::now();
        active.kind = JobKind::run;
        active.cancel = [handle]() mutable { handle.cancel(); };
        active.data = asks_.jobDataName();
        asks_.setActiveRun(active);
        // No script is named, since a run from signals belongs to none. As with studies, the runs
        // are read again before the new one is selected by its folder's name.
        whenDone(asks_.followRun(handle, folder, std::nullopt), [this, folder](QFuture<std::optional<core::RunSummary>> done) {
            if (!done.result()) return;
            asks_.reloadRuns();
            asks_.setSelection(SidebarItem::run(folder.filename().string()));
            asks_.setRunTab(RunTab::overview);
        });
    });
}

// Writes a trial's values into the project: into the portfolio's spec, or into the script's saved
// settings. Parameters the trial doesn't mention keep their values in both cases.
void ProjectStudies::useParams(const core::TrialRow& trial, const SearchEntry& entry) {
    if (auto p = portfolio(entry)) {
        core::PortfolioSpec spec = p->read();
        std::vector<std::map<std::string, double>> changes(spec.strategies.size());
        for (const auto& [name, value] : trial.params) {
            auto split = core::StudyPortfolio::split(name);
            // The portfolio may have changed since the study. With two strategies left, a trial
            // holding 0.fast = 10 and 2.fast = 5 sets fast to 10 on the first, and the second
            // value is skipped because position 2 no longer exists.
            if (!split || split->strategy < 0 || size_t(split->strategy) >= spec.strategies.size()) continue;
            if (split->param == SearchPlan::weight) {
                // A weight parts per million can't hold keeps the strategy's own.
                if (auto ppm = core::StudyPortfolio::partsPerMillion(value)) spec.strategies[size_t(split->strategy)].weight = *ppm;
            } else {
                changes[size_t(split->strategy)][split->param] = value;
            }
        }
        for (size_t i = 0; i < changes.size(); ++i)
            for (const auto& [name, value] : changes[i]) spec.strategies[i].params[name] = value;
        asks_.setSpec(spec, *p);
        return;
    }
    if (auto s = script(entry)) {
        saveIfChanged(withScriptSettings(file_, s->relativePath, [&](ScriptSettings& e) {
            for (const auto& [name, value] : trial.params) e.params[name] = value;
        }));
    }
}

// Prepares a walk-forward without starting it: the study's method is saved as the subject's search
// setup, then the subject is selected and the panel turned to walk-forward, where the user can
// adjust it and start.
void ProjectStudies::offerWalkForward(const core::SearchFolder& study, const SearchEntry& entry) {
    auto subject = studySubject(entry);
    if (!subject) return;
    SearchSetup setup;
    // Begins from the saved setup, so whatever the study's method doesn't replace below, such as
    // the fitness to rank by, stays as the user left it.
    if (auto it = file_.scripts.find(subject->relativePath()); it != file_.scripts.end() && it->second.search)
        setup = *it->second.search;
    const core::SearchMethod& method = study.spec.method;
    switch (method.kind) {
        // Grid and random carry over only the kind, leaving the saved trials and seed alone;
        // genetic and CMA-ES bring the study's own.
        case core::SearchMethod::Kind::grid: setup.kind = SearchSetup::Kind::grid; break;
        case core::SearchMethod::Kind::random: setup.kind = SearchSetup::Kind::random; break;
        case core::SearchMethod::Kind::genetic:
            setup.kind = SearchSetup::Kind::genetic;
            setup.trials = method.trials;
            setup.seed = method.seed;
            break;
        case core::SearchMethod::Kind::cmaes:
            setup.kind = SearchSetup::Kind::cmaes;
            setup.trials = method.trials;
            setup.seed = method.seed;
            break;
    }
    // A setup that can't be saved doesn't stop the offer: the panel still opens, with the settings
    // the project had before.
    try {
        setSearchSetup(setup, *subject);
    } catch (...) {
    }
    if (auto s = subject->asScript())
        asks_.setSelection(SidebarItem::script(s->relativePath));
    else
        asks_.setSelection(SidebarItem::portfolio(subject->asPortfolio()->relativePath));
    asks_.setShowsInspector(true);
    asks_.setInspectorTab(InspectorTab::settings);
    runPanel_.setMode(PanelMode::walkForward);
}

}  // namespace qm::kit
