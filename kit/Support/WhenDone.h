#pragma once
// Runs a step on the GUI thread once a future has finished, however it ended.
#include <QException>
#include <QFuture>
#include <QFutureWatcher>
#include <QObject>
#include <QPromise>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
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

// Calls `start(i)` for i from 0 to count - 1, one after another: each once the future the one
// before answered has finished, however it ended; then `last()`. The steps after the first run in
// `context`'s thread and never once `context` is gone; each waiting step holds the chain.
template <class Start, class Last>
void oneAfterAnother(QObject* context, size_t count, Start start, Last last) {
    auto step = std::make_shared<std::function<void(size_t)>>();
    std::weak_ptr<std::function<void(size_t)>> weak = step;
    *step = [context, count, start = std::move(start), last = std::move(last), weak](size_t i) {
        if (i >= count) {
            last();
            return;
        }
        auto self = weak.lock();
        whenDone(context, start(i), [self, i](auto) { (*self)(i + 1); });
    };
    (*step)(0);
}

// Waits for the future and answers the sentence of the error it ended with; none when it ended
// without one.
template <class T>
std::optional<std::string> futureFailure(QFuture<T>& f) {
    try {
        f.waitForFinished();
    } catch (const QUnhandledException& e) {
        try {
            if (e.exception()) std::rethrow_exception(e.exception());
        } catch (const std::exception& inner) {
            return std::string(inner.what());
        }
        return std::string("The engine failed.");
    } catch (const std::exception& e) {
        return std::string(e.what());
    }
    return std::nullopt;
}

}  // namespace qm::kit
