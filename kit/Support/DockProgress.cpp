#include "kit/Support/DockProgress.h"

#include <algorithm>
#include <cmath>

namespace qm::kit {

DockProgress::DockProgress(QObject* parent) : QObject(parent) {}

DockProgress& DockProgress::shared() {
    static DockProgress* instance = new DockProgress;
    return *instance;
}

bool DockProgress::isMeasured(core::RunPhase phase) {
    return phase == core::RunPhase::simulate || phase == core::RunPhase::trials || phase == core::RunPhase::runs;
}

double DockProgress::rounded(double m) {
    if (!(m > 0)) return 0;
    return std::round(std::min(m, 1.0) * 100) / 100;
}

std::optional<double> DockProgress::valueOf(const Job& job, Clock::time_point now) const {
    if (!job.fraction || now - job.started < showAfter) return std::nullopt;
    return *job.fraction;
}

std::optional<double> DockProgress::shown(const std::filesystem::path& folder) const {
    auto found = jobs_.find(folder);
    return found == jobs_.end() ? std::nullopt : found->second.shown;
}

void DockProgress::report(const std::filesystem::path& folder, Clock::time_point started,
                          const core::RunProgress& progress) {
    auto found = jobs_.find(folder);
    const bool added = found == jobs_.end();
    std::optional<double> fraction = added ? std::nullopt : found->second.fraction;
    if (isMeasured(progress.phase)) fraction = progress.total < 1 ? 0.0 : double(progress.done) / double(progress.total);
    Job& job = jobs_[folder];
    job.started = started;
    job.fraction = fraction;
    if (added) emit runningJobsChanged(runningJobs());
    refresh(&folder);
}

void DockProgress::finish(const std::filesystem::path& folder) {
    auto found = jobs_.find(folder);
    if (found == jobs_.end()) return;
    const bool hadShown = found->second.shown.has_value();
    jobs_.erase(found);
    if (hadShown) emit jobShownChanged(folder, std::nullopt);
    emit runningJobsChanged(runningJobs());
    refresh(nullptr);
}

void DockProgress::refresh(const std::filesystem::path* changed) {
    const auto now = clock_();
    if (changed) {
        Job& job = jobs_[*changed];
        auto value = valueOf(job, now);
        std::optional<double> shown = value ? std::optional(rounded(*value)) : std::nullopt;
        if (shown != job.shown) {
            job.shown = shown;
            emit jobShownChanged(*changed, shown);
        }
    }
    std::optional<double> least;
    for (const auto& [folder, job] : jobs_) {
        if (auto value = valueOf(job, now); value && (!least || *value < *least)) least = value;
    }
    std::optional<double> shown = least ? std::optional(rounded(*least)) : std::nullopt;
    if (shown == shown_) return;
    shown_ = shown;
    emit shownChanged(shown_);
}

}  // namespace qm::kit
