/*
 * Cancels running jobs if asked, waits until they have stopped, then retires pending tries and
 * calls the callback. The start call, a 20 ms timer and each finished future all drive poll, which
 * returns early while something is outstanding and ends the steps once a poll finds the deadline
 * passed.
 */
#include "kit/App/QuitSteps.h"

#include <QFutureWatcher>

#include "kit/App/AppModel.h"
#include "kit/App/ProjectKey.h"

namespace qm::kit {

QuitSteps* QuitSteps::start(AppModel& app, bool stopJobs, std::function<void()> done,
                            std::chrono::milliseconds within) {
    auto* steps = new QuitSteps(app, std::move(done), within);
    if (stopJobs) {
        for (auto* project : app.openProjects()) {
            if (!project->activeRun()) continue;
            steps->stopping_.insert(projectKey(project->folder()));
            project->cancelActiveRun();
        }
    }
    // This poll can already end the steps, so done may run before start returns; deletion is
    // deferred, so the pointer is still valid then.
    steps->poll();
    return steps;
}

QuitSteps::QuitSteps(AppModel& app, std::function<void()> done, std::chrono::milliseconds within)
    : QObject(&app), app_(app), done_(std::move(done)), deadline_(std::chrono::steady_clock::now() + within) {
    poll_.setInterval(20);
    connect(&poll_, &QTimer::timeout, this, &QuitSteps::poll);
    poll_.start();
}

void QuitSteps::poll() {
    if (ended_) return;
    if (std::chrono::steady_clock::now() >= deadline_) return end();
    bool jobsRunning = false;
    for (auto* project : app_.openProjects())
        if (stopping_.contains(projectKey(project->folder())) && project->activeRun()) jobsRunning = true;
    if (jobsRunning) return;
    // Timer polls come back here while futures are pending; the flag keeps retirement from
    // starting twice.
    if (!retireStarted_) {
        retireStarted_ = true;
        for (auto* project : app_.openProjects()) {
            if (!project->hasPendingTries()) continue;
            ++retiring_;
            auto* watcher = new QFutureWatcher<void>(this);
            connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
                watcher->deleteLater();
                --retiring_;
                poll();
            });
            watcher->setFuture(project->retirePendingTries());
        }
    }
    if (retiring_ == 0) end();
}

void QuitSteps::end() {
    if (ended_) return;
    ended_ = true;
    poll_.stop();
    auto done = std::move(done_);
    deleteLater();
    if (done) done();
}

}  // namespace qm::kit
