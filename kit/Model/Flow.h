#pragma once
// A flow of steps that each wait for a future (usually an engine request), written as a chain of
// callbacks: every step's callback runs on the thread that started the flow, once the step's
// future has finished. The flow's own future holds the result, the first failure, or ends
// cancelled; cancelling it cancels the step being waited for, whose callback then sees the
// cancellation as a failure (so the flow cleans up as after any failure).
#include <QFuture>
#include <QFutureWatcher>
#include <QPromise>
#include <exception>
#include <functional>
#include <memory>

namespace qm::kit {

// The failure a flow's step sees when its request ended cancelled, or the flow itself was cancelled.
struct FlowCancelled : std::exception {
    const char* what() const noexcept override { return "The operation was cancelled."; }
};

template <class R>
class Flow : public std::enable_shared_from_this<Flow<R>> {
public:
    static std::shared_ptr<Flow> start() {
        auto flow = std::shared_ptr<Flow>(new Flow);
        flow->promise_.start();
        auto* watcher = new QFutureWatcher<R>();
        std::weak_ptr<Flow> weak = flow;
        QObject::connect(watcher, &QFutureWatcherBase::canceled, watcher, [weak] {
            if (auto f = weak.lock(); f && f->cancelPending_) f->cancelPending_();
        });
        QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [watcher] { watcher->deleteLater(); });
        watcher->setFuture(flow->promise_.future());
        return flow;
    }

    QFuture<R> future() { return promise_.future(); }

    void succeed(R result) {
        promise_.addResult(std::move(result));
        promise_.finish();
    }
    void fail(std::exception_ptr error) {
        bool cancelled = false;
        try {
            std::rethrow_exception(error);
        } catch (const FlowCancelled&) {
            cancelled = true;
        } catch (...) {
        }
        if (cancelled)
            promise_.future().cancel();
        else
            promise_.setException(error);
        promise_.finish();
    }

    // Waits for `future`; then `next(result)` runs, or `failed(error)` when the future failed,
    // ended cancelled or the flow was cancelled meanwhile. An exception thrown by `next` goes
    // to `failed` as well.
    template <class T, class Next, class Failed>
    void await(QFuture<T> future, Next next, Failed failed) {
        cancelPending_ = [future]() mutable { future.cancel(); };
        auto self = this->shared_from_this();
        auto* watcher = new QFutureWatcher<T>();
        QObject::connect(watcher, &QFutureWatcherBase::finished, watcher,
                         [self, watcher, next = std::move(next), failed = std::move(failed)]() mutable {
                             watcher->deleteLater();
                             self->cancelPending_ = nullptr;
                             QFuture<T> done = watcher->future();
                             std::exception_ptr error;
                             std::optional<T> value;
                             try {
                                 done.waitForFinished();  // rethrows the step's failure
                                 if (done.resultCount() == 0 || self->promise_.isCanceled()) throw FlowCancelled();
                                 value = done.result();
                             } catch (...) {
                                 error = std::current_exception();
                             }
                             if (error) {
                                 failed(error);
                                 return;
                             }
                             try {
                                 next(std::move(*value));
                             } catch (...) {
                                 failed(std::current_exception());
                             }
                         });
        watcher->setFuture(future);
    }

    // Runs `step` now unless the flow was cancelled; its exception goes to `failed`.
    template <class Step, class Failed>
    void run(Step step, Failed failed) {
        try {
            if (promise_.isCanceled()) throw FlowCancelled();
            step();
        } catch (...) {
            failed(std::current_exception());
        }
    }

private:
    Flow() = default;
    QPromise<R> promise_;
    std::function<void()> cancelPending_;
};

}  // namespace qm::kit
