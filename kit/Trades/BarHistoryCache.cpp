#include "kit/Trades/BarHistoryCache.h"

#include <QPromise>
#include <algorithm>
#include <exception>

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
    if (auto it = inFlight_.find(key); it != inFlight_.end()) return it->second;
    ++fetches_[key];
    QFuture<core::Bars> started;
    try {
        started = fetch();
    } catch (...) {
        QPromise<core::Bars> failed;
        failed.start();
        failed.setException(std::current_exception());
        failed.finish();
        return failed.future();
    }
    QFuture<core::Bars> joined = started.then(this, [this, key](QFuture<core::Bars> done) {
        inFlight_.erase(key);
        core::Bars bars = done.result();  // rethrows the fetch's error into the joined future
        insert(key, bars);
        return bars;
    });
    // A fetch that had already ended ran the continuation above at once.
    if (!joined.isFinished()) inFlight_[key] = joined;
    return joined;
}

void BarHistoryCache::insert(const Key& key, const core::Bars& bars) {
    histories_[key] = bars;
    touch(key);
    while (recency_.size() > size_t(capacity_)) {
        histories_.erase(recency_.front());
        recency_.pop_front();
    }
}

void BarHistoryCache::touch(const Key& key) {
    auto it = std::find(recency_.begin(), recency_.end(), key);
    if (it != recency_.end()) recency_.erase(it);
    recency_.push_back(key);
}

}  // namespace qm::kit
