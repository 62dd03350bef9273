/*
 * Keeps the running jobs and turns their progress events into one displayed fraction per job and
 * one for all. `report` adds or updates a job, `finish` removes it, and both go on to `refresh`,
 * which emits only when a rounded value has changed. No timer runs here, so a job that passes the
 * 1.5 seconds shows only at a later call.
 */
#include "kit/Support/DockProgress.h"

#include <algorithm>
#include <cmath>

namespace qm::kit {

DockProgress::DockProgress(QObject* parent) : QObject(parent) {}

DockProgress& DockProgress::shared() {
    // Never deleted, so no destructor runs for it while statics are torn down at exit.
    static DockProgress* instance = new DockProgress;
    return *instance;
}

bool DockProgress::isMeasured(core::RunPhase phase) {
    return phase == core::RunPhase::simulate || phase == core::RunPhase::trials || phase == core::RunPhase::runs;
}

double DockProgress::rounded(double m) {
    // Written as a negated comparison so that NaN also gives 0.
    if (!(m > 0)) return 0;
    return std::round(std::min(m, 1.0) * 100) / 100;
}

std::optional<double> DockProgress::valueOf(const Job& job, Clock::time_point now) const {
    if (!job.fraction || now - job.started < showAfter) return std::nullopt;
    return *job.fraction;
}

DockProgress::Job* DockProgress::find(const std::filesystem::path& folder) {
    // Compares the exact text: "a/b" and "a//b" are two jobs, so `report` and `finish` need the
    // same spelling. The pointer returned is invalid once `jobs_` grows or shrinks.
    const auto& text = folder.native();
    for (auto& job : jobs_)
        if (job.folder.native() == text) return &job;
    return nullptr;
}

std::optional<double> DockProgress::shown(const std::filesystem::path& folder) const {
    const Job* job = const_cast<DockProgress*>(this)->find(folder);
    return job ? job->shown : std::nullopt;
}

void DockProgress::report(const std::filesystem::path& folder, Clock::time_point started,
                          const core::RunProgress& progress) {
    Job* job = find(folder);
    const bool added = !job;
    if (added) job = &jobs_.emplace_back(Job{folder, started, std::nullopt, std::nullopt});
    job->started = started;
    // 3 of 8 gives 0.375, displayed as 0.38. Before the first measured phase there is no fraction,
    // and the job is left out rather than counted as 0.
    if (isMeasured(progress.phase))
        job->fraction = progress.total < 1 ? 0.0 : double(progress.done) / double(progress.total);
    if (added) {
        emit runningJobsChanged(runningJobs());
        job = find(folder);  // a receiver may have reported or finished jobs meanwhile
        if (!job) return;
    }
    refresh(job);
}

void DockProgress::finish(const std::filesystem::path& folder) {
    Job* job = find(folder);
    if (!job) return;
    // Read before the erase, after which `job` no longer points at this job.
    const bool hadShown = job->shown.has_value();
    jobs_.erase(jobs_.begin() + (job - jobs_.data()));
    if (hadShown) emit jobShownChanged(folder, std::nullopt);
    emit runningJobsChanged(runningJobs());
    refresh(nullptr);
}

void DockProgress::refresh(Job* changed) {
    const auto now = clock_();
    if (changed) {
        auto value = valueOf(*changed, now);
        std::optional<double> shown = value ? std::optional(rounded(*value)) : std::nullopt;
        if (shown != changed->shown) {
            changed->shown = shown;
            // A receiver may report or finish jobs in turn: `changed` is not used after this.
            emit jobShownChanged(std::filesystem::path(changed->folder), shown);
        }
    }
    // Compares unrounded fractions: jobs at 0.9 and 0.254 give 0.25.
    std::optional<double> least;
    for (const auto& job : jobs_) {
        if (auto value = valueOf(job, now); value && (!least || *value < *least)) least = value;
    }
    std::optional<double> shown = least ? std::optional(rounded(*least)) : std::nullopt;
    if (shown == shown_) return;
    // Stored before emitting, so a receiver that calls back in sees the new value.
    shown_ = shown;
    emit shownChanged(shown_);
}

}  // namespace qm::kit
