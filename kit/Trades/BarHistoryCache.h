#pragma once
// The application's store of fetched price histories, by data fingerprint, security and an
// optional window of days. A stored history comes back at once; a second request for a history
// still being fetched joins that fetch; the least recently used histories beyond the capacity are
// forgotten. The cache does not know how to fetch: every caller passes the fetch. It lives on the
// thread that made it (the GUI thread), where its futures' continuations run.
#include <QFuture>
#include <QPromise>
#include <QObject>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/messages/Bars.h"
#include "core/messages/OpenInfo.h"
#include "core/values/Day.h"
#include "core/values/SecurityID.h"

namespace qm::kit {

class BarHistoryCache : public QObject {
    Q_OBJECT
public:
    struct Key {
        Key() = default;
        Key(std::string fingerprint, core::SecurityID security, std::optional<std::pair<core::Day, core::Day>> window,
            std::optional<core::Day> lockboxCutoff = std::nullopt)
            : fingerprint(std::move(fingerprint)), security(security), window(std::move(window)),
              lockboxCutoff(lockboxCutoff) {}

        std::string fingerprint;
        core::SecurityID security;
        std::optional<std::pair<core::Day, core::Day>> window;  // nothing: the whole history
        // The last day the open data's lockbox lets through (none without a lockbox), so closes
        // fetched where the same data is revealed, or before it was sealed, never serve a view
        // where it is sealed.
        std::optional<core::Day> lockboxCutoff;

        friend bool operator==(const Key&, const Key&) = default;
        friend auto operator<=>(const Key&, const Key&) = default;

        // The key of a security's history in the open data: its fingerprint and the day its lockbox
        // cuts the data at while sealed (none without a lockbox or once revealed).
        static Key of(const core::OpenInfo& open, core::SecurityID security,
                      std::optional<std::pair<core::Day, core::Day>> window = std::nullopt) {
            return Key(open.fingerprint, security, std::move(window), cutoffOf(open));
        }
        static std::optional<core::Day> cutoffOf(const core::OpenInfo& open) {
            return open.lockbox ? open.lockbox->cutoff() : std::nullopt;
        }
    };
    // Starts one fetch and gives its future; may throw instead of failing the future.
    using Fetch = std::function<QFuture<core::Bars>()>;

    explicit BarHistoryCache(int capacity, QObject* parent = nullptr);

    // The application-wide cache (capacity 256), made on first use on the calling thread.
    static BarHistoryCache& shared();

    // The stored history, marked most recently used; nothing when none is stored (a running fetch
    // is not waited for).
    std::optional<core::Bars> cached(const Key& key);
    // The key's history from the store, from a running fetch of the same key, or from a new fetch;
    // the future fails with the fetch's error (a fetch cancelled before it ended fails as well).
    // Errors are not stored. Every caller gets a future of its own, so each may chain its own
    // continuation (a future takes only one).
    QFuture<core::Bars> history(const Key& key, const Fetch& fetch);

    // How many fetches were started for the key since the cache was made.
    int fetches(const Key& key) const;
    int capacity() const { return capacity_; }
    size_t size() const { return histories_.size(); }

private:
    using Waiters = std::vector<std::shared_ptr<QPromise<core::Bars>>>;
    void insert(const Key& key, const core::Bars& bars);
    void touch(const Key& key);
    // Ends the key's fetch: stores its bars and hands them (or its error) to every waiter.
    void settle(const Key& key, QFuture<core::Bars> done);

    int capacity_;
    std::map<Key, int> fetches_;
    std::map<Key, core::Bars> histories_;
    std::deque<Key> recency_;  // least recently used first
    std::map<Key, Waiters> inFlight_;  // the callers waiting for each running fetch
};

}  // namespace qm::kit
