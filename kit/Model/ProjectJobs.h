#pragma once
// The job a project window runs and how it is followed to its end: the active job, its progress
// and time left, the failure of the last job that failed, the record of the last one that
// finished, and what the application is told along the way (dock progress, keeping the system
// awake, attention, desktop notices and the accessibility announcement of a finished job).
//
// Lives on the GUI thread. Every observed member notifies through changed(<member name>) when an
// assignment changes it; "runFailure" is announced when the failure shown changes.
#include <QFuture>
#include <QObject>
#include <QPromise>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "core/protocol/RunProgress.h"
#include "kit/Engine/EngineError.h"
#include "kit/Engine/JobHandle.h"
#include "kit/Model/Observed.h"
#include "kit/Model/ScriptFile.h"
#include "kit/Run/ActiveRun.h"
#include "kit/Run/RunPanelMemory.h"
#include "kit/Run/RunTracker.h"
#include "kit/Run/TimeLeft.h"
#include "kit/Support/JobNotice.h"

namespace qm::kit {

class ProjectJobs : public ObservedModel {
    Q_OBJECT
public:
    using Time = std::chrono::system_clock::time_point;

    // `folder` is the project's; a failed job's script is noted on `runPanel`, which outlives this.
    ProjectJobs(std::filesystem::path folder, RunPanelMemory& runPanel, QObject* parent = nullptr);

    // ---- Callbacks the application sets ----
    std::function<void(const std::filesystem::path& folder, Time started, const core::RunProgress&)> dockProgress;
    std::function<void(const std::filesystem::path& folder)> dockJobEnded;
    // Posts a desktop notice (asking for permission first when never asked).
    std::function<void(const JobNotice&)> postNotice;
    // The accessibility announcement of a finished job.
    std::function<void(const std::string&)> announcement;
    std::function<void()> requestAttention;
    std::function<void(const std::string& reason)> beginKeepAwake;
    std::function<void()> endKeepAwake;
    std::function<bool()> isApplicationActive;
    // A job that ran at least this long, finishing while the user is elsewhere, asks for attention
    // and posts a notice.
    double noticeAfterSeconds = 10;

    // Follows a window job to its end (active job, progress, time left, failure, finished record);
    // answers the job's result, or none when it did not finish. A failed job's script is noted on
    // the run panel with the job's kind.
    template <class T>
    QFuture<std::optional<T>> follow(JobHandle<T> handle, const std::filesystem::path& into,
                                     std::optional<ScriptFile> failedScript);
    // Announces a finished job's sentence; after a long job while the application is elsewhere,
    // the sentence is posted as a notice leading to the job's folder too.
    void announce(const std::string& text);

    // The error of the last job that failed, shown until cleared.
    const std::optional<EngineError>& runFailure() const { return runFailure_; }
    // Announces "runFailure" only when the kind or the sentence changes.
    void setRunFailure(std::optional<EngineError> error);

    // ---- Observed state ----
    QM_OBSERVED(std::optional<ActiveRun>, activeRun, setActiveRun);
    QM_OBSERVED(std::optional<core::RunProgress>, activeProgress, setActiveProgress);
    QM_OBSERVED(TimeLeft, activeTimeLeft, setActiveTimeLeft);
    QM_OBSERVED(std::optional<FinishedJob>, lastFinished, setLastFinished);

private:
    // An event of the active job writing into `folder`; events of any other job are dropped.
    void progressOf(const std::filesystem::path& folder, const core::RunProgress& progress);
    bool applicationActive() const { return isApplicationActive ? isApplicationActive() : true; }

    const std::filesystem::path folder_;
    RunPanelMemory& runPanel_;
    std::optional<EngineError> runFailure_;
};

// ---- Templates ----

template <class T>
QFuture<std::optional<T>> ProjectJobs::follow(JobHandle<T> handle, const std::filesystem::path& into,
                                              std::optional<ScriptFile> failedScript) {
    auto promise = std::make_shared<QPromise<std::optional<T>>>();
    promise->start();
    QFuture<std::optional<T>> answer = promise->future();
    const std::string name = activeRun_ ? activeRun_->name() : folder_.filename().string();
    if (beginKeepAwake) beginKeepAwake(name + " is running");
    // A check writes into the user's saved run: that folder is never removed when the check fails.
    const bool madeFolder = !(activeRun_ && writesIntoRun(activeRun_->kind));
    auto outcome = RunTracker::follow<T>(
        handle, into, this, [this, into](const core::RunProgress& p) { progressOf(into, p); }, madeFolder);
    whenDone(outcome, [this, promise, into, failedScript, name](QFuture<JobOutcome<T>> done) {
        JobOutcome<T> o = done.result();
        if (endKeepAwake) endKeepAwake();
        if (dockJobEnded) dockJobEnded(into);
        std::optional<ActiveRun> copy = activeRun_;
        setActiveRun(std::nullopt);
        setActiveProgress(std::nullopt);
        setActiveTimeLeft(TimeLeft{});
        const bool active = applicationActive();
        const auto now = std::chrono::system_clock::now();
        if (copy && !o.isCancelled()) {
            const double seconds = std::chrono::duration<double>(now - copy->started).count();
            if (seconds >= noticeAfterSeconds && !active && requestAttention) requestAttention();
        }
        std::optional<T> result;
        if (o.isFailed()) {
            std::error_code ec;
            const bool folderGone = copy && writesIntoRun(copy->kind) && !std::filesystem::exists(into, ec);
            if (!folderGone) {
                setRunFailure(*o.error);
                runPanel_.setFailedScript(failedScript, copy ? std::optional<JobKind>(copy->kind) : std::nullopt);
                if (copy && !active && postNotice) {
                    postNotice(JobNotice{folder_.filename().string(), name + " failed: " + o.error->what(), folder_,
                                         std::nullopt, std::nullopt});
                }
            }
        } else if (o.isFinished()) {
            if (copy) {
                setLastFinished(FinishedJob{name, std::chrono::duration<double>(now - copy->started).count(),
                                            copy->kind, copy->folder});
            }
            result = std::move(o.value);
        }
        promise->addResult(std::move(result));
        promise->finish();
    });
    return answer;
}

}  // namespace qm::kit
