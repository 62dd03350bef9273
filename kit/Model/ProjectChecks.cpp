// The robustness checks of a saved run (random entries, stress tests, capacity) started from the
// window, and the look-ahead check of a signals command.
#include "kit/Model/ProjectChecks.h"

#include <system_error>

#include "kit/Engine/EngineClient.h"
#include "kit/Results/RobustnessTexts.h"

namespace qm::kit {

namespace fs = std::filesystem;

namespace {

// A check starts in startCheck, which asks checkBlocker for a refusal, queues the engine job for
// the chosen kind and gives its handle to followCheck. That publishes the job as the window's
// active run, turns its typed result into a sentence and waits for the end before refreshing the
// run's folder. The scripts, open data and active run are held by reference, so each call sees
// their present state and they must outlive this object.
JobKind checkJobKind(RunCheck check) {
    switch (check) {
        case RunCheck::randomEntries: return JobKind::random;
        case RunCheck::stressTests: return JobKind::stress;
        case RunCheck::capacityTest: break;
    }
    return JobKind::capacity;
}

// With an error code, exists() answers false instead of throwing, so a folder that can't be read
// counts as one without the mark.
bool folderHoldsMark(const fs::path& folder, const char* name) {
    std::error_code ec;
    return fs::exists(folder / name, ec);
}

}  // namespace

ProjectChecks::ProjectChecks(EngineClient& engine, const Reads& reads, Asks asks, QObject* parent)
    : ObservedModel(parent),
      engine_(engine),
      scripts_(reads.scripts),
      openData_(reads.openData),
      activeRun_(reads.activeRun),
      asks_(std::move(asks)) {}

std::optional<std::string> ProjectChecks::checkBlocker(RunCheck check, const RunEntry& run) const {
    RunChecks::BlockerState state;
    state.folder = run.url;
    // Held in a local because the state takes only a raw pointer, which must stay valid until the
    // blocker has answered.
    const auto cached = asks_.loadedRunFolder(run.id());
    state.cached = cached.get();
    if (openData_) state.openFingerprint = openData_->fingerprint;
    state.jobRunning = activeRun_.has_value();
    return RunChecks::blocker(check, state);
}

bool ProjectChecks::canStartCheck(RunCheck check) const {
    auto run = asks_.selectedRun();
    return run && !checkBlocker(check, *run);
}

void ProjectChecks::startCheck(RunCheck check, std::optional<RunEntry> run) {
    if (!run) run = asks_.selectedRun();
    if (!run) return;
    // Asked again here, since the state may have changed after a caller last asked canStartCheck;
    // a refused check leaves the last failure on show.
    if (checkBlocker(check, *run)) return;
    asks_.clearFailure();
    const QString dir = QString::fromStdString(run->url.string());
    // Copied for the announcements, which run when the job ends, long after `run` is gone.
    const std::string script = run->script;
    switch (check) {
        case RunCheck::randomEntries:
            followCheck<core::RandomEntries>(check, *run,
                                             engine_.randomEntries(dir, RobustnessTexts::randomRuns, std::nullopt, asks_.jobData()),
                                             [script](const core::RandomEntries& r) {
                                                 return script + ": " + RunChecks::randomPhrase(r.p);
                                             });
            return;
        case RunCheck::stressTests:
            followCheck<core::StressTests>(check, *run,
                                           engine_.stressTests(dir, RobustnessTexts::missedRuns, std::nullopt, asks_.jobData()),
                                           [script](const core::StressTests&) { return script + ": stress tests done"; });
            return;
        case RunCheck::capacityTest:
            followCheck<core::CapacityTest>(check, *run, engine_.capacityTest(dir, asks_.jobData()),
                                            [script](const core::CapacityTest&) { return script + ": capacity test done"; });
            return;
    }
}

template <class T>
void ProjectChecks::followCheck(RunCheck check, const RunEntry& run, JobHandle<T> handle,
                                std::function<std::string(const T&)> announcement) {
    ActiveRun active;
    // When no listed script bears the run's name, the loop sets nothing and the check still goes
    // ahead.
    for (const auto& s : scripts_)
        if (s.name() == run.script) {
            active.script = s;
            break;
        }
    active.folder = run.url;
    active.started = std::chrono::system_clock::now();
    active.kind = checkJobKind(check);
    // A lambda's captured copy is const unless it is mutable, and cancel() is called on that copy.
    active.cancel = [handle]() mutable { handle.cancel(); };
    active.data = asks_.jobDataName();
    asks_.setActiveRun(active);
    // The window follows the job by the sentence its result is announced with; a failure or a
    // cancel of the job ends that sentence's future the same way.
    JobHandle<std::string> announced{
        handle.task.then(QtFuture::Launch::Sync, [announcement = std::move(announcement)](const T& r) { return announcement(r); }),
        handle.progress};
    // The run is captured by value because the reference ends with startCheck.
    whenDone(asks_.follow(announced, run.url), [this, run](QFuture<std::optional<std::string>> done) {
        std::optional<std::string> sentence = done.result();
        if (!sentence) return;
        // Comes before the tab change, so that the Robustness tab isn't shown over what was read
        // before the check wrote its results.
        asks_.runFolderChanged(run);
        // Another run may have been selected while the job ran; its tab is then left alone, but
        // the result is still announced.
        if (auto shown = asks_.selectedRun(); shown && shown->id() == run.id()) asks_.setRunTab(RunTab::robustness);
        asks_.announce(*sentence);
    });
}

bool ProjectChecks::canCheckLookAhead() const {
    auto run = asks_.selectedRun();
    if (!run) return false;
    // One of these files is enough to refuse the run.
    for (const char* mark : {"script.qlm", "portfolio.json", "live.json"})
        if (folderHoldsMark(run->url, mark)) return false;
    return openData_.has_value() && !activeRun_ && !lookAhead_;
}

void ProjectChecks::showLookAhead() {
    if (!canCheckLookAhead()) return;
    auto run = asks_.selectedRun();
    auto model = std::make_shared<LookAheadModel>(run->script, lookAheadCommand_);
    // Set before the model is published, so that whoever hears of the change finds the folder in
    // place.
    model->setRunFolder(run->url);
    setLookAhead(std::move(model));
}

}  // namespace qm::kit
