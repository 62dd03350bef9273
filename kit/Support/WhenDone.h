#pragma once
// Runs a step on the GUI thread once a future has finished, however it ended.
#include <QFuture>
#include <QFutureWatcher>
#include <QObject>
#include <QPromise>
#include <utility>

namespace qm::kit {

// A future that has already finished.
inline QFuture<void> finishedVoidFuture() {
    QPromise<void> p;
    p.start();
    p.finish();
    return p.future();
}

// `then` gets the finished future; it runs in `context`'s thread and never once `context` is gone.
template <class T, class F>
void whenDone(QObject* context, QFuture<T> future, F then) {
    auto* watcher = new QFutureWatcher<T>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, context, [watcher, then = std::move(then)]() mutable {
        then(watcher->future());
        watcher->deleteLater();
    });
    watcher->setFuture(future);
}

}  // namespace qm::kit
