#pragma once
// Follows a queued engine job to its end and turns the way it ended into a plain outcome:
// finished with its result, failed with an EngineError, or cancelled. A job that did not finish
// leaves no folder behind unless the folder holds "manifest.json".
#include <QFuture>
#include <QFutureWatcher>
#include <QObject>
#include <QPointer>
#include <QPromise>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

#include "core/protocol/EngineFailure.h"
#include "core/protocol/RunProgress.h"
#include "kit/Engine/EngineError.h"
#include "kit/Engine/JobHandle.h"

namespace qm::kit {

template <class T>
struct JobOutcome {
    enum class Case { finished, failed, cancelled };

    Case kind = Case::cancelled;
    std::optional<T> value;             // when finished
    std::optional<EngineError> error;   // when failed

    static JobOutcome finished(T v) { return {Case::finished, std::move(v), std::nullopt}; }
    static JobOutcome failed(EngineError e) { return {Case::failed, std::nullopt, std::move(e)}; }
    static JobOutcome cancelled() { return {Case::cancelled, std::nullopt, std::nullopt}; }

    bool isFinished() const { return kind == Case::finished; }
    bool isFailed() const { return kind == Case::failed; }
    bool isCancelled() const { return kind == Case::cancelled; }
};

namespace RunTracker {

// Removes the folder with everything in it, unless nothing is there or it holds "manifest.json".
// Never fails; a folder that cannot be removed stays.
void removeUnfinished(const std::filesystem::path& folder);
// The job that made the folder has ended: its owner's mark goes. Never fails.
void releaseFolder(const std::filesystem::path& folder);

// The outcome of a finished job future: its value; CANCELLED or a cancelled future → cancelled;
// an EngineError → failed; any other error → failed with code "INTERNAL" and its description.
template <class T>
JobOutcome<T> outcomeOf(QFuture<T> task) {
    try {
        task.waitForFinished();
    } catch (const EngineError& e) {
        if (e.kind() == EngineError::Kind::failure && e.code() && e.code()->rawValue == "CANCELLED")
            return JobOutcome<T>::cancelled();
        return JobOutcome<T>::failed(e);
    } catch (const std::exception& e) {
        return JobOutcome<T>::failed(EngineError::failure(core::EngineFailure{core::EngineErrorCode("INTERNAL"), e.what(), {}}));
    } catch (...) {
        return JobOutcome<T>::failed(
            EngineError::failure(core::EngineFailure{core::EngineErrorCode("INTERNAL"), "An unknown error occurred.", {}}));
    }
    if (task.resultCount() > 0) return JobOutcome<T>::finished(task.result());
    return JobOutcome<T>::cancelled();
}

// Calls `progress` on `context`'s thread for every event of the job, in order, then answers the
// outcome. When the job made `folder` itself (`madeFolder`), a job that did not finish has had
// removeUnfinished applied to it exactly once; a folder the job only writes into (a saved run a
// check adds its result to) is never removed.
template <class T>
QFuture<JobOutcome<T>> follow(JobHandle<T> handle, std::filesystem::path folder, QObject* context,
                              std::function<void(const core::RunProgress&)> progress, bool madeFolder = true) {
    auto promise = std::make_shared<QPromise<JobOutcome<T>>>();
    promise->start();
    QFuture<JobOutcome<T>> answer = promise->future();
    auto delivered = std::make_shared<size_t>(0);
    QPointer<JobProgress> events = handle.progress.get();
    auto deliver = [events, delivered, progress] {
        if (!events) return;
        const auto& all = events->received();
        while (*delivered < all.size()) {
            core::RunProgress p = all[(*delivered)++];
            if (progress) progress(p);
        }
    };
    QMetaObject::Connection* link = nullptr;
    if (handle.progress) {
        link = new QMetaObject::Connection(
            QObject::connect(handle.progress.get(), &JobProgress::progressed, context,
                             [deliver](const core::RunProgress&) { deliver(); }));
    }
    auto* watcher = new QFutureWatcher<T>(context);
    QObject::connect(watcher, &QFutureWatcher<T>::finished, context,
                     [watcher, promise, handle, folder, deliver, link, madeFolder]() mutable {
                         deliver();
                         if (link) {
                             QObject::disconnect(*link);
                             delete link;
                         }
                         JobOutcome<T> outcome = outcomeOf(handle.task);
                         if (!outcome.isFinished() && madeFolder) removeUnfinished(folder);
                         if (madeFolder) releaseFolder(folder);
                         promise->addResult(std::move(outcome));
                         promise->finish();
                         watcher->deleteLater();
                     });
    watcher->setFuture(handle.task);
    deliver();
    return answer;
}

}  // namespace RunTracker

}  // namespace qm::kit
