// The evening routine of a project window: the data update, each live account's newest broker
// file, its replay and its orders, then the scans of the data's last day, one step after the
// other; the scheduled run with its notice; and opening the routine's sheet.
#include "kit/Model/ProjectEvening.h"

#include <QDir>
#include <QLocale>
#include <QPromise>
#include <QUuid>

#include "core/io/Files.h"
#include "core/messages/LiveAccountInfo.h"
#include "kit/Design/DateText.h"
#include "kit/Engine/EngineClient.h"
#include "kit/Engine/EngineError.h"
#include "kit/Model/EveningScanFile.h"
#include "kit/Model/EveningSheetModel.h"
#include "kit/Model/LiveState.h"
#include "core/io/HomeFolder.h"
#include "kit/Model/ProjectScans.h"
#include "kit/Model/UpdateWords.h"
#include "kit/Results/OrderExport.h"
#include "kit/Results/OrderFileName.h"
#include "kit/Run/ParamSheet.h"
#include "kit/Model/RegularFile.h"

namespace qm::kit {

namespace fs = std::filesystem;
using Outcome = EveningResult::Outcome;

namespace {

// Gives a future that is already finished, so a step settled without the engine is returned
// through the same type as one that waits for it. The promise must be started before the result is
// added and finished after it.
template <class T>
QFuture<T> eveningReady(T value) {
    QPromise<T> p;
    p.start();
    p.addResult(std::move(value));
    p.finish();
    return p.future();
}

// The sentence of a finished future's error; none when it holds a result.
template <class T>
std::optional<std::string> eveningFailure(QFuture<T>& f) {
    // The stored error is asked for first, because a failed future holds no result either and
    // would otherwise get the general sentence. Callers rely on an empty answer meaning that
    // `result()` can be called.
    if (auto failure = futureFailure(f)) return failure;
    if (f.resultCount() == 0) return std::string("The engine stopped before it answered.");
    return std::nullopt;
}

// A plain function of one argument, so it can also be handed to `UpdateWords::added` as its way of
// writing a day.
std::string eveningDay(const core::Day& day) { return DateText::day(day); }

// Now, to the second "last.json" keeps, so a returned result equals the one written.
TimePoint eveningNow() { return std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()); }

std::string eveningQuoted(const std::string& name) { return "\u201c" + name + "\u201d"; }

// Lets the callers catch plain `std::exception`: a file system error is recognised by its dynamic
// type and worded by `core::fileSystemSentence`, anything else gives its own text.
std::string eveningFsSentence(const std::exception& e) {
    if (auto* fsError = dynamic_cast<const fs::filesystem_error*>(&e)) return core::fileSystemSentence(*fsError);
    return e.what();
}

}  // namespace

// One run's state while its steps go on.
struct ProjectEvening::EveningPass {
    // A copy of the routine, so the run keeps the lines it began with however long its steps take.
    EveningRoutine routine;
    EveningResult result;
    // Index of the routine's account now worked on. It moves on only after that account's fills,
    // replay and orders have ended without a stop.
    size_t account = 0;
    // Index of the routine's scan now run; it moves on after each scan, stopped or not.
    size_t scan = 0;
    // The answer of the whole run, finished in `finishEvening` alone. Each path must therefore
    // reach that method once and do nothing more with the pass afterwards.
    std::shared_ptr<QPromise<EveningResult>> done;
};

ProjectEvening::ProjectEvening(const fs::path& folder, EveningWindow& window, QObject* parent)
    : ObservedModel(parent),
      folder_(folder),
      window_(window),
      engine_(window.engine()),
      library_(window.library()),
      file_(window.file()),
      openData_(window.openData()),
      scripts_(window.scripts()),
      liveAccounts_(window.liveAccounts()),
      liveState_(&window.liveState()) {}

ProjectEvening::~ProjectEvening() = default;

// ---- Admitting a run ----

QFuture<std::optional<EveningResult>> ProjectEvening::runEvening(const EveningRoutine& routine) {
    // One run at a time: a call made during another run gets an empty answer at once, which is how
    // a caller tells a refused run from one that stopped.
    if (eveningRunning_) return eveningReady(std::optional<EveningResult>());
    // Set before the wait for a stale replay below, so a second call made during that wait is
    // refused too.
    setEveningRunning(true);
    // Shared because the callbacks are copied while a `QPromise` can only be moved.
    auto promise = std::make_shared<QPromise<std::optional<EveningResult>>>();
    promise->start();
    QFuture<std::optional<EveningResult>> answer = promise->future();
    // Takes the routine by value: the caller's reference may be gone when a stale replay delays
    // the start.
    auto go = [this, routine, promise] {
        whenDone(performEvening(routine), [this, promise](QFuture<EveningResult> f) {
            std::optional<EveningResult> result;
            if (f.resultCount() > 0) result = f.result();
            // Cleared before the answer is finished, so whoever waits for the answer can start the
            // next run straight away.
            setEveningRunning(false);
            // An account whose import or replay just failed is not replayed again at once.
            std::set<std::string> except;
            // The keys of the problems are account ids, the same ones `eveningReplay` looks up.
            for (const auto& [key, problem] : liveState_->problems()) except.insert(key);
            // Called before the answer finishes because `runScheduledEvening` looks at
            // `staleReplay` right after it: a replay begun here has to be seen there, or a
            // quitting application would not wait for it.
            window_.updateStaleLiveAccounts(except);
            promise->addResult(std::move(result));
            promise->finish();
        });
    };
    // A replay of stale accounts already under way is waited for, so the routine's imports and
    // replays don't run beside it. Its outcome isn't looked at here.
    if (liveState_->staleReplay && !liveState_->staleReplay->isFinished())
        whenDone(*liveState_->staleReplay, [go](QFuture<void>) { go(); });
    else
        go();
    return answer;
}

// ---- The step loop ----

QFuture<EveningResult> ProjectEvening::performEvening(const EveningRoutine& routine) {
    // Held by the callbacks of the steps, so it lives until the last of them has run, after
    // `performEvening` itself has long returned.
    auto pass = std::make_shared<EveningPass>();
    pass->routine = routine;
    pass->result = EveningResult(eveningNow());
    pass->done = std::make_shared<QPromise<EveningResult>>();
    pass->done->start();
    QFuture<EveningResult> answer = pass->done->future();
    // The data comes first because everything after it works on the open data: the replays reach
    // its last day and the scans read that day.
    whenDone(eveningData(routine), [this, pass](QFuture<EveningResult::Step> f) {
        EveningResult::Step step =
            f.resultCount() > 0 ? f.result() : EveningResult::Step{"Data", Outcome::stopped, "The update stopped."};
        pass->result.steps.push_back(step);
        // Only a stop ends the run here. A skipped data step, as for generated data, still lets
        // the accounts and scans go on with the data as it is.
        if (step.outcome == Outcome::stopped) return finishEvening(pass);
        eveningAccount(pass);
    });
    return answer;
}

// The common end of a run: after a stop in the data or in an account, and after the last scan. A
// stop in an account therefore leaves the later accounts and all scans out of the result.
void ProjectEvening::finishEvening(std::shared_ptr<EveningPass> pass) {
    pass->result.finished = eveningNow();
    try {
        // Written before the answer is given, since `runScheduledEvening` goes on to read the
        // result back from the folder through `showUnseenEvening`.
        pass->result.write(folder_);
    } catch (const std::exception&) {
        // The run's result is still returned; "last.json" keeps the previous run's.
    }
    pass->done->addResult(pass->result);
    pass->done->finish();
}

// Calls `then` exactly once: at once when no replay is recorded for the account id or the recorded
// one is over, otherwise when that replay ends, whether it succeeded or failed.
void ProjectEvening::afterReplayOf(const std::string& key, std::function<void()> then) {
    auto running = liveState_->replays.find(key);
    if (running != liveState_->replays.end() && !running->second.isFinished())
        whenDone(running->second, [then = std::move(then)](QFuture<void>) { then(); });
    else
        then();
}

// Handles one account per call and is called again by `eveningReplay` with the index moved on, so
// accounts never overlap. With two accounts, the first gets its fills, replay and orders before
// the second one's file is looked for; with none, the scans start directly.
void ProjectEvening::eveningAccount(std::shared_ptr<EveningPass> pass) {
    if (pass->account >= pass->routine.accounts.size()) return eveningScans(pass);
    const EveningRoutine::Account line = pass->routine.accounts[pass->account];
    // Records the stopped step and ends the whole run. Callers return with it, so no further step
    // is added to a finished pass.
    auto stop = [this, pass](std::string name, std::string detail) {
        pass->result.steps.push_back({std::move(name), Outcome::stopped, std::move(detail)});
        finishEvening(pass);
    };
    std::optional<LiveAccountEntry> found;
    // The routine's line may give the account's id or its name; the first account in the list that
    // fits either is taken.
    for (const auto& a : liveAccounts_)
        if (a.id() == line.account || a.name == line.account) {
            // Copied out of the list, because the steps below go on in later callbacks, when the
            // list may have changed.
            found = a;
            break;
        }
    if (!found) return stop("Account " + line.account, "The project has no live account of that name.");
    const LiveAccountEntry account = *found;
    // Everything inside is read only after a running replay has ended, so the blocker and the
    // newest file are those of the moment of the import.
    afterReplayOf(account.id(), [this, pass, line, account, stop] {
        const std::string name = "Account " + account.name;
        // Asked before the import, so an account that can't be updated gets no fills from this
        // run.
        if (auto blocker = window_.liveUpdateBlocker(account)) return stop(name, *blocker);
        const auto file = EveningRoutine::newestFile(line);
        if (!file)
            return stop(name, "No file matching " + line.pattern + " in " + line.folder +
                                  ". Download the day\u2019s activity and run the routine again.");
        const std::string fileName = file->filename().string();
        auto reply = engine_.liveImport(QString::fromStdString(account.url.string()), {QString::fromStdString(file->string())});
        whenDone(reply, [this, pass, account, fileName, name, stop](QFuture<core::LiveImportReport> f) {
            if (auto failure = eveningFailure(f)) return stop(name + ", fills", fileName + ": " + *failure);
            const core::LiveImportReport report = f.result();
            // The import has changed the account, so the live state is read again before the
            // replay step relies on it.
            liveState_->reload();
            // Builds a sentence such as "day.csv: 1 fill in the account"; other counts, zero
            // included, take the plural and the locale's digit grouping.
            std::string detail = fileName + ": " +
                                 (report.fills == 1 ? std::string("1 fill")
                                                    : QLocale().toString(static_cast<qlonglong>(report.fills)).toStdString() +
                                                          " fills") +
                                 " in the account";
            if (!report.files.empty()) {
                // One file was handed to the engine, so the first entry is the report on that
                // file.
                const auto& first = report.files.front();
                if (first.waiting >= 1)
                    detail += "; " + std::to_string(first.waiting) + " are after your data and wait for it";
                // The verb follows the count: 1 gives "1 you removed stays out", 3 gives "3 you
                // removed stay out".
                if (first.removedEarlier > 0)
                    detail += "; " + std::to_string(first.removedEarlier) + " you removed " +
                              (first.removedEarlier == 1 ? "stays" : "stay") + " out";
            }
            // Recorded before the replay begins, so a run that stops there still shows that the
            // fills came in.
            pass->result.steps.push_back({name + ", fills", Outcome::done, detail});
            // Waits a second time, since another replay of this account may have started while the
            // import was under way.
            afterReplayOf(account.id(), [this, pass, account] { eveningReplay(pass, account); });
        });
    });
}

// Replays the account on the open data, then writes its orders if the routine asks for them, and
// hands over to the next account. The account is copied into the callbacks, as the reference
// doesn't last until they run.
void ProjectEvening::eveningReplay(std::shared_ptr<EveningPass> pass, const LiveAccountEntry& account) {
    const std::string name = "Account " + account.name;
    whenDone(window_.updateLive(account), [this, pass, account, name](QFuture<bool> f) {
        auto stop = [this, pass](std::string stepName, std::string detail) {
            pass->result.steps.push_back({std::move(stepName), Outcome::stopped, std::move(detail)});
            finishEvening(pass);
        };
        // The count is checked before `result()`, which must not be called on a future without
        // one; no result counts as not replayed.
        const bool replayed = f.resultCount() > 0 && f.result();
        if (!replayed)
            return stop(name + ", replay",
                        window_.liveUpdateBlocker(account).value_or("The account couldn\u2019t be replayed."));
        const auto& problems = liveState_->problems();
        // An update that answers true can still have left a problem under the account's id, so the
        // problems are checked before the step is called done.
        if (auto p = problems.find(account.id()); p != problems.end()) return stop(name + ", replay", p->second);
        // The only way on to the next account. The index moves before the call, otherwise the same
        // account would be imported again.
        auto next = [this, pass] {
            ++pass->account;
            eveningAccount(pass);
        };
        if (!account.hasReplay()) {
            // The engine replays nothing before the account's first session: the account waits for
            // data that reaches it, and has no orders of its own until then.
            std::string on;
            // The first session only adds a date to the sentence. If "live.json" can't be read or
            // its day can't be parsed, `on` stays empty and the sentence reads "the account starts
            // after ..." without it.
            try {
                const auto info = core::readJson<core::LiveAccountInfo>(RegularFile::read(account.url / "live.json"));
                if (auto first = core::Day::fromIso(info.firstSession)) on = "on " + eveningDay(*first) + ", ";
            } catch (const std::exception&) {
            }
            const std::string after = openData_ && openData_->lastDate
                                          ? "your data\u2019s last day " + eveningDay(*openData_->lastDate)
                                          : std::string("your data");
            // Skipped and not stopped: an account still waiting for data must not keep the later
            // accounts and the scans from running.
            pass->result.steps.push_back(
                {name + ", replay", Outcome::skipped, "Nothing to replay yet: the account starts " + on + "after " + after + "."});
            if (pass->routine.orders)
                pass->result.steps.push_back({name + ", orders", Outcome::skipped,
                                              "No orders from the account until your data reaches its first session."});
            return next();
        }
        const std::string on = openData_ && openData_->lastDate ? eveningDay(*openData_->lastDate) : "your data";
        pass->result.steps.push_back({name + ", replay", Outcome::done, "Replayed on " + on + "."});
        // A routine without orders gets no orders step at all, not a skipped one.
        if (!pass->routine.orders) return next();
        whenDone(writeEveningOrders(account, *pass->routine.orders),
                 [pass, name, stop, next](QFuture<OrdersAnswer> written) {
                     // The answer holds either a failure, which stops the run, or the sentence of
                     // the finished step. A future that ended without a result is turned into a
                     // failure here.
                     OrdersAnswer answer = written.resultCount() > 0
                                               ? written.result()
                                               : OrdersAnswer(OrdersFailure{"The orders weren\u2019t written."});
                     if (auto* failure = std::get_if<OrdersFailure>(&answer)) return stop(name + ", orders", failure->sentence);
                     pass->result.steps.push_back({name + ", orders", Outcome::done, std::get<std::string>(answer)});
                     next();
                 });
    });
}

// Runs the scans one after the other by calling itself from each one's end. With three scans of
// which the second stops, the third still runs, and the fourth call finds index 3 equal to the
// size and finishes the run.
void ProjectEvening::eveningScans(std::shared_ptr<EveningPass> pass) {
    if (pass->scan >= pass->routine.scans.size()) return finishEvening(pass);
    const EveningRoutine::Scan scan = pass->routine.scans[pass->scan];
    whenDone(eveningScan(scan), [this, pass, scan](QFuture<EveningResult::Step> f) {
        pass->result.steps.push_back(f.resultCount() > 0
                                         ? f.result()
                                         : EveningResult::Step{"Scan " + scan.script, Outcome::stopped,
                                                               "The scan stopped before it finished."});
        // A stopped scan does not end the run: every scan of the routine runs.
        ++pass->scan;
        eveningScans(pass);
    });
}

// ---- The data step ----

QFuture<EveningResult::Step> ProjectEvening::eveningData(const EveningRoutine& routine) {
    // Answers for the cases settled before anything is staged.
    auto step = [](Outcome outcome, std::string detail) {
        return eveningReady(EveningResult::Step{"Data", outcome, std::move(detail)});
    };
    std::optional<DataEntry> entry;
    if (file_.data) entry = library_.entry(*file_.data);
    if (!entry) return step(Outcome::stopped, "The project has no data from the library to update.");
    const std::string name = entry->name;
    // A folder set in the routine takes precedence over the one the entry came from. Only when
    // neither gives a folder is the step skipped.
    std::optional<fs::path> from;
    if (routine.dataSource)
        from = EveningRoutine::expandTilde(*routine.dataSource);
    else
        from = entry->source.folder();
    if (!from) return step(Outcome::skipped, eveningQuoted(name) + " is generated data, with no source to read.");
    // With an error code the check doesn't throw; a folder that can't be examined is reported as
    // not there.
    std::error_code ec;
    if (!fs::exists(*from, ec))
        return step(Outcome::stopped, "The folder " + EveningSheetModel::shownPath(from->string()) + " isn\u2019t there.");
    // Converted data can only be updated with the settings it was converted with, and the routine
    // has nobody to ask for them, so it stops when none are kept.
    const bool converted = entry->source.kind == DataSource::Kind::converted;
    if (converted && !entry->source.options)
        return step(Outcome::stopped, eveningQuoted(name) +
                                          " was converted before its settings were kept. Update it once from the Data "
                                          "Library to choose them.");
    const std::optional<core::ConversionOptions> conversion =
        converted ? entry->source.options : std::optional<core::ConversionOptions>();
    const bool sharadar = entry->source.kind == DataSource::Kind::sharadar;
    // The routine's own choice wins, then the entry's, then false: a routine set to false keeps
    // partial updates off even where the entry has them on.
    const bool partial = routine.partial.value_or(entry->partialUpdates.value_or(false));

    auto promise = std::make_shared<QPromise<EveningResult::Step>>();
    promise->start();
    QFuture<EveningResult::Step> answer = promise->future();
    auto give = [promise](Outcome outcome, std::string detail) {
        promise->addResult(EveningResult::Step{"Data", outcome, std::move(detail)});
        promise->finish();
    };
    // The update is staged first and its difference inspected; only a difference that leaves
    // history alone reaches the commit. The other two outcomes discard what was staged.
    whenDone(library_.stageUpdate(name, *from, conversion, sharadar, partial, engine_),
             [this, name, give](QFuture<StagedUpdate> staged) {
                 if (auto failure = eveningFailure(staged)) return give(Outcome::stopped, *failure);
                 const StagedUpdate update = staged.result();
                 const core::StoreDiff& diff = update.report.diff;
                 // Nothing new is a success, so the run goes on: accounts may have new broker
                 // files even when the data has no new day.
                 if (diff.isUnchanged()) {
                     library_.discard(update);
                     return give(Outcome::done, eveningQuoted(name) + " is up to date" +
                                                    (diff.through ? " through " + eveningDay(*diff.through) : "") + ".");
                 }
                 // Whether to accept changed history is left to the user, so the run stops without
                 // committing. Of the differences found, only the first is quoted.
                 if (diff.historyChangedFrom) {
                     library_.discard(update);
                     const std::string message =
                         diff.history.empty() ? std::string("earlier data differs.") : diff.history.front().message;
                     return give(Outcome::stopped, "History changed from " + eveningDay(*diff.historyChangedFrom) + ": " +
                                                       message +
                                                       " Nothing was changed. Update it from the Data Library to decide.");
                 }
                 // The order matters: commit, reopen the project's data, tell the window, and only
                 // then answer. The account and scan steps wait for this answer, so they start
                 // after the data has been opened again.
                 whenDone(library_.commit(update, engine_), [this, name, diff, give](QFuture<DataEntry> committed) {
                     if (auto failure = eveningFailure(committed)) return give(Outcome::stopped, *failure);
                     whenDone(window_.openProjectData(), [this, name, diff, give](QFuture<void>) {
                         window_.dataCommitted(name);
                         give(Outcome::done, UpdateWords::added(diff, eveningDay));
                     });
                 });
             });
    return answer;
}

// ---- The orders step ----

QFuture<ProjectEvening::OrdersAnswer> ProjectEvening::writeEveningOrders(const LiveAccountEntry& account,
                                                                     const EveningRoutine::Orders& orders) {
    // "default" keeps the plain list, "ibkr-basket" picks the built-in basket, and any other name
    // is taken as the path of a template file, with a leading tilde expanded.
    core::OrderTemplate orderTemplate = core::OrderTemplate::list();
    if (orders.templateName == "ibkr-basket")
        orderTemplate = core::OrderTemplate::ibkrBasket();
    else if (orders.templateName != "default")
        orderTemplate = core::OrderTemplate::fromFile(EveningRoutine::expandTilde(orders.templateName).string());
    const QString run = QString::fromStdString(account.replay().string());
    auto promise = std::make_shared<QPromise<OrdersAnswer>>();
    promise->start();
    QFuture<OrdersAnswer> answer = promise->future();
    auto give = [promise](OrdersAnswer a) {
        promise->addResult(std::move(a));
        promise->finish();
    };
    // The engine is asked twice. This first call names no output and tells whether orders are due
    // and after which day; the second one writes the file, whose name needs that day.
    whenDone(engine_.orders(run), [this, account, orders, orderTemplate, run, give](QFuture<core::NextOrders> f) {
        if (auto failure = eveningFailure(f)) return give(OrdersFailure{*failure});
        const core::NextOrders first = f.result();
        // Orders on other data, behind the open data or held back by the lockbox end here, before
        // a folder or file is made.
        switch (first.status) {
            case core::OrdersStatus::otherData:
                return give(OrdersFailure{
                    "The orders aren\u2019t due: the account was replayed on other data than the open data."});
            case core::OrdersStatus::stale:
                return give(OrdersFailure{"The orders aren\u2019t due: the account\u2019s replay ends before the open "
                                          "data\u2019s last day."});
            case core::OrdersStatus::sealed:
                return give(OrdersFailure{"The orders aren\u2019t due: the project\u2019s lockbox holds back the data "
                                          "after the replay\u2019s last day."});
            case core::OrdersStatus::current:
            // An unknown status isn't taken as a reason to refuse; the orders are written as for a
            // current one.
            case core::OrdersStatus::unknown: break;
        }
        const fs::path folder = EveningRoutine::expandTilde(orders.folder);
        try {
            fs::create_directories(folder);
        } catch (const std::exception& e) {
            return give(OrdersFailure{eveningFsSentence(e)});
        }
        const fs::path out = folder / OrderFileName::make(account.name, first.after, orderTemplate);
        whenDone(engine_.orders(run, orderTemplate, QString::fromStdString(out.string())),
                 [first, out, give](QFuture<core::NextOrders> second) {
                     if (auto failure = eveningFailure(second)) return give(OrdersFailure{*failure});
                     const core::NextOrders written = second.result();
                     // The count the engine reports for the written file is preferred, and the
                     // number of orders in the first answer stands in when there is no such
                     // report.
                     const int64_t count =
                         written.written ? written.written->orders : static_cast<int64_t>(first.orders.size());
                     const auto after = first.afterDay();
                     const int64_t leftOut = written.written ? written.written->leftOut.value_or(0) : 0;
                     // When the day can't be parsed, the engine's own text for it is shown
                     // instead.
                     give(std::to_string(count) + " orders for the session after " +
                          (after ? eveningDay(*after) : first.after) + ", in " +
                          EveningSheetModel::shownPath(out.string()) + "." + BasketWords::leftOut(leftOut));
                 });
    });
    return answer;
}

// ---- The scan step ----

std::vector<std::string> ProjectEvening::scanPaths() {
    std::vector<std::string> out;
    // A copy, so the loop keeps walking the same list whatever happens to the original while
    // `kind` is asked.
    const auto scripts = scripts_;
    for (const auto& s : scripts)
        if (window_.kind(s) == core::ScriptKind::scan) out.push_back(s.relativePath);
    return out;
}

// Checks the script for its declared parameters, scans the last day into a temporary file, then
// puts that file into the project's folder. Each failure comes back as a stopped step, never as an
// error of the future.
QFuture<EveningResult::Step> ProjectEvening::eveningScan(const EveningRoutine::Scan& scan) {
    const std::string name = "Scan " + scan.script;
    auto stopped = [name](std::string detail) {
        return eveningReady(EveningResult::Step{name, Outcome::stopped, std::move(detail)});
    };
    std::optional<ScriptFile> script;
    for (const auto& s : scripts_)
        if (s.relativePath == scan.script) {
            script = s;
            break;
        }
    if (!script) return stopped("The project has no script " + scan.script + ".");
    if (!openData_) return stopped("The project has no data open to scan.");
    std::string text;
    try {
        // Read once and used for both the check and the scan, so an edit made in between can't
        // leave the parameters and the scanned text apart.
        text = RegularFile::read(script->url);
    } catch (const std::exception& e) {
        return stopped(std::string("The script can\u2019t be read: ") + e.what());
    }
    auto promise = std::make_shared<QPromise<EveningResult::Step>>();
    promise->start();
    QFuture<EveningResult::Step> answer = promise->future();
    const ScriptFile found = *script;
    whenDone(engine_.checkScript(text), [this, name, found, text, promise](QFuture<core::ScriptCheck> checked) {
        std::optional<std::vector<core::ParamInfo>> declared;
        // A failed check doesn't stop the step: `declared` stays empty and the scan still runs, so
        // its own error is the one reported.
        if (!eveningFailure(checked)) declared = checked.result().params;
        const auto params = ParamSheet::runValues(declared, window_.savedParams(found));
        const fs::path out = ProjectScans::newScanOutput();
        auto give = [promise, out](EveningResult::Step step) {
            // The engine's output never outlives the step.
            std::error_code ec;
            // Every end of the scan goes through here. The error code keeps a failed removal from
            // replacing the step's real outcome.
            fs::remove(out, ec);
            promise->addResult(std::move(step));
            promise->finish();
        };
        whenDone(engine_.scan(text, params, core::ScanDays::last(), false, QString::fromStdString(out.string())),
                 [this, name, found, out, give](QFuture<core::ScanResult> scanned) {
                     core::ScanResult result;
                     try {
                         // Rethrows an error stored in the future, which brings it to the handlers
                         // below. An `EngineError` is caught first because it has its own wording
                         // in `scanMessage`.
                         scanned.waitForFinished();
                         if (scanned.resultCount() == 0)
                             return give({name, Outcome::stopped, "The scan stopped before it finished."});
                         result = scanned.result();
                     } catch (const EngineError& e) {
                         return give({name, Outcome::stopped, ProjectScans::scanMessage(e)});
                     } catch (const std::exception& e) {
                         return give({name, Outcome::stopped, e.what()});
                     }
                     // The day is the one the engine says it scanned, so a second run on the same
                     // data replaces that day's file, while new data gets a folder of its own. The
                     // path is kept relative to the project folder for the step.
                     const std::string relative = std::string(EveningResult::folderName) + "/scans/" +
                                                  result.to.day.iso() + "/" + found.name() + ".csv";
                     const fs::path target = folder_ / relative;
                     try {
                         fs::create_directories(target.parent_path());
                         // An earlier run's file for the day is replaced only by a whole new one.
                         EveningScanFile::place(out, target);
                     } catch (const std::exception& e) {
                         return give({name, Outcome::stopped, eveningFsSentence(e)});
                     }
                     const std::string rows =
                         result.rows == 1 ? std::string("1 row")
                                          : QLocale().toString(static_cast<qlonglong>(result.rows)).toStdString() + " rows";
                     give({name, Outcome::done, rows + " on " + DateText::formatted(result.to) + ", in " + relative + ".",
                           result.rows, relative});
                 });
    });
    return answer;
}

// ---- The scheduled run and the sheet ----

QFuture<void> ProjectEvening::runScheduledEvening(bool quitting) {
    // Reads the routine from the folder at each scheduled run, so the file as it is now decides
    // what runs.
    const auto routine = EveningRoutine::read(folder_);
    if (!routine) {
        EveningResult result(eveningNow());
        // Tells a damaged routine file from a missing one, so the recorded sentence gives the
        // right reason.
        const auto damaged = EveningRoutine::unreadable(folder_);
        result.steps.push_back({"Routine", Outcome::stopped, damaged.value_or("The project has no routine.json.")});
        // No step ran, so the run ends at the second it started.
        result.finished = result.started;
        try {
            result.write(folder_);
        } catch (const std::exception&) {
        }
        showUnseenEvening();
        return finishedVoidFuture();
    }
    auto done = std::make_shared<QPromise<void>>();
    done->start();
    QFuture<void> answer = done->future();
    whenDone(runEvening(*routine), [this, quitting, done](QFuture<std::optional<EveningResult>> f) {
        // Empty when another run was already under way: there is no result of this call to
        // announce.
        if (f.resultCount() == 0 || !f.result()) {
            done->finish();
            return;
        }
        const EveningResult result = *f.result();
        // Held back until the replay of stale accounts has ended, so that neither the notice nor
        // quitting comes in the middle of it.
        auto after = [this, quitting, done, result] {
            const JobNotice n = notice(result, folder_);
            const bool active = window_.isApplicationActive();
            // Posted only when the application isn't the active one.
            if (!active) window_.postNotice(n);
            if (quitting) {
                // No sheet is shown when quitting. A stopped result stays unseen in the folder, so
                // `showUnseenEvening` can still bring it up later.
                if (quitApplication) quitApplication();
            } else if (!eveningSheet_) {
                // Reached only with no sheet open, so one the user is working in isn't replaced.
                showUnseenEvening();
            }
            done->finish();
        };
        if (liveState_->staleReplay && !liveState_->staleReplay->isFinished())
            whenDone(*liveState_->staleReplay, [after](QFuture<void>) { after(); });
        else
            after();
    });
    return answer;
}

// Builds the sheet from what the folder holds now; a project without a readable routine gets an
// empty one to fill in.
void ProjectEvening::showEvening() {
    EveningRoutine routine = EveningRoutine::read(folder_).value_or(EveningRoutine());
    auto sheet = std::make_shared<EveningSheetModel>(std::move(routine), EveningResult::read(folder_), liveAccounts_,
                                                     scanPaths(), EveningAgent{folder_}, eveningAgentFolder);
    // Passes on why the routine file can't be read, so the sheet doesn't present the empty routine
    // as the saved one.
    if (auto damaged = EveningRoutine::unreadable(folder_)) sheet->startOverDamaged(*damaged);
    setEveningSheet(std::move(sheet));
}

void ProjectEvening::showUnseenEvening() {
    auto result = EveningResult::read(folder_);
    // Only a stopped run that hasn't been shown brings the sheet up by itself; a run whose steps
    // were all done or skipped doesn't.
    if (!result || result->seen || !result->stoppedAt()) return;
    // Marked and written before the sheet is made, because `showEvening` reads the result from the
    // folder again.
    result->seen = true;
    try {
        result->write(folder_);
    } catch (const std::exception&) {
        // Unwritten, the same result shows again at the next opening.
    }
    showEvening();
}

// A stopped run is told by its first reported stop alone; otherwise the body lists the sentences
// of the done steps, one to a line, and leaves skipped ones out.
JobNotice ProjectEvening::notice(const EveningResult& result, const fs::path& projectFolder) {
    std::string body;
    if (auto stopped = result.stoppedAt()) {
        body = "Evening routine stopped at " + stopped->name + ": " + stopped->detail;
    } else {
        body = "Evening routine done.";
        for (const auto& step : result.steps)
            if (step.outcome == Outcome::done) body += "\n" + step.detail;
    }
    fs::path folder = projectFolder;
    // A path ending in a separator has an empty file name: "/a/Fund/" becomes "/a/Fund" here, so
    // the title is "Fund" and not blank.
    if (!folder.has_filename()) folder = folder.parent_path();
    return JobNotice{folder.filename().string(), body, projectFolder, std::nullopt, std::nullopt};
}

}  // namespace qm::kit
