// What the project remembers about a script's parameters and its run settings; a run's recipe
// and the benchmark's name.
#include "kit/Model/ProjectParams.h"

#include <algorithm>

#include "core/io/Files.h"
#include "core/run/RunFolder.h"
#include "kit/Engine/EngineClient.h"
#include "kit/Model/ProjectError.h"
#include "kit/Model/ProjectPreviews.h"
#include "kit/Model/UnsavedEdits.h"
#include "kit/Run/BenchmarkLookup.h"
#include "kit/Run/RunPanelMemory.h"

namespace qm::kit {

ProjectParams::ProjectParams(EngineClient& engine, const Reads& reads, Asks asks, QObject* parent)
    : QObject(parent), engine_(engine), reads_(reads), asks_(std::move(asks)) {}

// A script without an entry gives an empty map, so callers needn't tell that apart from an entry
// with no saved values.
std::map<std::string, double> ProjectParams::savedParams(const ScriptFile& script) const {
    auto it = reads_.file.scripts.find(script.relativePath);
    return it == reads_.file.scripts.end() ? std::map<std::string, double>{} : it->second.params;
}

// The latest check counts only if it holds parameters. Otherwise the good check kept by the run
// panel answers, so parameters stay known while the newest check has none.
std::optional<core::ScriptCheck> ProjectParams::goodCheck(const ScriptFile& script) const {
    auto it = reads_.checks.find(script.relativePath);
    if (it != reads_.checks.end() && it->second.params) return it->second;
    if (const core::ScriptCheck* good = reads_.runPanel.goodCheck(script.relativePath)) return *good;
    return std::nullopt;
}

// Builds a changed copy of the project file and saves nothing; the methods here pass the copy to
// saveIfChanged. A script without an entry starts from default settings, so the change function
// can edit without checking.
ProjectFile ProjectParams::withEntry(const ScriptFile& script, const std::function<void(ScriptSettings&)>& change) const {
    ProjectFile copy = reads_.file;
    auto it = copy.scripts.find(script.relativePath);
    ScriptSettings entry = it == copy.scripts.end() ? ScriptSettings{} : it->second;
    change(entry);
    // An entry left empty is removed rather than stored: if a script's only setting is one
    // parameter and the change erases it, the script leaves the file's map.
    if (entry.isEmpty())
        copy.scripts.erase(script.relativePath);
    else
        copy.scripts[script.relativePath] = entry;
    return copy;
}

// A value of none removes the saved one instead of storing a blank. The preview is scheduled after
// the save, so a save that throws schedules none.
void ProjectParams::setParam(const std::string& name, std::optional<double> value, const ScriptFile& script) {
    asks_.saveIfChanged(withEntry(script, [&](ScriptSettings& e) {
        if (value)
            e.params[name] = *value;
        else
            e.params.erase(name);
    }));
    reads_.previews.schedulePreview(script);
}

// All names go in one save, and a name with no saved value is passed over without error.
void ProjectParams::forgetParams(const std::vector<std::string>& names, const ScriptFile& script) {
    asks_.saveIfChanged(withEntry(script, [&](ScriptSettings& e) {
        for (const auto& n : names) e.params.erase(n);
    }));
}

// Clears only the values; the script's search space and search setup stay.
void ProjectParams::resetParams(const ScriptFile& script) {
    asks_.saveIfChanged(withEntry(script, [](ScriptSettings& e) { e.params.clear(); }));
}

// Carries a parameter's new name through the script's saved settings and then through each
// portfolio that uses the script, and finally registers an undo that puts both back. A failure in
// one part doesn't stop the others.
void ProjectParams::renameParam(const std::string& from, const std::string& to, const ScriptFile& script,
                                const UndoRegistrar& undo) {
    // Copied before anything is changed, because undo restores the whole entry from it. None
    // records that the script had no entry.
    std::optional<ScriptSettings> before;
    if (auto it = reads_.file.scripts.find(script.relativePath); it != reads_.file.scripts.end()) before = it->second;
    // Turns a failed save into a problem shown for the script, so the rename goes on to the
    // portfolios. A successful save clears the earlier problem.
    auto recordSave = [this](const ScriptFile& into, const ProjectFile& copy) {
        try {
            asks_.saveIfChanged(copy);
            reads_.runPanel.storeParamProblem(into.relativePath, std::nullopt);
        } catch (const std::exception& e) {
            reads_.runPanel.storeParamProblem(into.relativePath, std::string(e.what()));
        }
    };
    if (before) {
        recordSave(script, withEntry(script, [&](ScriptSettings& e) {
            auto move = [&](auto& map) {
                // The old value is taken out first and whatever sits under the new name is
                // dropped, since a map's insert would not replace it. With fast=10 and slow=20,
                // renaming fast to slow leaves slow=10. If fast had no value, slow's 20 is dropped
                // all the same and slow ends with none.
                auto node = map.extract(from);
                map.erase(to);
                if (!node.empty()) {
                    node.key() = to;
                    map.insert(std::move(node));
                }
            };
            move(e.params);
            move(e.space);
        }));
    } else {
        reads_.runPanel.storeParamProblem(script.relativePath, std::nullopt);
    }
    // Pairs each portfolio that was saved with its spec from before, so undo touches only those.
    std::vector<std::pair<PortfolioFile, core::PortfolioSpec>> rewritten;
    for (const auto& portfolio : reads_.portfolios) {
        core::PortfolioSpec spec;
        // A spec already held in memory is preferred to reading the file; a portfolio that can't
        // be read is skipped and the others go on.
        if (auto it = reads_.portfolioSpecs.find(portfolio.relativePath); it != reads_.portfolioSpecs.end()) {
            spec = it->second;
        } else {
            try {
                spec = portfolio.read();
            } catch (...) {
                continue;
            }
        }
        const core::PortfolioSpec old = spec;
        bool changed = false;
        for (auto& strategy : spec.strategies) {
            // Offers only this script as a candidate, so a strategy built on another script finds
            // no match and keeps its parameters.
            if (!portfolio.script(strategy, {script})) continue;
            // The same move as for the settings. Dropping a value under the new name counts as a
            // change too, even when the old name had none, so the portfolio is still saved.
            if (auto node = strategy.params.extract(from); !node.empty()) {
                strategy.params.erase(to);
                node.key() = to;
                strategy.params.insert(std::move(node));
                changed = true;
            } else if (strategy.params.erase(to)) {
                changed = true;
            }
        }
        if (!changed) continue;
        try {
            asks_.setSpec(spec, portfolio);
            // Reached only when setSpec didn't throw, which keeps a portfolio that failed to save
            // out of the undo.
            rewritten.emplace_back(portfolio, old);
        } catch (...) {
        }
    }
    if (!undo) return;
    const size_t movesBefore = asks_.scriptMoves();
    undo({}, [this, undo, before, rewritten, recordSave, script, from, to, movesBefore] {
        // The settings go back to the script where it is now: renamed since, under its new name,
        // never to an entry of the old path; gone from the project, to none.
        const auto now = asks_.scriptNow(script, movesBefore);
        // Replaces the entry as a whole instead of renaming back, so a value the rename dropped
        // returns too. Where there was no entry before, default settings are put in.
        if (now) recordSave(*now, withEntry(*now, [&](ScriptSettings& e) { e = before.value_or(ScriptSettings{}); }));
        for (const auto& [portfolio, spec] : rewritten) {
            try {
                asks_.setSpec(spec, portfolio);
            } catch (...) {
            }
        }
        // Redo repeats the whole rename, which registers a fresh undo.
        undo({}, [this, undo, from, to, script = now.value_or(script)] { renameParam(from, to, script, undo); });
    });
}

// The new settings are built from the present ones, so the other fields carry over unchanged.
void ProjectParams::setRunSetting(RunSettingsField field, const std::optional<core::Decimal>& value) {
    ProjectFile copy = reads_.file;
    copy.run = RunSettingsFields::setting(field, value, reads_.file.run);
    asks_.saveIfChanged(copy);
}

// Has two ways: an editor open on this script receives the text and this method leaves the file
// alone; otherwise the file is written and an undo is registered.
void ProjectParams::useRunScript(const std::string& text, const ScriptFile& script) {
    const auto& editorLink = reads_.editorLink;
    if (editorLink && editorLink->script && editorLink->script() == script.relativePath && editorLink->restore) {
        editorLink->restore(text);
        return;
    }
    // Read before the file is written; afterwards it would return the new text, and undo would
    // have nothing to go back to.
    const std::string old = asks_.source(script);
    core::writeFileAtomically(script.url, text);
    // Unsaved text and the last check both belong to the text just replaced, so they are dropped
    // before the preview is scheduled.
    reads_.unsaved.setUnsavedText(script.relativePath, std::nullopt);
    asks_.forgetCheck(script.relativePath);
    reads_.previews.schedulePreview(script);
    const std::string action = "Use Run\u2019s Script";
    const size_t movesBefore = asks_.scriptMoves();
    asks_.registerUndo(action, "Put the run\u2019s script in " + script.name() + ".", [this, old, script, movesBefore] {
        try {
            // The text goes back into the script where it is now: renamed since, under its new
            // name, never bringing the old file back; gone from the project, nowhere.
            const auto now = asks_.scriptNow(script, movesBefore);
            // Thrown inside the try on purpose: the handler below passes the message to
            // undoFailed, like any failure of the write.
            if (!now)
                throw ProjectError("\u201c" + script.name() +
                                   "\u201d is no longer in the project, so its earlier text wasn\u2019t put back.");
            // Going through the same method means that the undo either lands in an open editor or
            // writes the file and registers its own reverse.
            useRunScript(old, *now);
        } catch (const std::exception& e) {
            asks_.undoFailed(e.what());
        }
    });
}

// Saves only what differs from the script's declared defaults. With a default of 14, a run that
// used 14 removes the saved value, while one that used 20 saves 20. A parameter the script doesn't
// declare is saved as used, having no default to compare with.
void ProjectParams::useRunParams(const RunRecipe& recipe, const std::vector<core::ParamInfo>& declared,
                                 const ScriptFile& script) {
    std::map<std::string, double> defaults;
    for (const auto& p : declared) defaults.emplace(p.name, p.defaultValue);
    asks_.saveIfChanged(withEntry(script, [&](ScriptSettings& e) {
        for (const auto& p : recipe.changedParams()) {
            auto d = defaults.find(p.name);
            if (d != defaults.end() && d->second == p.used)
                e.params.erase(p.name);
            else
                e.params[p.name] = p.used;
        }
    }));
    reads_.previews.schedulePreview(script);
}

// Replaces the run settings as a whole. The ticker is written only when both the benchmark and its
// ticker are given; otherwise the copy keeps the ticker it had.
void ProjectParams::useRunSettings(const core::RunSettings& run, const std::optional<std::string>& benchmarkTicker) {
    ProjectFile copy = reads_.file;
    copy.run = run;
    if (run.benchmark && benchmarkTicker) copy.benchmarkTicker = BenchmarkTicker{*run.benchmark, *benchmarkTicker};
    asks_.saveIfChanged(copy);
}

// ---- Recipes and the benchmark's name ----

QFuture<RunRecipe> ProjectParams::recipe(const RunEntry& run) {
    // QPromise can't be copied, so a shared pointer lets the callback hold it and keeps it alive
    // until the folder has been read.
    auto promise = std::make_shared<QPromise<RunRecipe>>();
    promise->start();
    QFuture<RunRecipe> answer = promise->future();
    whenDone(asks_.runFolder(run), [this, promise, run](QFuture<std::shared_ptr<const core::RunFolder>> read) {
        try {
            // Rethrows a failed read, which the handler below passes on to whoever waits for the
            // recipe. Both ways end in finish.
            read.waitForFinished();
            auto folder = read.result();
            std::optional<ScriptFile> owner;
            // A portfolio's run is left without an owner, because a script of the same name would
            // otherwise be taken for it. Without an owner the recipe gets no current settings, no
            // declared parameters and no saved values.
            if (!reads_.portfolioRunIDs.count(run.id()))
                for (const auto& s : reads_.scripts)
                    if (s.name() == run.script) {
                        owner = s;
                        break;
                    }
            std::optional<core::RunSettings> current;
            std::optional<std::vector<core::ParamInfo>> declared;
            std::map<std::string, double> saved;
            if (owner) {
                current = asks_.jobSettings(reads_.file.run);
                if (auto check = goodCheck(*owner)) declared = check->params;
                saved = savedParams(*owner);
            }
            promise->addResult(RunRecipe(folder->config.run, folder->params, current, declared, saved));
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    });
    return answer;
}

void ProjectParams::named(const BenchmarkName& name) {
    reads_.runPanel.setBenchmark(name);
    // A benchmark chosen before its ticker was kept keeps the ticker it is named by from now on.
    const ProjectFile& file = reads_.file;
    // Stops when the project has another benchmark or none, or when it already has a ticker for
    // the present one, so this save fills a gap and doesn't overwrite.
    if (file.run.benchmark != name.id || file.benchmarkTickerNow()) return;
    ProjectFile copy = file;
    copy.benchmarkTicker = BenchmarkTicker{name.id, name.ticker};
    try {
        asks_.saveIfChanged(copy);
    } catch (...) {
        // The name still shows; the ticker is kept at the next save that succeeds.
    }
}

// Looks for the name in two places in turn: the engine's answer for the common tickers, then what
// the project's run folders recorded. It returns a finished future at once when there is no
// benchmark, no open data, or a name already shown for this id.
QFuture<void> ProjectParams::nameBenchmark() {
    const auto id = reads_.file.run.benchmark;
    const auto& openData = reads_.openData;
    if (!id || !openData) return finishedVoidFuture();
    if (reads_.runPanel.benchmark() && reads_.runPanel.benchmark()->id == *id) return finishedVoidFuture();
    auto done = std::make_shared<QPromise<void>>();
    done->start();
    QFuture<void> answer = done->future();
    // Copied now because the open data may have changed by the time the second look-up needs the
    // date.
    const std::optional<core::Day> lastDay = openData->lastDate;
    // Only the latest look-up names the benchmark, and only while the project still has that
    // benchmark: a slower answer to an earlier one never replaces a name given since.
    const uint64_t lookup = ++benchmarkLookups_;
    // Example: look-up 1 is still waiting when a second call raises the counter to 2. When 1 is
    // answered, 1 no longer equals 2, so it finishes without naming anything. The benchmark's id
    // is compared as well, since the project can change it without a new look-up.
    auto current = [this, lookup, id = *id] { return lookup == benchmarkLookups_ && reads_.file.run.benchmark == id; };
    whenDone(engine_.resolve(BenchmarkLookup::commonTickers()),
             [this, done, id = *id, lastDay, current](QFuture<core::TickerResolution> reply) {
                 // A superseded look-up still finishes its promise, as each way out of these
                 // callbacks must; otherwise the caller's future would never complete.
                 if (!current()) return done->finish();
                 std::optional<BenchmarkName> found;
                 try {
                     // A failed or empty reply isn't final: found stays empty and the search goes
                     // on in the run folders.
                     reply.waitForFinished();
                     if (reply.resultCount() > 0) found = BenchmarkLookup::name(id, reply.result());
                 } catch (...) {
                 }
                 if (found) {
                     named(*found);
                     done->finish();
                     return;
                 }
                 std::vector<std::filesystem::path> folders;
                 for (const auto& r : reads_.runs) folders.push_back(r.url);
                 whenDone(BenchmarkLookup::recorded(id, folders, lastDay),
                          [this, done, current](QFuture<std::optional<BenchmarkName>> recorded) {
                              // Checked again because the project may have moved on while the
                              // folders were read. The result count is tested first, as result()
                              // needs a result to exist.
                              if (current() && recorded.resultCount() > 0 && recorded.result()) named(*recorded.result());
                              done->finish();
                          });
             });
    return answer;
}

}  // namespace qm::kit
