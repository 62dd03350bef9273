/*
 * Derives the lockbox's state from the project file and the log, and carries out a seal or a
 * reveal as a log line, then a project file save, then a reopening of the data. Preconditions are
 * checked at the call and answered with an already finished future; later steps run as
 * continuations on the context's thread, with a shared promise carrying the outcome. The
 * continuations of seal() and reveal() hold the project by plain pointer, so it must outlive them.
 */
#include "kit/Model/LockboxActions.h"

#include <QFutureWatcher>
#include <QPromise>
#include <chrono>
#include <memory>

#include "kit/Engine/EngineClient.h"
#include "kit/Model/ProjectError.h"

namespace qm::kit {

namespace {

// Calls `done` with the finished future on the context's thread.
template <class T, class Done>
void afterLockboxStep(QObject* context, QFuture<T> future, Done done) {
    // The watcher is the context's child, and the context is also the receiver: if it is destroyed
    // first, `done` is never called.
    auto* watcher = new QFutureWatcher<T>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, context, [watcher, future, done]() mutable {
        watcher->deleteLater();
        done(future);
    });
    // Set only after connecting, so that a future which has already finished still reports it.
    watcher->setFuture(future);
}

// The step's failure, or nothing when it succeeded.
template <class T>
std::exception_ptr lockboxStepFailure(QFuture<T>& future) {
    try {
        // The future has finished by now, so this doesn't block; it is called because it rethrows
        // the step's exception.
        future.waitForFinished();
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

QFuture<void> failedLockboxAction(std::exception_ptr error) {
    QPromise<void> promise;
    promise.start();
    promise.setException(error);
    promise.finish();
    return promise.future();
}

QFuture<void> doneLockboxAction() {
    QPromise<void> promise;
    promise.start();
    promise.finish();
    return promise.future();
}

// Writes the log line and the project file; the head the file now records.
void recordLockbox(LockboxProject& project, LockboxLog::Entry::Event event, const core::LockboxSetting& setting,
                   const std::string& fingerprint) {
    // The log comes first because the file records the hash of the new line. If the save then
    // throws, the log is one line ahead of the file, and the status shows a problem once the log
    // is read again.
    const std::string head =
        LockboxLog::append(event, setting, fingerprint, project.folder(), std::chrono::system_clock::now());
    ProjectFile file = project.file();
    file.lockbox = core::ProjectLockbox{setting, head};
    if (!(file == project.file())) project.saveFile(file);
}

}  // namespace

std::optional<LockboxStatus> LockboxActions::status(const LockboxProject& project) {
    return LockboxStatus::of(project.file().lockbox, project.lockboxLog());
}

// Both limits must hold; an earlier start doesn't buy a shorter embargo. Against a sealed
// 2024-01-01 with 5 days, 2023-12-01 with 5 passes and 2023-12-01 with 4 doesn't.
bool LockboxActions::holdsBackAtLeast(const core::LockboxSetting& setting, const core::LockboxSetting& sealed) {
    return setting.start <= sealed.start && setting.embargoDays >= sealed.embargoDays;
}

QFuture<std::optional<EmbargoNeed>> LockboxActions::embargoNeed(LockboxProject& project, QObject* context) {
    auto promise = std::make_shared<QPromise<std::optional<EmbargoNeed>>>();
    promise->start();
    auto checks = project.scriptChecks();
    // Copied before the checks start, so the need is worked out for the data open at the call.
    std::optional<int64_t> sessionBars = project.openData() ? project.openData()->sessionBars : std::nullopt;
    afterLockboxStep(context, checks, [promise, sessionBars](auto& future) {
        std::vector<std::pair<std::string, core::ScriptCheck>> found;
        try {
            future.waitForFinished();
            // A cancelled future finishes without a result, and result() mustn't be called on it.
            // A failed or cancelled check leaves `found` empty; the returned future still finishes
            // normally.
            if (future.resultCount() > 0) found = future.result();
        } catch (...) {
        }
        promise->addResult(EmbargoNeed::of(found, sessionBars));
        promise->finish();
    });
    return promise->future();
}

QFuture<void> LockboxActions::seal(LockboxProject& project, const core::LockboxSetting& setting, QObject* context) {
    if (!project.openData() || !project.file().data) return failedLockboxAction(std::make_exception_ptr(ProjectError(dataNotOpen)));
    const std::string fingerprint = project.openData()->fingerprint;
    // An existing lockbox limits what may follow: one that is revealed or has a problem counts as
    // used, the same setting succeeds without a new log line, and a different one must hold back
    // at least as much.
    if (auto current = status(project)) {
        if (current->state == core::LockboxState::revealed || current->problem)
            return failedLockboxAction(std::make_exception_ptr(ProjectError(usedOnce)));
        if (current->setting == setting) return doneLockboxAction();
        if (!holdsBackAtLeast(setting, current->setting))
            return failedLockboxAction(std::make_exception_ptr(ProjectError(onlyMore)));
    }
    const std::string store = project.library().store(*project.file().data).string();
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    // The engine tries the new setting before anything is written, so a refusal leaves the log and
    // the project file as they were.
    auto accepted = project.engine().tryOpen(QString::fromStdString(store), setting.sealedRequest());
    LockboxProject* p = &project;
    afterLockboxStep(context, accepted, [p, setting, fingerprint, promise, context](auto& future) {
        if (auto refused = lockboxStepFailure(future)) {
            promise->setException(refused);
            promise->finish();
            return;
        }
        std::exception_ptr failed;
        try {
            recordLockbox(*p, LockboxLog::Entry::Event::seal, setting, fingerprint);
            // status() compares the file with the log held by the project, so the log must be read
            // again after each append; the old one would no longer match the recorded head.
            p->setLockboxLog(LockboxLog::read(p->folder()));
            p->reportFirstSession();
        } catch (...) {
            // Kept rather than reported at once, so that the caller's future finishes only after
            // the reopening.
            failed = std::current_exception();
        }
        // Reopened in either case: after a failed write, behind the lockbox the file still records.
        afterLockboxStep(context, p->openProjectData(), [promise, failed](auto&) {
            if (failed) promise->setException(failed);
            promise->finish();
        });
    });
    return promise->future();
}

QFuture<void> LockboxActions::reveal(LockboxProject& project, QObject* context) {
    auto current = status(project);
    // With no lockbox, or one already revealed or in doubt, there is nothing to do. This also
    // keeps a second reveal line out of the log.
    if (!current || current->state == core::LockboxState::revealed || current->problem) return doneLockboxAction();
    std::string fingerprint;
    // Data that the lockbox kept from opening can still be revealed, with the fingerprint taken
    // from its data entry. Without either source the reveal fails before anything is written.
    if (project.openData())
        fingerprint = project.openData()->fingerprint;
    else if (auto entry = project.dataEntry(); project.lockboxRefused() && entry)
        fingerprint = entry->fingerprint;
    else
        return failedLockboxAction(std::make_exception_ptr(ProjectError(dataNotOpen)));
    try {
        // The setting is logged unchanged, because the last log line has to match the setting in
        // the project file.
        recordLockbox(project, LockboxLog::Entry::Event::reveal, current->setting, fingerprint);
    } catch (...) {
        return failedLockboxAction(std::current_exception());
    }
    project.setLockboxLog(LockboxLog::read(project.folder()));
    project.reportFirstSession();
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    LockboxProject* p = &project;
    afterLockboxStep(context, project.openProjectData(), [p, promise](auto&) {
        p->announce("Lockbox revealed");
        promise->finish();
    });
    return promise->future();
}

bool LockboxActions::canTest(const LockboxProject& project) {
    auto current = status(project);
    return current && current->state == core::LockboxState::revealed && project.canRun();
}

void LockboxActions::test(LockboxProject& project, const std::optional<std::string>& script) {
    auto current = status(project);
    if (!current || current->state != core::LockboxState::revealed) return;
    // A script passed in wins over the run target. With neither, without open data or during
    // another run, the call does nothing.
    auto chosen = script ? script : project.runTarget();
    if (!chosen || !project.openData() || project.hasActiveRun()) return;
    core::RunSettings settings = project.file().run;
    settings.start = current->setting.start;
    // An end day set for the project's own runs could otherwise cut off the revealed days.
    // `settings` is a copy, so the file keeps its own.
    settings.end.reset();
    project.runCurrent(*chosen, settings);
}

}  // namespace qm::kit
