// The project window's actions on script files (new, example, rename, duplicate, remove, Trash)
// and the fitting of an example script to the data the window has open.
#include <algorithm>
#include <cerrno>
#include <system_error>

#include "core/io/Files.h"
#include "kit/Editor/ExampleFit.h"
#include "kit/Editor/ScriptEditor.h"
#include "kit/Editor/ScriptFiles.h"
#include "kit/History/RunTrash.h"
#include "kit/Model/EveningRoutine.h"
#include "kit/Model/ProjectModel.h"
#include "kit/Model/SampleProject.h"

namespace qm::kit {

namespace fs = std::filesystem;

namespace {

// A finished future holding one value.
template <class T>
QFuture<T> readyScriptFuture(T value) {
    QPromise<T> p;
    p.start();
    p.addResult(std::move(value));
    p.finish();
    return p.future();
}

}  // namespace

// ---- Script files ----

void ProjectModel::newScript() {
    try {
        const ScriptFile made = ScriptFiles::createScript(project());
        setScripts(project().scripts());
        tries_.retireTakenPaths();
        ScriptEditor::focusRequest() = ScriptEditor::FocusRequest{this, made.relativePath};
        showMade(SidebarItem::script(made.relativePath));
    } catch (const std::exception& e) {
        if (showAlert) showAlert(e.what());
    }
}

void ProjectModel::newScan() {
    try {
        const ScriptFile made = ScriptFiles::createScan(project());
        setScripts(project().scripts());
        tries_.retireTakenPaths();
        ScriptEditor::focusRequest() = ScriptEditor::FocusRequest{this, made.relativePath};
        showMade(SidebarItem::script(made.relativePath));
    } catch (const std::exception& e) {
        if (showAlert) showAlert(e.what());
    }
}

void ProjectModel::showMade(const SidebarItem& item) {
    setSelection(item);
    if (RunTabInfo::fillsView(runTab_)) setRunTab(RunTab::overview);
    setEditorHidden(false);
}

ScriptFile ProjectModel::addExample(const ExampleScript& example) {
    const ScriptFile made = kit::addExample(project(), example);
    setScripts(project().scripts());
    tries_.retireTakenPaths();
    showMade(SidebarItem::script(made.relativePath));
    return made;
}

void ProjectModel::ownRunsAs(ProjectFile& file, const std::string& oldName, const std::string& newName, bool portfolio) const {
    for (const auto& r : runs_)
        if (r.script == oldName && portfolioRunIDs_.count(r.id()) == size_t(portfolio)) file.runOwners[r.id()] = newName;
    for (const auto& study : searches_) {
        std::error_code ec;
        if (study.script == oldName && fs::exists(study.url / "portfolio.json", ec) == portfolio)
            file.runOwners[study.id()] = newName;
    }
}

void ProjectModel::moveMarksOf(const std::string& oldName, const std::string& newName, bool portfolio) {
    // A script and a portfolio may share the old name: the results choice kept under it then
    // stays with the one not renamed.
    const bool shared = portfolio ? std::any_of(scripts_.begin(), scripts_.end(), [&](const ScriptFile& f) { return f.name() == oldName; })
                                  : std::any_of(portfolios_.begin(), portfolios_.end(),
                                                [&](const PortfolioFile& f) { return f.name() == oldName; });
    if (auto it = chosenResults_.find(oldName); it != chosenResults_.end() && !shared) {
        auto chosen = chosenResults_;
        chosen[newName] = it->second;
        chosen.erase(oldName);
        setChosenResults(std::move(chosen));
    }
    // The runs library showing the old name's folder, or searching for its runs, shows the same
    // runs under the new name.
    if (!shared && runsView_.folder() == LibraryFolder::script(oldName)) runsView_.setFolder(LibraryFolder::script(newName));
    if (!shared) {
        RunEntry before;
        before.script = oldName;
        auto tokens = runsView_.searchTokens();
        for (auto& token : tokens)
            if (token.kind == RunFilter::Kind::script && token.matches(before, nullptr, {})) token = RunFilter::script(newName);
        runsView_.setSearchTokens(tokens);
    }
    if (auto baseline = runsView_.library().baselines.find(oldName); baseline != runsView_.library().baselines.end()) {
        const std::string run = baseline->second;
        if (portfolioRunIDs_.count(run) == size_t(portfolio))
            runsView_.mark([&](RunLibrary& library) {
                library.setBaseline(std::nullopt, oldName);
                library.setBaseline(run, newName);
            });
    }
}

std::optional<ScriptFile> ProjectModel::scriptNow(const ScriptFile& script, size_t movesBefore) const {
    std::string path = script.relativePath;
    for (size_t i = movesBefore; i < scriptMoves_.size(); ++i)
        if (scriptMoves_[i].from == path) path = scriptMoves_[i].to;
    for (const auto& s : scripts_)
        if (s.relativePath == path) return s;
    return std::nullopt;
}

void ProjectModel::placesFollow(const SidebarItem& from, const SidebarItem& to) {
    const auto follow = [&](const SidebarItem& item) { return item == from ? to : item; };
    history_.rewrite([&](const Place& place) {
        Place moved = place;
        moved.selection = follow(place.selection);
        return moved;
    });
    notify("history");
    if (std::find(visited_.begin(), visited_.end(), from) != visited_.end()) {
        std::vector<SidebarItem> list;
        for (const auto& item : visited_)
            if (std::find(list.begin(), list.end(), follow(item)) == list.end()) list.push_back(follow(item));
        setVisited(std::move(list));
    }
    if (lastProjectSelection_ == from) setLastProjectSelection(to);
}

void ProjectModel::moveScriptMemory(const std::string& from, const std::string& to, bool unsaved) {
    if (unsaved) unsaved_.moveUnsavedText(from, to);
    if (auto it = checks_.find(from); it != checks_.end()) {
        core::ScriptCheck check = std::move(it->second);
        checks_.erase(it);
        checks_[to] = std::move(check);
        notify("checks");
    }
    // The run panel's memory of the script (its last check with parameters, the last refused
    // parameter edit) goes with it: a script that takes the old name later has none of it.
    auto good = runPanel_.lastGood();
    auto problems = runPanel_.paramProblems();
    const auto move = [&](auto& map) {
        auto it = map.find(from);
        if (it == map.end()) return;
        auto value = std::move(it->second);
        map.erase(it);
        map.insert_or_assign(to, std::move(value));
    };
    move(good);
    move(problems);
    runPanel_.setLastGood(good);
    runPanel_.setParamProblems(problems);
}

void ProjectModel::handOverScript(const ScriptFile& from, const ScriptFile& to) {
    if (from.name() != to.name()) renames_.push_back({from.name(), to.name(), false});
    scriptMoves_.push_back({from.relativePath, to.relativePath});
    tries_.moveTries(from.relativePath, to.relativePath, false);
    // The preview is of the script's text, as the unsaved text is: it goes with the script, so the
    // renamed script keeps showing it (and can keep it) and no script that takes the old name later
    // shows it as its own. A preview still running or still waiting to start finishes as the
    // renamed script's.
    if (auto latest = previews_.latest(); latest && latest->script == from.relativePath) {
        latest->script = to.relativePath;
        if (latest->entry) latest->entry->script = to.name();
        previews_.setLatest(latest);
    }
    if (previews_.timerScript == from.relativePath) previews_.timerScript = to.relativePath;
    forgetWhatPathShowed(from.relativePath);
    if (auto known = scriptDigests_.find(from.relativePath); known != scriptDigests_.end()) {
        std::string digest = std::move(known->second);
        scriptDigests_.erase(known);
        scriptDigests_[to.relativePath] = std::move(digest);
    }
}

void ProjectModel::showRenamedScript(const ScriptFile& from, const ScriptFile& to) {
    reloadRuns();
    reloadSearches();
    if (from.name() != to.name()) moveMarksOf(from.name(), to.name(), false);
    // A failure blamed on the script is blamed on it by its new name, and Show leads to it.
    if (const auto& failed = runPanel_.failedScript(); failed && failed->relativePath == from.relativePath)
        runPanel_.setFailedScript(to, runPanel_.failedKind());
    placesFollow(SidebarItem::script(from.relativePath), SidebarItem::script(to.relativePath));
    if (selection_ == SidebarItem::script(from.relativePath)) setSelection(SidebarItem::script(to.relativePath));
}

ScriptFile ProjectModel::renameScript(const ScriptFile& given, const std::string& typed) {
    const ScriptFile script = given;  // the caller's may be an element of the list reloaded below
    // A job of the script writes its folder under the name it started with and counts its try for
    // the path it started with: renamed meanwhile, its result would belong to no script.
    if (activeRun_ && activeRun_->script && activeRun_->script->relativePath == script.relativePath &&
        ScriptFiles::sibling(script, ScriptFiles::scriptFileName(typed)).relativePath != script.relativePath)
        throw ProjectError("\u201c" + script.name() + "\u201d can\u2019t be renamed while it runs. Rename it once the job "
                           "has finished or been stopped.");
    Project value = project();
    const ScriptFile renamed = ScriptFiles::renameScript(value, script, typed);
    if (renamed.relativePath == script.relativePath) return script;

    moveScriptMemory(script.relativePath, renamed.relativePath, true);
    // The script's runs and studies stay in the folders they were written to; the project file
    // records that they are the renamed script's now. Portfolio runs of the same name stay theirs.
    ownRunsAs(value.file, script.name(), renamed.name(), false);
    saveIfChanged(value.file);
    handOverScript(script, renamed);
    // The evening routine scans the script under its new name.
    std::optional<std::string> routineProblem;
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
            if (!routineProblem->empty() && routineProblem->back() == '.') routineProblem->pop_back();
        }
    }
    setScripts(project().scripts());
    tries_.retireTakenPaths();
    showRenamedScript(script, renamed);

    // The portfolios that ran the script run it under its new name.
    std::vector<std::string> notes;
    const std::vector<PortfolioFile> portfolios = portfolios_;
    for (const auto& portfolio : portfolios) {
        try {
            core::PortfolioSpec spec;
            if (auto known = portfolioSpecs_.find(portfolio.relativePath); known != portfolioSpecs_.end())
                spec = known->second;
            else
                spec = portfolio.read();
            bool follows = false;
            for (auto& strategy : spec.strategies) {
                auto runs = portfolio.script(strategy, {script});
                if (!runs) continue;
                strategy.script = portfolio.path(renamed);
                follows = true;
            }
            if (follows) setSpec(spec, portfolio);
        } catch (const std::exception& e) {
            notes.push_back("\u201c" + portfolio.name() + "\u201d (" + e.what() + ")");
        }
    }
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

ScriptFile ProjectModel::duplicateScript(const ScriptFile& given) {
    const ScriptFile script = given;
    Project value = project();
    const std::string text = source(script);
    const ScriptFile copy = ScriptFiles::duplicateScript(value, script, text);
    if (auto it = checks_.find(script.relativePath); it != checks_.end()) {
        core::ScriptCheck check = it->second;
        checks_[copy.relativePath] = std::move(check);
        notify("checks");
    } else if (checks_.erase(copy.relativePath)) {
        notify("checks");
    }
    saveIfChanged(value.file);
    tries_.moveTries(script.relativePath, copy.relativePath, true);
    setScripts(project().scripts());
    tries_.retireTakenPaths();
    showMade(SidebarItem::script(copy.relativePath));
    return copy;
}

void ProjectModel::removeScript(const ScriptFile& given, const std::function<void(const fs::path&)>& remover) {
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
    scriptMoves_.push_back({script.relativePath, "\x01removed " + std::to_string(++scriptRemovals_)});
    const std::optional<std::string> next = ScriptFiles::neighbor(script.relativePath, scripts_);
    if (checks_.erase(script.relativePath)) notify("checks");
    // A failure stays told, but no longer offers to show a script that is gone.
    if (const auto& failed = runPanel_.failedScript(); failed && failed->relativePath == script.relativePath)
        runPanel_.setFailedScript(std::nullopt);
    saveIfChanged(value.file);
    tries_.retiring.insert(script.relativePath);
    setScripts(project().scripts());
    tries_.retireTakenPaths();
    if (selection_ == SidebarItem::script(script.relativePath))
        setSelection(next ? std::optional<SidebarItem>(SidebarItem::script(*next)) : std::nullopt);
}

void ProjectModel::trashScript(const ScriptFile& given) {
    const ScriptFile script = given;
    std::optional<ScriptSettings> settings;
    if (auto it = file_.scripts.find(script.relativePath); it != file_.scripts.end()) settings = it->second;
    std::function<fs::path(const fs::path&)> toTrash = moveToTrash;
    if (!toTrash) toTrash = [](const fs::path& url) { return RunTrash::moveIn(url); };
    fs::path trashed;
    removeScript(script, [&](const fs::path& url) { trashed = toTrash(url); });
    const std::string away = scriptMoves_.back().to;
    registerUndo("Move to Trash", "Moved " + script.name() + " to the Trash.", [this, script, trashed, settings, away] {
        try {
            // Put back only where nothing has taken the name since, with the Trash's record of it.
            RunTrash::putBack(trashed, script.url);
            scriptMoves_.push_back({away, script.relativePath});
            // Back before the scripts are listed again, so its tries stay counted.
            tries_.retiring.erase(script.relativePath);
            if (settings) {
                ProjectFile copy = file_;
                copy.scripts[script.relativePath] = *settings;
                saveIfChanged(copy);
            }
        } catch (const std::exception& e) {
            setUndoNotice(UndoNotice{e.what(), "", QUuid::createUuid()});
            return;
        }
        setScripts(project().scripts());
        tries_.retireTakenPaths();
        setSelection(SidebarItem::script(script.relativePath));
        if (undoRegistrar) undoRegistrar("Move to Trash", [this, script] {
            try {
                trashScript(script);
            } catch (const std::exception& e) {
                setUndoNotice(UndoNotice{e.what(), "", QUuid::createUuid()});
            }
        });
    });
}

// ---- Examples fitted to the open data ----

QFuture<QStringList> ProjectModel::indexLabels() {
    auto promise = std::make_shared<QPromise<QStringList>>();
    promise->start();
    QFuture<QStringList> answer = promise->future();
    whenDone(engine_.complete(ExampleFit::indexPrompt.toStdString(), ExampleFit::indexPromptOffset),
             [promise](QFuture<core::ScriptCompletion> reply) {
                 QStringList labels;
                 try {
                     reply.waitForFinished();
                     if (reply.resultCount() > 0) labels = ExampleFit::indexLabels(reply.result());
                 } catch (...) {
                 }
                 promise->addResult(labels);
                 promise->finish();
             });
    return answer;
}

QFuture<bool> ProjectModel::hasTicker(const QString& ticker) {
    const QString query = ExampleFit::tickerQuery(ticker);
    if (query.isEmpty() || !ExampleNames::quotable(query)) return readyScriptFuture(false);
    auto promise = std::make_shared<QPromise<bool>>();
    promise->start();
    QFuture<bool> answer = promise->future();
    whenDone(engine_.find(query.toStdString(), 20), [promise, ticker](QFuture<core::FoundSecurities> reply) {
        bool found = false;
        try {
            reply.waitForFinished();
            if (reply.resultCount() > 0) found = ExampleFit::tickerPresent(ticker, reply.result());
        } catch (...) {
        }
        promise->addResult(found);
        promise->finish();
    });
    return answer;
}

QFuture<std::shared_ptr<ExampleFitModel>> ProjectModel::fitOf(const ExampleScript& example) {
    const ExampleNames names = ExampleNames::of(example.source);
    if (names.isEmpty() || !openData_) return readyScriptFuture(std::shared_ptr<ExampleFitModel>());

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
    auto state = std::make_shared<Asking>();
    state->example = example;
    state->queue = names.tickers;
    if (const auto& b = runPanel_.benchmark()) state->remembered = QString::fromStdString(b->ticker);
    for (const auto& t : BenchmarkLookup::commonTickers()) state->common << QString::fromStdString(t);
    state->sample = QString::fromUtf8(SampleProject::benchmarkTicker);

    auto promise = std::make_shared<QPromise<std::shared_ptr<ExampleFitModel>>>();
    promise->start();
    QFuture<std::shared_ptr<ExampleFitModel>> answer = promise->future();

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
        if (state->queue.isEmpty() && !state->proposing) {
            // Every ticker asked: propose one only when something is missing and none is remembered.
            bool missing = false;
            for (const QString& t : ExampleNames::of(state->example.source).tickers) missing |= !state->present.value(t);
            for (const QString& i : ExampleNames::of(state->example.source).indexes) missing |= !state->labels.contains(i);
            if (missing && !state->remembered) {
                for (const QString& c : state->common)
                    if (c != state->sample && !state->present.contains(c)) state->queue << c;
            }
            state->proposing = true;
        }
        if (state->queue.isEmpty()) {
            finish();
            *step = nullptr;  // breaks the cycle of the step holding itself
            return;
        }
        const QString ticker = state->queue.takeFirst();
        whenDone(hasTicker(ticker), [state, step, ticker](QFuture<bool> reply) {
            const bool found = reply.resultCount() > 0 && reply.result();
            state->present.insert(ticker, found);
            if (state->proposing && found) state->queue.clear();
            (*step)();
        });
    };
    whenDone(indexLabels(), [state, step](QFuture<QStringList> reply) {
        if (reply.resultCount() > 0) state->labels = reply.result();
        (*step)();
    });
    return answer;
}

QFuture<ProjectModel::ExampleAdding> ProjectModel::addFittedExample(const ExampleScript& example,
                                                                    std::function<void(const ScriptFile&)> added) {
    auto promise = std::make_shared<QPromise<ExampleAdding>>();
    promise->start();
    QFuture<ExampleAdding> answer = promise->future();
    whenDone(fitOf(example), [this, promise, example, added](QFuture<std::shared_ptr<ExampleFitModel>> reply) {
        std::shared_ptr<ExampleFitModel> fit = reply.resultCount() > 0 ? reply.result() : nullptr;
        try {
            if (fit) {
                fit->added = added;
                setExampleFit(fit);
                promise->addResult(ExampleAdding{});
            } else {
                const ScriptFile made = addExample(example);
                if (added) added(made);
                promise->addResult(ExampleAdding{made});
            }
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    });
    return answer;
}

void ProjectModel::startFittedExample(const ExampleScript& example) {
    whenDone(addFittedExample(example), [this](QFuture<ExampleAdding> reply) {
        try {
            reply.waitForFinished();
        } catch (const std::exception& e) {
            if (showAlert) showAlert(e.what());
        }
    });
}

ScriptFile ProjectModel::addFinished(ExampleFitModel& fit, const ExampleScript& example) {
    const ScriptFile made = addExample(example);
    // The sheet's model may go with exampleFit: keep what is still needed.
    auto added = fit.added;
    if (exampleFit_.get() == &fit) setExampleFit(nullptr);
    if (added) added(made);
    return made;
}

ScriptFile ProjectModel::addFitted(ExampleFitModel& fit) { return addFinished(fit, fit.fitted()); }

ScriptFile ProjectModel::addUnfitted(ExampleFitModel& fit) { return addFinished(fit, fit.example); }

}  // namespace qm::kit
