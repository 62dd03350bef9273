// Running a script in the window's engine and following the run to its end; the automatic preview
// after an edit.
// Some members of the run records are named like a Qt keyword.
#pragma push_macro("signals")
#undef signals
#include "core/messages/RunRequest.h"
#pragma pop_macro("signals")

#include "kit/Model/ProjectRunning.h"

#include <QTimer>
#include <QUuid>
#include <algorithm>
#include <system_error>

#include "kit/Design/Format.h"
#include "kit/Engine/EngineClient.h"
#include "kit/Run/ParamSheet.h"
#include "kit/Run/RunTracker.h"
#include "kit/Support/WhenDone.h"

namespace qm::kit {

namespace fs = std::filesystem;

// Runs and previews take the same path: read the text, settle the parameter values, make a folder,
// start the engine job and finish in a callback once it ends. A run becomes the window's one
// active job, and while there is one neither a run nor a preview starts. A preview instead lives
// in the shared preview state, where a newer one may replace it at any time, so its callback first
// checks that it is still the current job. The references read here are the project's live state,
// so each call sees it as it is then.
ProjectRunning::ProjectRunning(EngineClient& engine, const Reads& reads, Asks asks, QObject* parent)
    : QObject(parent),
      engine_(engine),
      scripts_(reads.scripts),
      checks_(reads.checks),
      openData_(reads.openData),
      activeRun_(reads.activeRun),
      file_(reads.file),
      runs_(reads.runs),
      chosenResults_(reads.chosenResults),
      runFolderCache_(reads.runFolderCache),
      previews_(reads.previews),
      asks_(std::move(asks)) {
    // The debounce after an edit ends: the script it waited for is previewed, when still listed.
    connect(&previews_.timer, &QTimer::timeout, this, [this] {
        // The timer keeps a path, not a script, so a script renamed or removed during the wait is
        // simply not found and nothing starts.
        const std::string path = previews_.timerScript;
        for (const auto& s : scripts_)
            if (s.relativePath == path) return startPreview(s);
    });
}

std::optional<ScriptFile> ProjectRunning::runTarget() const {
    if (auto s = asks_.selectedScript()) return s;
    // A run knows its script by name only, so the match is by name; a run whose script is no
    // longer listed gives no target.
    if (auto r = asks_.selectedRun()) {
        for (const auto& s : scripts_)
            if (s.name() == r->script) return s;
    }
    return std::nullopt;
}

bool ProjectRunning::canRun() {
    auto target = runTarget();
    if (!target || !openData_ || activeRun_) return false;
    if (asks_.kind(*target) == core::ScriptKind::scan) return false;
    // Only known errors block a run: a script with no check yet may run.
    auto check = checks_.find(target->relativePath);
    if (check != checks_.end() && !check->second.errors().empty()) return false;
    return true;
}

void ProjectRunning::runCurrent(const ScriptFile& script, const core::RunSettings& settings) {
    // A scan script is scanned, not run.
    if (asks_.kind(script) == core::ScriptKind::scan) {
        // The scan acts on the selection, not on the script given here, so it is asked for only
        // when the two are the same; otherwise nothing happens.
        const auto selected = asks_.selectedScript();
        if (selected && selected->relativePath == script.relativePath) asks_.scanSelectedScript();
        return;
    }
    asks_.setFailure(std::nullopt, std::nullopt);
    std::string text;
    try {
        text = asks_.source(script);
    } catch (const std::exception& e) {
        asks_.setFailure(EngineError::failure(core::EngineFailure{core::EngineErrorCode::notFound,
                                                                  std::string("The script can\u2019t be read: ") + e.what(),
                                                                  std::nullopt}),
                         script);
        return;
    }
    std::optional<std::vector<core::ParamInfo>> declared;
    // Without a good check, the declared parameters stay none, which is not the same as a script
    // that declares an empty list.
    if (auto check = asks_.goodCheck(script)) declared = check->params;
    startRun(script, text, ParamSheet::runValues(declared, asks_.savedParams(script)), settings);
}

void ProjectRunning::startRun(const ScriptFile& script, const std::string& text, const std::map<std::string, double>& params,
                              const core::RunSettings& settings) {
    // Asked again here because callers can start a run directly, without going through canRun.
    if (activeRun_) return;
    asks_.setFailure(std::nullopt, std::nullopt);
    asks_.cancelPreview();
    fs::path runFolder;
    try {
        runFolder = asks_.newRunFolder(script, std::chrono::system_clock::now());
    } catch (const std::exception& e) {
        asks_.setFailure(EngineError::application(e.what()), script);
        return;
    }
    core::RunRequest request = core::RunRequest::script(text, params, asks_.jobSettings(settings), runFolder);
    request.lineStats = true;
    auto handle = engine_.run(request, asks_.jobData());
    ActiveRun active;
    active.script = script;
    active.folder = runFolder;
    active.started = std::chrono::system_clock::now();
    active.kind = JobKind::run;
    // The job's handle is copied into the closure, so the run can be cancelled after this method
    // has returned.
    active.cancel = [handle]() mutable { handle.cancel(); };
    active.data = asks_.jobDataName();
    asks_.setActiveRun(active);
    // The data's name is taken at the start, so the tries are noted under the data the run used
    // even if another is open when it ends.
    const std::optional<std::string> data = active.data;
    whenDone(this, asks_.follow(handle, runFolder, script),
             [this, script, runFolder, data](QFuture<std::optional<core::RunSummary>> done) {
                 std::optional<core::RunSummary> summary = done.result();
                 if (!summary) return;
                 // The runs are listed before the new one is selected, so that the selection names
                 // a run the list already holds. A run that did not finish returns above and
                 // changes neither.
                 asks_.reloadRuns();
                 asks_.setSelection(SidebarItem::run(runFolder.filename().string()));
                 std::optional<double> cagr;
                 if (summary->summary) cagr = summary->summary->cagr;
                 asks_.announce(script.name() + " finished. CAGR " + Format::signedPercent(cagr, 1) + ".");
                 if (data) asks_.addTries(script.relativePath, *data, runFolder, false);
             });
}

// ---- The automatic preview ----

void ProjectRunning::startPreview(const ScriptFile& script) {
    // Only an explicit false turns previews off; a project file that leaves the setting unset has
    // them on.
    if (file_.runAutomatically == std::optional<bool>(false) || !openData_ || activeRun_) return;
    auto selected = asks_.selectedScript();
    if (!selected || selected->relativePath != script.relativePath) return;
    auto check = checks_.find(script.relativePath);
    // Stricter than canRun: a script that has not been checked yet is not previewed, as its kind
    // and parameters are read from the check below.
    if (check == checks_.end() || !check->second.errors().empty()) return;
    std::string text;
    try {
        text = asks_.source(script);
    } catch (...) {
        // A preview that can't read its script gives up silently, where a run shows the failure.
        return;
    }
    if (check->second.kind == core::ScriptKind::scan) return asks_.scanSelectedScript();  // a scan is previewed by scanning
    const auto params = ParamSheet::runValues(check->second.params, asks_.savedParams(script));
    // The values the run is made with: those given, else each parameter's default.
    std::map<std::string, double> values = params;
    // emplace keeps a value already there. With fast given as 10 and defaults of fast 5 and slow
    // 20, the result is fast 10 and slow 20.
    for (const auto& p : check->second.params.value_or(std::vector<core::ParamInfo>{})) values.emplace(p.name, p.defaultValue);
    // Tried before any folder is made or job started, since an edit undone back to a saved run
    // needs no new one.
    if (backToSavedRun(script, text, values)) return;

    if (previews_.job) previews_.job->cancel();
    auto latest = previews_.latest();
    // A preview of another script goes with its folder, while one of this script stays, to be
    // shown until the new result replaces it.
    if (latest && latest->script != script.relativePath) {
        if (latest->entry) {
            std::error_code ec;
            fs::remove_all(latest->entry->url, ec);
        }
        previews_.setLatest(std::nullopt);
        latest.reset();
    }
    fs::path folder;
    try {
        folder = asks_.newPreviewFolder(script, std::chrono::system_clock::now());
    } catch (...) {
        return;
    }
    core::RunRequest request = core::RunRequest::script(text, params, asks_.jobSettings(file_.run), folder);
    request.lineStats = true;
    auto handle = engine_.run(request, asks_.jobData());
    // The token tells this job from a later one: the callback of a replaced preview still arrives,
    // and finds another token in the state.
    const QUuid token = QUuid::createUuid();
    previews_.job = PreviewState::Job{token, [handle]() mutable { handle.cancel(); }};
    // Carries over the earlier entry and clears only its failure, so the last result stays in
    // place while the new preview runs.
    Preview next = latest ? *latest : Preview{script.relativePath, std::nullopt, false, std::nullopt};
    next.running = true;
    next.failure.reset();
    previews_.setLatest(next);
    // The folder stays in this set until the job has ended, also when a newer preview has replaced
    // the job meanwhile.
    previews_.previewJobFolders.insert(folder);
    const std::optional<std::string> data = asks_.jobDataName();
    whenDone(this, RunTracker::follow<core::RunSummary>(handle, folder, this, nullptr),
             [this, token, folder, script, data](QFuture<JobOutcome<core::RunSummary>> done) {
                 JobOutcome<core::RunSummary> outcome = done.result();
                 previews_.previewJobFolders.erase(folder);
                 // Replaced or cancelled meanwhile: only its own folder is removed, and the state,
                 // which may belong to a newer preview, is left alone.
                 if (!previews_.job || previews_.job->token != token) {
                     std::error_code ec;
                     fs::remove_all(folder, ec);
                     return;
                 }
                 previews_.job.reset();
                 auto latest = previews_.latest();
                 // Renamed while the preview ran, the script is the one the preview now names.
                 ScriptFile owner = script;
                 if (latest)
                     for (const auto& s : scripts_)
                         if (s.relativePath == latest->script) owner = s;
                 if (outcome.isFinished()) {
                     // Kept before setLatest replaces it, as its id is needed afterwards to forget
                     // what was read of the old folder.
                     std::optional<RunEntry> old = latest ? latest->entry : std::nullopt;
                     previews_.setLatest(Preview{owner.relativePath,
                                                 RunEntry{folder, std::chrono::system_clock::now(), owner.name()},
                                                 false, std::nullopt});
                     // Earlier previews go, also one made before the script was renamed, under the
                     // old name.
                     previews_.sweepPreviews();
                     if (old) asks_.forgetRunFolder(old->id());
                     auto chosen = chosenResults_;
                     chosen[owner.name()] = ResultsItem::preview();
                     asks_.setChosenResults(std::move(chosen));
                     if (data) asks_.addTries(owner.relativePath, *data, folder, true);
                 } else if (latest) {
                     // Without a finished result the earlier entry stays. Only a failed job leaves
                     // a message; one that was cancelled just stops showing as running.
                     latest->running = false;
                     if (outcome.isFailed()) latest->failure = std::string(outcome.error->what());
                     previews_.setLatest(latest);
                 }
             });
}

// Compares everything that decides a result with the saved run, and changes state only after all
// of it matches; each early false leaves the preview to go ahead.
bool ProjectRunning::backToSavedRun(const ScriptFile& script, const std::string& text,
                                    const std::map<std::string, double>& params) {
    // The saved run the script shows when no preview takes its place: the one chosen, else its newest.
    auto chosen = chosenResults_;
    auto choice = chosen.find(script.name());
    std::optional<RunEntry> saved;
    // Takes the first run that fits, so the newest must be listed first. With runs C, B, A and B
    // chosen, C is skipped and B taken; with the preview or nothing chosen, C is taken. Any other
    // choice ends the search with false.
    for (const auto& r : runs_) {
        if (r.script != script.name()) continue;
        if (choice != chosen.end() && choice->second.kind == ResultsItem::Case::run) {
            if (r.id() != choice->second.payload) continue;
        } else if (choice != chosen.end() && choice->second.kind != ResultsItem::Case::preview) {
            return false;
        }
        saved = r;
        break;
    }
    if (!saved) return false;
    // The folder is not read here: a run the window has not read yet, or holds as null, counts as
    // no match.
    auto cached = runFolderCache_.find(saved->id());
    if (cached == runFolderCache_.end() || !cached->second) return false;
    const core::RunFolder& run = *cached->second;
    // The values must be equal exactly and in full, which is why the caller fills in the defaults:
    // fast 10 alone would not match a run saved with fast 10 and slow 20. A run saved without
    // values matches only an empty set.
    if (!run.script || *run.script != text || run.params.value_or(std::map<std::string, double>{}) != params ||
        run.config.run != file_.run || !openData_ || run.manifest.dataFingerprint != openData_->fingerprint)
        return false;
    previews_.cancelPreview();
    if (auto latest = previews_.latest(); latest && latest->script == script.relativePath) {
        if (latest->entry) {
            std::error_code ec;
            fs::remove_all(latest->entry->url, ec);
            asks_.forgetRunFolder(latest->entry->id());
        }
        previews_.setLatest(std::nullopt);
    }
    // Only a choice of the preview is dropped, so that the newest run shows again; a run chosen by
    // name stays chosen.
    if (choice != chosen.end() && choice->second.kind == ResultsItem::Case::preview) {
        chosen.erase(choice);
        asks_.setChosenResults(std::move(chosen));
    }
    return true;
}

}  // namespace qm::kit
