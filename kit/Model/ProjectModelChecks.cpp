// The robustness checks of a saved run (random entries, stress tests, capacity) started from the
// window, and the look-ahead check of a signals command.
#include <system_error>

#include "kit/Model/ProjectModel.h"
#include "kit/Results/RobustnessTexts.h"

namespace qm::kit {

namespace fs = std::filesystem;

namespace {

JobKind checkJobKind(RunCheck check) {
    switch (check) {
        case RunCheck::randomEntries: return JobKind::random;
        case RunCheck::stressTests: return JobKind::stress;
        case RunCheck::capacityTest: break;
    }
    return JobKind::capacity;
}

bool folderHoldsMark(const fs::path& folder, const char* name) {
    std::error_code ec;
    return fs::exists(folder / name, ec);
}

}  // namespace

std::optional<std::string> ProjectModel::checkBlocker(RunCheck check, const RunEntry& run) const {
    RunChecks::BlockerState state;
    state.folder = run.url;
    const auto cached = loadedRunFolder(run.id());
    state.cached = cached.get();
    if (openData_) state.openFingerprint = openData_->fingerprint;
    state.jobRunning = activeRun_.has_value();
    return RunChecks::blocker(check, state);
}

bool ProjectModel::canStartCheck(RunCheck check) const {
    auto run = selectedRun();
    return run && !checkBlocker(check, *run);
}

void ProjectModel::startCheck(RunCheck check, std::optional<RunEntry> run) {
    if (!run) run = selectedRun();
    if (!run) return;
    if (checkBlocker(check, *run)) return;
    setRunFailure(std::nullopt);
    runPanel_.setFailedScript(std::nullopt);
    const QString dir = QString::fromStdString(run->url.string());
    const std::string script = run->script;
    switch (check) {
        case RunCheck::randomEntries:
            followCheck<core::RandomEntries>(check, *run, engine_.randomEntries(dir, RobustnessTexts::randomRuns, std::nullopt, jobData()),
                                             [script](const core::RandomEntries& r) {
                                                 return script + ": " + RunChecks::randomPhrase(r.p);
                                             });
            return;
        case RunCheck::stressTests:
            followCheck<core::StressTests>(check, *run, engine_.stressTests(dir, RobustnessTexts::missedRuns, std::nullopt, jobData()),
                                           [script](const core::StressTests&) { return script + ": stress tests done"; });
            return;
        case RunCheck::capacityTest:
            followCheck<core::CapacityTest>(check, *run, engine_.capacityTest(dir, jobData()),
                                            [script](const core::CapacityTest&) { return script + ": capacity test done"; });
            return;
    }
}

template <class T>
void ProjectModel::followCheck(RunCheck check, const RunEntry& run, JobHandle<T> handle,
                               std::function<std::string(const T&)> announcement) {
    ActiveRun active;
    for (const auto& s : scripts_)
        if (s.name() == run.script) {
            active.script = s;
            break;
        }
    active.folder = run.url;
    active.started = std::chrono::system_clock::now();
    active.kind = checkJobKind(check);
    active.cancel = [handle]() mutable { handle.cancel(); };
    active.data = jobDataName();
    setActiveRun(active);
    whenDone(follow(handle, run.url, std::nullopt),
             [this, run, announcement = std::move(announcement)](QFuture<std::optional<T>> done) {
                 std::optional<T> result = done.result();
                 if (!result) return;
                 forgetRunFolder(run.id());
                 setRunFolderReloads(runFolderReloads_ + 1);
                 if (auto shown = selectedRun(); shown && shown->id() == run.id()) setRunTab(RunTab::robustness);
                 announce(announcement(*result));
             });
}

bool ProjectModel::canCheckLookAhead() const {
    auto run = selectedRun();
    if (!run) return false;
    for (const char* mark : {"script.qlm", "portfolio.json", "live.json"})
        if (folderHoldsMark(run->url, mark)) return false;
    return openData_.has_value() && !activeRun_ && !lookAhead_;
}

void ProjectModel::showLookAhead() {
    if (!canCheckLookAhead()) return;
    auto run = selectedRun();
    auto model = std::make_shared<LookAheadModel>(run->script, lookAheadCommand_);
    model->setRunFolder(run->url);
    setLookAhead(std::move(model));
}

}  // namespace qm::kit
