// A project window's actions on its script files (new, example, rename, duplicate, remove, Trash)
// and the fitting of an example script to the data the window has open.
#include "kit/Model/ProjectScripts.h"

#include <QPromise>
#include <algorithm>
#include <system_error>

#include "kit/Editor/ExampleFit.h"
#include "kit/Editor/ScriptEditor.h"
#include "kit/Editor/ScriptFiles.h"
#include "kit/Engine/EngineClient.h"
#include "kit/History/RunTrash.h"
#include "kit/Model/EveningRoutine.h"
#include "kit/Model/ProjectError.h"
#include "kit/Model/ProjectScriptChecks.h"
#include "kit/Model/ProjectTries.h"
#include "kit/Model/SampleProject.h"
#include "kit/Model/UnsavedEdits.h"
#include "kit/Run/BenchmarkLookup.h"
#include "kit/Run/RunPanelMemory.h"

namespace qm::kit {

namespace fs = std::filesystem;

namespace {

// A finished future holding one value.
template <class T>
QFuture<T> readyExampleFuture(T value) {
    // The future shares the promise's state, so the value can still be read after the local
    // promise is gone.
    QPromise<T> p;
    p.start();
    p.addResult(std::move(value));
    p.finish();
    return p.future();
}

}  // namespace

// Most members are references into the window's own state, so an action sees changes made by its
// own asks at once: after writeProjectFile, file_ is the new content. What they refer to must
// outlive this object.
ProjectScripts::ProjectScripts(const Reads& reads, Asks asks, QObject* parent)
    : ObservedModel(parent),
      folder_(reads.folder),
      file_(reads.file),
      scripts_(reads.scripts),
      portfolios_(reads.portfolios),
      portfolioSpecs_(reads.portfolioSpecs),
      selection_(reads.selection),
      activeRun_(reads.activeRun),
      openData_(reads.openData),
      checks_(reads.checks),
      runPanel_(reads.runPanel),
      unsaved_(reads.unsaved),
      tries_(reads.tries),
      engine_(reads.engine),
      showAlert(reads.showAlert),
      moveToTrash(reads.moveToTrash),
      undoRegistrar(reads.undoRegistrar),
      asks_(std::move(asks)) {}

// ---- Script files ----

void ProjectScripts::newScript() { addMade(ScriptFiles::createScript); }

void ProjectScripts::newScan() { addMade(ScriptFiles::createScan); }

void ProjectScripts::addMade(ScriptFile (*create)(const Project&)) {
    try {
        // project() builds a new value from folder_ and file_ at each call, so the listing below
        // is taken after the new file exists.
        const ScriptFile made = create(project());
        asks_.setScripts(project().scripts());
        tries_.retireTakenPaths();
        // Asked for before showMade, because the name is selected by the editor that opens next.
        asks_.focusName(made.relativePath);
        asks_.showMade(SidebarItem::script(made.relativePath));
    } catch (const std::exception& e) {
        if (showAlert) showAlert(e.what());
    }
}

ScriptFile ProjectScripts::addExample(const ExampleScript& example) {
    // The kit:: prefix is needed: inside the class the plain name finds this method, not the free
    // function.
    const ScriptFile made = kit::addExample(project(), example);
    asks_.setScripts(project().scripts());
    tries_.retireTakenPaths();
    asks_.showMade(SidebarItem::script(made.relativePath));
    return made;
}

ScriptFile ProjectScripts::renameScript(const ScriptFile& given, const std::string& typed) {
    const ScriptFile script = given;  // the caller's may be an element of the list reloaded below
    // A job of the script writes its folder under the name it started with and counts its try for
    // the path it started with: renamed meanwhile, its result would belong to no script.
    if (activeRun_ && activeRun_->script && activeRun_->script->relativePath == script.relativePath &&
        ScriptFiles::sibling(script, ScriptFiles::scriptFileName(typed)).relativePath != script.relativePath)
        throw ProjectError("\u201c" + script.name() + "\u201d can\u2019t be renamed while it runs. Rename it once the job "
                           "has finished or been stopped.");
    // A working copy: the steps below change value.file, and saveIfChanged writes it only when it
    // differs from file_.
    Project value = project();
    const ScriptFile renamed = ScriptFiles::renameScript(value, script, typed);
    // The typed name led to the same path, so there is nothing to move, save or list again.
    if (renamed.relativePath == script.relativePath) return script;

    asks_.moveScriptMemory(script.relativePath, renamed.relativePath, true);
    // The script's runs and studies stay in the folders they were written to; the project file
    // records that they are the renamed script's now. Portfolio runs of the same name stay theirs.
    asks_.ownRunsAs(value.file, script.name(), renamed.name());
    saveIfChanged(value.file);
    // Comes after the save, since the tries may follow the script only once the project file
    // records the new name.
    asks_.handOverScript(script, renamed);
    // The evening routine scans the script under its new name.
    std::optional<std::string> routineProblem;
    // A failure from here on is collected rather than thrown at once: the script already has its
    // new name, and the list, the selection and the portfolios still have to follow it.
    if (auto routine = EveningRoutine::read(folder_)) {
        bool listed = false;
        for (auto& scan : routine->scans)
            if (scan.script == script.relativePath) {
                scan.script = renamed.relativePath;
                listed = true;
            }
        try {
            if (listed) routine->write(folder_);
        } catch (const std::exception& e) {
            routineProblem = e.what();
            // The text is put inside a longer sentence that brings its own ending, so "Disk full."
            // becomes "Disk full" and doesn't end in two full stops.
            if (!routineProblem->empty() && routineProblem->back() == '.') routineProblem->pop_back();
        }
    }
    asks_.setScripts(project().scripts());
    tries_.retireTakenPaths();
    asks_.showRenamedScript(script, renamed);

    // The portfolios that ran the script run it under its new name.
    std::vector<std::string> notes;
    // The loop runs over a copy, so it stays valid whatever setSpec does to the window's list.
    const std::vector<PortfolioFile> portfolios = portfolios_;
    for (const auto& portfolio : portfolios) {
        try {
            core::PortfolioSpec spec;
            // The content the window holds is preferred to the file, which is read only when none
            // is held.
            if (auto known = portfolioSpecs_.find(portfolio.relativePath); known != portfolioSpecs_.end())
                spec = known->second;
            else
                spec = portfolio.read();
            bool follows = false;
            for (auto& strategy : spec.strategies) {
                // The old script is the one candidate given, so a strategy that doesn't match it
                // gives nothing and is left as it was.
                auto runs = portfolio.script(strategy, {script});
                if (!runs) continue;
                strategy.script = portfolio.path(renamed);
                follows = true;
            }
            // Called once per portfolio after all its strategies are changed, so two strategies
            // running the script cost one write.
            if (follows) asks_.setSpec(spec, portfolio);
        } catch (const std::exception& e) {
            // One portfolio that can't be read or written is noted and the loop goes on with the
            // others.
            notes.push_back("\u201c" + portfolio.name() + "\u201d (" + e.what() + ")");
        }
    }
    // The exception tells of an incomplete follow-up, not of a rename undone: the script keeps its
    // new name, and the portfolios not listed in the message needed no change or were updated.
    if (!notes.empty()) {
        std::string joined;
        for (size_t i = 0; i < notes.size(); ++i) joined += (i ? ", " : "") + notes[i];
        throw ProjectError("\u201c" + script.name() + "\u201d is now \u201c" + renamed.name() +
                           "\u201d, but these portfolios couldn\u2019t be updated and may still run it by its old name: " +
                           joined + "." +
                           (routineProblem ? " Nor could the evening routine (" + *routineProblem + ")." : std::string()));
    }
    if (routineProblem)
        throw ProjectError("\u201c" + script.name() + "\u201d is now \u201c" + renamed.name() +
                           "\u201d, but the evening routine couldn\u2019t be updated and may still scan it by its old name: " +
                           *routineProblem + ".");
    return renamed;
}

ScriptFile ProjectScripts::duplicateScript(const ScriptFile& given) {
    const ScriptFile script = given;
    Project value = project();
    // Read before the copy is made, so a reading error leaves no new file behind. The copy gets
    // the unsaved editor text when there is some.
    const std::string text = asks_.source(script);
    const ScriptFile copy = ScriptFiles::duplicateScript(value, script, text);
    // The copy has its check before it is listed and shown, so a view that then calls ensureCheck
    // finds one held when the original had one.
    checks_.copyCheck(script.relativePath, copy.relativePath);
    saveIfChanged(value.file);
    tries_.moveTries(script.relativePath, copy.relativePath, true);
    asks_.setScripts(project().scripts());
    tries_.retireTakenPaths();
    asks_.showMade(SidebarItem::script(copy.relativePath));
    return copy;
}

void ProjectScripts::removeScript(const ScriptFile& given, const std::function<void(const fs::path&)>& remover) {
    removeAway(given, remover);
}

// Checks, writes and removes first, then clears what the window keeps for the path. A refusal, a
// failed write or a failing remover throws before the checks, tries, list and selection are
// touched.
std::string ProjectScripts::removeAway(const ScriptFile& given, const std::function<void(const fs::path&)>& remover) {
    const ScriptFile script = given;
    // A job of the script still writes its run for this path: removed meanwhile, the run would
    // land attached to no script.
    if (activeRun_ && activeRun_->script && activeRun_->script->relativePath == script.relativePath)
        throw ProjectError("\u201c" + script.name() + "\u201d can\u2019t be moved to the Trash while it runs. Move it to "
                           "the Trash once the job has finished or been stopped.");
    if (auto it = unsaved_.unsavedText().find(script.relativePath); it != unsaved_.unsavedText().end()) {
        saveScriptText(script.url, it->second);  // the removed file holds the latest text
        unsaved_.setUnsavedText(script.relativePath, std::nullopt);
    }
    Project value = project();
    ScriptFiles::removeScript(value, script, remover);
    // Each removal gets its own token. If a script is removed, another made under the same name
    // and removed too, they go to tokens ending in 1 and 2, and an undo can bring back the right
    // one.
    const std::string away = "\x01removed " + std::to_string(++scriptRemovals_);
    asks_.noteScriptMove(script.relativePath, away);
    // Looked up while scripts_ still lists the removed script; after setScripts below, its place
    // in the list would be gone.
    const std::optional<std::string> next = ScriptFiles::neighbor(script.relativePath, scripts_);
    checks_.forgetCheck(script.relativePath);
    // A failure stays told, but no longer offers to show a script that is gone.
    if (const auto& failed = runPanel_.failedScript(); failed && failed->relativePath == script.relativePath)
        runPanel_.setFailedScript(std::nullopt);
    saveIfChanged(value.file);
    // Marked before retireTakenPaths runs below. The undo in trashScript takes the mark off again.
    tries_.retiring.insert(script.relativePath);
    asks_.setScripts(project().scripts());
    tries_.retireTakenPaths();
    // The selection moves only when it was on the removed script: to the neighbor, or to nothing
    // when there is none.
    if (selection_ == SidebarItem::script(script.relativePath))
        asks_.setSelection(next ? std::optional<SidebarItem>(SidebarItem::script(*next)) : std::nullopt);
    return away;
}

void ProjectScripts::trashScript(const ScriptFile& given) {
    const ScriptFile script = given;
    // Kept aside before the removal, which may save a project file without them. The undo puts
    // them back.
    std::optional<ScriptSettings> settings;
    if (auto it = file_.scripts.find(script.relativePath); it != file_.scripts.end()) settings = it->second;
    // Without a moveToTrash callback the file goes to RunTrash.
    std::function<fs::path(const fs::path&)> toTrash = moveToTrash;
    if (!toTrash) toTrash = [](const fs::path& url) { return RunTrash::moveIn(url); };
    fs::path trashed;
    // The lambda may write to the local by reference because it runs within this call. If the
    // removal throws, no undo is registered.
    const std::string away = removeAway(script, [&](const fs::path& url) { trashed = toTrash(url); });
    asks_.registerUndo("Move to Trash", "Moved " + script.name() + " to the Trash.", [this, script, trashed, settings, away] {
        try {
            // Put back only where nothing has taken the name since, with the Trash's record of it.
            RunTrash::putBack(trashed, script.url);
            asks_.noteScriptMove(away, script.relativePath);
            // Back before the scripts are listed again, so its tries stay counted.
            tries_.retiring.erase(script.relativePath);
            if (settings) {
                // Starts from the project file as it is at the time of the undo, so changes saved
                // since the removal stay and this script's entry alone is put back.
                ProjectFile copy = file_;
                copy.scripts[script.relativePath] = *settings;
                saveIfChanged(copy);
            }
        } catch (const std::exception& e) {
            asks_.undoFailed(e.what());
            return;
        }
        asks_.setScripts(project().scripts());
        tries_.retireTakenPaths();
        asks_.setSelection(SidebarItem::script(script.relativePath));
        // Undoing the undo runs trashScript afresh, which takes a new token and registers a new
        // undo. It can be refused, for instance while the script runs, so its error goes to
        // undoFailed.
        if (undoRegistrar) undoRegistrar("Move to Trash", [this, script] {
            try {
                trashScript(script);
            } catch (const std::exception& e) {
                asks_.undoFailed(e.what());
            }
        });
    });
}

// ---- Examples fitted to the open data ----

QFuture<QStringList> ProjectScripts::indexLabels() {
    auto promise = std::make_shared<QPromise<QStringList>>();
    promise->start();
    QFuture<QStringList> answer = promise->future();
    // The labels are read from the engine's completions at a fixed place in a fixed prompt.
    whenDone(engine_.complete(ExampleFit::indexPrompt.toStdString(), ExampleFit::indexPromptOffset),
             [promise](QFuture<core::ScriptCompletion> reply) {
                 QStringList labels;
                 try {
                     reply.waitForFinished();
                     if (reply.resultCount() > 0) labels = ExampleFit::indexLabels(reply.result());
                 } catch (...) {
                 }
                 // Set after a failure too, so a caller gets an empty list rather than an
                 // exception.
                 promise->addResult(labels);
                 promise->finish();
             });
    return answer;
}

QFuture<bool> ProjectScripts::hasTicker(const QString& ticker) {
    const QString query = ExampleFit::tickerQuery(ticker);
    // An empty or unquotable query is answered with false without asking the engine.
    if (query.isEmpty() || !ExampleNames::quotable(query)) return readyExampleFuture(false);
    auto promise = std::make_shared<QPromise<bool>>();
    promise->start();
    QFuture<bool> answer = promise->future();
    whenDone(engine_.find(query.toStdString(), 20), [promise, ticker](QFuture<core::FoundSecurities> reply) {
        bool found = false;
        try {
            reply.waitForFinished();
            // A non-empty reply isn't enough: tickerPresent decides whether the ticker itself is
            // among the securities found.
            if (reply.resultCount() > 0) found = ExampleFit::tickerPresent(ticker, reply.result());
        } catch (...) {
        }
        promise->addResult(found);
        promise->finish();
    });
    return answer;
}

QFuture<std::shared_ptr<ExampleFitModel>> ProjectScripts::fitOf(const ExampleScript& example) {
    const ExampleNames names = ExampleNames::of(example.source);
    // A null model means there is nothing to fit, and addFittedExample then adds the example as
    // written.
    if (names.isEmpty() || !openData_) return readyExampleFuture(std::shared_ptr<ExampleFitModel>());

    // The engine is asked one question at a time: the labels, each ticker of the example, then the
    // common tickers until one is in the data. The answers are kept for the fitting below.
    struct Asking {
        ExampleScript example;
        QStringList labels;
        QHash<QString, bool> present;
        QStringList queue;      // tickers still to ask about
        bool proposing = false; // asking about common tickers: stop at the first found
        std::optional<QString> remembered;
        QStringList common;
        QString sample;
    };
    // Shared by the callbacks, which run after this method has returned; the example is copied for
    // the same reason.
    auto state = std::make_shared<Asking>();
    state->example = example;
    state->queue = names.tickers;
    if (const auto& b = runPanel_.benchmark()) state->remembered = QString::fromStdString(b->ticker);
    for (const auto& t : BenchmarkLookup::commonTickers()) state->common << QString::fromStdString(t);
    state->sample = QString::fromUtf8(SampleProject::benchmarkTicker);

    auto promise = std::make_shared<QPromise<std::shared_ptr<ExampleFitModel>>>();
    promise->start();
    QFuture<std::shared_ptr<ExampleFitModel>> answer = promise->future();

    // ExampleFit::check wants its answers at once, so the lookups read what was gathered in state
    // and ask the engine nothing. A ticker that wasn't asked about counts as absent.
    auto finish = [state, promise] {
        ExampleFitLookups lookups;
        lookups.indexLabels = [state] { return state->labels; };
        lookups.hasTicker = [state](const QString& t) { return state->present.value(t, false); };
        lookups.rememberedBenchmark = state->remembered;
        lookups.commonTickers = state->common;
        lookups.sampleBenchmark = state->sample;
        auto fit = ExampleFit::check(state->example, true, lookups);
        promise->addResult(fit ? std::make_shared<ExampleFitModel>(std::move(*fit)) : nullptr);
        promise->finish();
    };
    auto step = std::make_shared<std::function<void()>>();
    *step = [this, state, step, finish] {
        // Runs once, between the two rounds. Say the example uses A and B, only A is present, and
        // the common tickers are X, Y and Z. A and B are asked, B is missing, X, Y and Z are
        // queued; X fails, Y is found, Z is dropped unasked and the fitting is made.
        if (state->queue.isEmpty() && !state->proposing) {
            // Every ticker asked: propose one only when something is missing and none is remembered.
            bool missing = false;
            for (const QString& t : ExampleNames::of(state->example.source).tickers) missing |= !state->present.value(t);
            for (const QString& i : ExampleNames::of(state->example.source).indexes) missing |= !state->labels.contains(i);
            if (missing && !state->remembered) {
                // Leaves out the sample's ticker and those already asked about in the first round.
                for (const QString& c : state->common)
                    if (c != state->sample && !state->present.contains(c)) state->queue << c;
            }
            // Set even when nothing was queued, so this block isn't entered again and the empty
            // queue below ends the asking.
            state->proposing = true;
        }
        if (state->queue.isEmpty()) {
            finish();
            *step = nullptr;  // breaks the cycle of the step holding itself
            return;
        }
        const QString ticker = state->queue.takeFirst();
        whenDone(hasTicker(ticker), [state, step, ticker](QFuture<bool> reply) {
            // A reply without a result counts as not found, so a failed question doesn't stop the
            // sequence.
            const bool found = reply.resultCount() > 0 && reply.result();
            state->present.insert(ticker, found);
            // Emptying the queue makes the next step finish with this ticker as the one to
            // propose.
            if (state->proposing && found) state->queue.clear();
            (*step)();
        });
    };
    // The first step waits for the labels, because the test for missing indexes reads them.
    whenDone(indexLabels(), [state, step](QFuture<QStringList> reply) {
        if (reply.resultCount() > 0) state->labels = reply.result();
        (*step)();
    });
    return answer;
}

QFuture<ProjectScripts::ExampleAdding> ProjectScripts::addFittedExample(const ExampleScript& example,
                                                                    std::function<void(const ScriptFile&)> added) {
    auto promise = std::make_shared<QPromise<ExampleAdding>>();
    promise->start();
    QFuture<ExampleAdding> answer = promise->future();
    whenDone(fitOf(example), [this, promise, example, added](QFuture<std::shared_ptr<ExampleFitModel>> reply) {
        // A fitting that gave no result is treated like one that isn't needed: the example is
        // added unchanged.
        std::shared_ptr<ExampleFitModel> fit = reply.resultCount() > 0 ? reply.result() : nullptr;
        try {
            if (fit) {
                // Set before setExampleFit notifies, so the callback is in place once the sheet
                // can see the model. addFinished calls it later.
                fit->added = added;
                setExampleFit(fit);
                // An empty outcome makes asking() true: no script has been made yet.
                promise->addResult(ExampleAdding{});
            } else {
                const ScriptFile made = addExample(example);
                // Called before the future finishes, so the callback has run by the time a waiter
                // sees the script.
                if (added) added(made);
                promise->addResult(ExampleAdding{made});
            }
        } catch (...) {
            // Carries an error of the add, or of the callback, to whoever waits on the future.
            promise->setException(std::current_exception());
        }
        promise->finish();
    });
    return answer;
}

void ProjectScripts::startFittedExample(const ExampleScript& example) {
    whenDone(addFittedExample(example), [this](QFuture<ExampleAdding> reply) {
        try {
            // The future is already finished, so this doesn't block; it rethrows the stored error
            // for the alert.
            reply.waitForFinished();
        } catch (const std::exception& e) {
            if (showAlert) showAlert(e.what());
        }
    });
}

ScriptFile ProjectScripts::addFinished(ExampleFitModel& fit, const ExampleScript& example) {
    // Comes first: if the add throws, exampleFit_ is untouched and the sheet keeps its model and
    // choices.
    const ScriptFile made = addExample(example);
    // The sheet's model may go with exampleFit: keep what is still needed.
    auto added = fit.added;
    // Compared by address, so a different fitting shown meanwhile stays. Dropping the model may
    // destroy fit, and example too when it is part of it, so neither is used after this line.
    if (exampleFit_.get() == &fit) setExampleFit(nullptr);
    if (added) added(made);
    return made;
}

ScriptFile ProjectScripts::addFitted(ExampleFitModel& fit) { return addFinished(fit, fit.fitted()); }

// Passes a reference into the model itself, which works because addFinished is done with the
// example before it lets the model go.
ScriptFile ProjectScripts::addUnfitted(ExampleFitModel& fit) { return addFinished(fit, fit.example); }

}  // namespace qm::kit
