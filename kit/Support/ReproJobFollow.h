#pragma once
// How a reproduce check's state follows the engine's job.
#include <QCoreApplication>
#include <QFutureWatcher>
#include <QPointer>
#include <system_error>

#include "kit/Run/RunTracker.h"
#include "kit/Support/ReproJob.h"

namespace qm::kit {

template <class Result>
template <class Owner, class Handle>
void ReproJob<Result>::follow(Owner* owner, Handle handle, const std::filesystem::path& out) {
    cancelHandle = [handle]() mutable { handle.cancel(); };
    emit owner->changed();
    // The engine's output folder goes once the engine is done with it, also when the owner went
    // first (its sheet closed while the check ran); its mark goes with it. A folder that outlives
    // the process is swept at the next start (reproSweep).
    auto* cleanup = new QFutureWatcher<Result>(QCoreApplication::instance());
    QObject::connect(cleanup, &QFutureWatcherBase::finished, cleanup, [cleanup, out] {
        reproRemoveOutput(out);
        cleanup->deleteLater();
    });
    cleanup->setFuture(handle.task);
    // The state lives in its owner: while the owner lives, so does this.
    QPointer<Owner> self(owner);
    ReproJob* job = this;
    auto followed = RunTracker::follow<Result>(handle, out, owner, [self, job](const core::RunProgress& p) {
        if (!self || job->progress == std::optional<core::RunProgress>(p)) return;
        job->progress = p;
        emit self->changed();
    });
    auto* watcher = new QFutureWatcher<JobOutcome<Result>>(owner);
    QObject::connect(watcher, &QFutureWatcherBase::finished, owner, [owner, job, watcher, out] {
        JobOutcome<Result> outcome = watcher->future().result();
        watcher->deleteLater();
        reproRemoveOutput(out);
        job->cancelHandle = nullptr;
        job->running = false;
        if (outcome.isFinished()) {
            job->result = std::move(outcome.value);
        } else if (outcome.isFailed()) {
            job->problem = outcome.error->what();
        } else {
            job->cancelled = true;
        }
        emit owner->changed();
        emit owner->ended();
    });
    watcher->setFuture(followed);
}

}  // namespace qm::kit
