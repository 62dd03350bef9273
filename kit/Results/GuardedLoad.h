#pragma once
// One answer loaded at a time into a view's state: each start carries a generation, and only the
// answer of the latest start is stored. A superseded load (another run, other open data, another
// pick) that finishes late is dropped, so it can never overwrite the current answer.
#include <QFuture>
#include <QFutureWatcher>
#include <QObject>
#include <QUnhandledException>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace qm::kit {

// The generation counter itself, for loads that store by hand.
class LoadGeneration {
public:
    // A new generation; every earlier one stops being current.
    uint64_t begin() { return ++current_; }
    bool isCurrent(uint64_t generation) const { return generation == current_; }
    // Nothing started so far is current any more.
    void invalidate() { ++current_; }
    uint64_t current() const { return current_; }

private:
    uint64_t current_ = 0;
};

template <class T>
class GuardedLoad {
public:
    enum class State { idle, loading, loaded, failed };

    explicit GuardedLoad(QObject* owner) : owner_(owner) {}

    // Starts a load, dropping whatever is shown; `done` runs only when this load's answer is stored.
    void start(QFuture<T> future, std::function<void()> done = {}) {
        const uint64_t g = generation_.begin();
        state_ = State::loading;
        value_.reset();
        error_.reset();
        auto* watcher = new QFutureWatcher<T>(owner_);
        QObject::connect(watcher, &QFutureWatcherBase::finished, owner_, [this, watcher, future, g, done] {
            watcher->deleteLater();
            if (!generation_.isCurrent(g)) return;  // superseded
            try {
                QFuture<T> copy = future;
                copy.waitForFinished();  // rethrows the load's failure
                if (future.isCanceled() || future.resultCount() == 0) {
                    state_ = State::failed;
                } else {
                    value_ = future.result();
                    state_ = State::loaded;
                }
            } catch (const QUnhandledException& wrapped) {
                // A failure of work run on the thread pool: its own sentence, not the wrapper's.
                error_ = "The load failed.";
                try {
                    if (wrapped.exception()) std::rethrow_exception(wrapped.exception());
                } catch (const std::exception& e) {
                    error_ = e.what();
                } catch (...) {
                }
                state_ = State::failed;
            } catch (const std::exception& e) {
                error_ = e.what();
                state_ = State::failed;
            }
            if (done) done();
        });
        watcher->setFuture(future);
    }
    // Forgets the answer and any load under way.
    void reset() {
        generation_.invalidate();
        state_ = State::idle;
        value_.reset();
        error_.reset();
    }

    State state() const { return state_; }
    const std::optional<T>& value() const { return value_; }
    const std::optional<std::string>& error() const { return error_; }
    uint64_t generation() const { return generation_.current(); }

private:
    QObject* owner_;
    LoadGeneration generation_;
    State state_ = State::idle;
    std::optional<T> value_;
    std::optional<std::string> error_;
};

}  // namespace qm::kit
