/*
 * Answers requests for price histories from a bounded store and lets callers who ask during a
 * fetch share its outcome. A request that misses puts a promise in inFlight_; settle later takes
 * that list out, stores the bars and finishes each promise. Between calls, histories_ and recency_
 * hold the same keys, so code that changes one must change the other. Nothing here locks.
 */
#include "kit/Trades/BarHistoryCache.h"

#include <QFutureWatcher>
#include <QPromise>
#include <algorithm>
#include <exception>
#include <stdexcept>

namespace qm::kit {

BarHistoryCache::BarHistoryCache(int capacity, QObject* parent) : QObject(parent), capacity_(std::max(0, capacity)) {}

BarHistoryCache& BarHistoryCache::shared() {
    static BarHistoryCache* cache = new BarHistoryCache(256);
    return *cache;
}

std::optional<core::Bars> BarHistoryCache::cached(const Key& key) {
    auto it = histories_.find(key);
    if (it == histories_.end()) return std::nullopt;
    touch(key);
    return it->second;
}

int BarHistoryCache::fetches(const Key& key) const {
    auto it = fetches_.find(key);
    return it == fetches_.end() ? 0 : it->second;
}

QFuture<core::Bars> BarHistoryCache::history(const Key& key, const Fetch& fetch) {
    if (auto it = histories_.find(key); it != histories_.end()) {
        touch(key);
        return QtFuture::makeReadyFuture(it->second);
    }
    auto waiter = std::make_shared<QPromise<core::Bars>>();
    waiter->start();
    QFuture<core::Bars> mine = waiter->future();
    if (auto it = inFlight_.find(key); it != inFlight_.end()) {
        it->second.push_back(waiter);
        return mine;
    }
    // Counted before the call, so a fetch that throws counts too.
    ++fetches_[key];
    QFuture<core::Bars> started;
    try {
        started = fetch();
    } catch (...) {
        waiter->setException(std::current_exception());
        waiter->finish();
        return mine;
    }
    // Registered after fetch() has returned: one that throws leaves no entry behind, and the next
    // request starts afresh.
    inFlight_[key] = {waiter};
    if (started.isFinished()) {
        settle(key, started);
        return mine;
    }
    // A watcher rather than a continuation: the fetch's future may carry a continuation of its
    // own, and a cancelled fetch still reports that it ended.
    auto* watcher = new QFutureWatcher<core::Bars>(this);
    connect(watcher, &QFutureWatcher<core::Bars>::finished, this, [this, key, watcher] {
        settle(key, watcher->future());
        watcher->deleteLater();
    });
    watcher->setFuture(started);
    return mine;
}

void BarHistoryCache::settle(const Key& key, QFuture<core::Bars> done) {
    auto it = inFlight_.find(key);
    if (it == inFlight_.end()) return;
    // The list leaves the map before any promise finishes, because finishing one can run a
    // continuation that asks for the same key again.
    const Waiters waiters = std::move(it->second);
    inFlight_.erase(it);
    std::exception_ptr failure;
    std::optional<core::Bars> bars;
    try {
        done.waitForFinished();  // rethrows the fetch's error
        // A fetch cancelled without an error has nothing to rethrow, and result() needs a result
        // to read, so the error is made here.
        if (done.isCanceled() || done.resultCount() == 0)
            throw std::runtime_error("Loading the prices was stopped before it finished.");
        bars = done.result();
    } catch (...) {
        failure = std::current_exception();
    }
    // Stored first, so a continuation that looks the key up already finds it.
    if (bars) insert(key, *bars);
    for (const auto& w : waiters) {
        if (bars) w->addResult(*bars);
        else w->setException(failure);
        w->finish();
    }
}

void BarHistoryCache::insert(const Key& key, const core::Bars& bars) {
    histories_[key] = bars;
    touch(key);
    // With capacity 0 the new entry is dropped at once; the waiters still get the bars from
    // settle's own copy.
    while (recency_.size() > size_t(capacity_)) {
        histories_.erase(recency_.front());
        recency_.pop_front();
    }
}

// Removing the old position first keeps each key in the queue once; the search is linear in the
// number of stored histories.
void BarHistoryCache::touch(const Key& key) {
    auto it = std::find(recency_.begin(), recency_.end(), key);
    if (it != recency_.end()) recency_.erase(it);
    recency_.push_back(key);
}

}  // namespace qm::kit
