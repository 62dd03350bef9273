/*
 * Turns a project window's job and check objects into the plain values and callbacks that the
 * Robustness tab works with. fill sets up refusal, start, cancel, Run Again and job watching for
 * one run, and calls readJob for the first reading of progress. The tab later calls the stored
 * readJob itself whenever the watched job reports a change.
 */
#include "app/Results/RobustnessHost.h"

#include "kit/Model/ProjectChecks.h"
#include "kit/Model/ProjectFolders.h"
#include "kit/Model/ProjectJobs.h"

namespace qm::app::RobustnessHost {

kit::RunCheck checkOf(RunCheckKind kind) {
    switch (kind) {
        case RunCheckKind::random: return kit::RunCheck::randomEntries;
        case RunCheckKind::stress: return kit::RunCheck::stressTests;
        case RunCheckKind::capacity: break;
    }
    return kit::RunCheck::capacityTest;
}

kit::RunCheck checkOf(SummaryHost::Check check) {
    switch (check) {
        case SummaryHost::Check::randomEntries: return kit::RunCheck::randomEntries;
        case SummaryHost::Check::stressTests: return kit::RunCheck::stressTests;
        case SummaryHost::Check::capacityTest: break;
    }
    return kit::RunCheck::capacityTest;
}

// Clears the three fields first, so a job that ended, runs on another folder or is no check leaves
// none of the last reading behind. Done and total are filled only in the runs phase; in other
// phases the check shows as running without a count.
void readJob(const kit::ProjectJobs& jobs, const std::filesystem::path& folder, RobustnessInputs& in) {
    in.running.reset();
    in.done.reset();
    in.total.reset();
    const auto& active = jobs.activeRun();
    if (!active || active->folder != folder) return;
    switch (active->kind) {
        case kit::JobKind::random: in.running = RunCheckKind::random; break;
        case kit::JobKind::stress: in.running = RunCheckKind::stress; break;
        case kit::JobKind::capacity: in.running = RunCheckKind::capacity; break;
        default: return;
    }
    if (const auto& p = jobs.activeProgress(); p && p->phase == core::RunPhase::runs) {
        in.done = p->done;
        in.total = p->total;
    }
}

// Without a run, `in` stays as it was. The callbacks keep pointers to the folders, checks and
// jobs, which must outlive them, but copies of the name and folder. They look the run up by name
// when called, so a run no longer listed is noticed.
void fill(const Parts& parts, RobustnessInputs& in) {
    if (!in.run) return;
    const std::filesystem::path folder = in.run->url;
    const std::string name = in.run->name();
    const kit::ProjectFolders* folders = &parts.folders;
    kit::ProjectChecks* checks = &parts.checks;
    kit::ProjectJobs* jobs = &parts.jobs;
    // A run the project does not list can't be checked; its buttons are disabled without a sentence.
    in.blocker = [folders, checks, name](RunCheckKind kind) -> std::optional<std::string> {
        auto entry = folders->runEntry(name);
        if (!entry) return std::string();
        return checks->checkBlocker(checkOf(kind), *entry);
    };
    in.start = [folders, checks, name](RunCheckKind kind) {
        if (auto entry = folders->runEntry(name)) checks->startCheck(checkOf(kind), *entry);
    };
    in.cancel = [jobs] {
        if (jobs->activeRun() && jobs->activeRun()->cancel) jobs->activeRun()->cancel();
    };
    in.canRunAgain = parts.canRunAgain;
    in.runAgain = parts.runAgain;
    readJob(*jobs, folder, in);
    in.readJob = [jobs, folder](RobustnessInputs& again) { readJob(*jobs, folder, again); };
    in.watchJob = [jobs](QObject* tab, std::function<void(bool)> changed) {
        QObject::connect(jobs, &kit::ProjectJobs::changed, tab, [changed](const QString& member) {
            if (member == QStringLiteral("activeRun")) changed(true);
            else if (member == QStringLiteral("activeProgress")) changed(false);
        });
    };
}

}  // namespace qm::app::RobustnessHost
