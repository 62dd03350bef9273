// The store of fetched price histories: joining a running fetch, not keeping failures, forgetting
// the least recently used, and keys that differ by window or data.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPromise>
#include <memory>
#include <stdexcept>

#include "kit/Trades/BarHistoryCache.h"

using namespace qm;
using kit::BarHistoryCache;

namespace {

// Drives the price history cache with fetches the tests control and checks what it stores, joins,
// drops and counts. The number of bars marks each answer, so a result of 3 dates where a new fetch
// would bring 9 proves that the stored list was served. One helper holds a fetch open until the
// test ends it, another answers at once, and both count how often they ran. Reading a result means
// running the event loop until the future has finished, and only then looking at what the cache
// kept.
core::Bars barsOf(int64_t id, int days) {
    core::Bars b;
    b.id = core::SecurityID{id};
    // One bar per calendar day from day 19000 on, with closes in millionths: the third bar closes
    // at 102 × 1,000,000, which is 102. Only dates and closes are filled.
    for (int i = 0; i < days; ++i) {
        b.dates.push_back(core::Day::fromDaysSinceEpoch(19000 + i));
        b.close.push_back(core::Money{(100 + i) * 1'000'000});
    }
    return b;
}

// With its defaults two calls make equal keys, so a test that changes one part shows that this
// part alone separates the entries.
BarHistoryCache::Key key(int64_t id, std::string fingerprint = "f1",
                         std::optional<std::pair<core::Day, core::Day>> window = std::nullopt) {
    return {std::move(fingerprint), core::SecurityID{id}, window};
}

// A fetch whose end the test decides, counting its calls.
struct ManualFetch {
    // Null until the cache has run the fetch, so succeed() and fail() need that call first. A
    // later call replaces it, and then only the newest fetch can be ended.
    std::shared_ptr<QPromise<core::Bars>> promise;
    int calls = 0;
    // The callable holds a pointer to this object, which must outlive it. Callables from several
    // fetch() calls share one counter and one promise.
    BarHistoryCache::Fetch fetch() {
        return [this] {
            ++calls;
            // A finished promise cannot run again, so a repeated fetch needs a new one.
            promise = std::make_shared<QPromise<core::Bars>>();
            promise->start();
            return promise->future();
        };
    }
    // The result has to go in before finish(), since a finished promise takes no more results.
    void succeed(const core::Bars& b) {
        promise->addResult(b);
        promise->finish();
    }
    // The exception alone does not mark the future as finished; without finish() the loops waiting
    // on isFinished() would go on.
    void fail(const char* text) {
        promise->setException(std::make_exception_ptr(std::runtime_error(text)));
        promise->finish();
    }
};

// The future is already finished when the cache gets it. The counter is held by pointer and must
// outlive the callable.
BarHistoryCache::Fetch ready(core::Bars b, int* calls) {
    return [b, calls] {
        ++*calls;
        return QtFuture::makeReadyFuture(b);
    };
}

// Waits by running the event loop, so work posted to this thread can complete the future. A failed
// fetch comes out of result() as its exception, and a future that nobody finishes would hang the
// test.
template <class T>
T settle(QFuture<T> f) {
    while (!f.isFinished()) QCoreApplication::processEvents();
    // One more pass delivers what was posted while the future was finishing, before the caller
    // asks the cache about it.
    QCoreApplication::processEvents();
    return f.result();
}

}  // namespace

TEST(BarHistoryCache, TwoRequestsDuringOneFetchShareIt) {
    BarHistoryCache cache(8);
    ManualFetch manual;
    auto first = cache.history(key(1), manual.fetch());
    // The second callable is never run: the key already has a running fetch, and the count stays
    // at 1.
    auto second = cache.history(key(1), manual.fetch());
    EXPECT_FALSE(cache.cached(key(1)));  // a running fetch is not served by cached()
    manual.succeed(barsOf(1, 3));
    EXPECT_EQ(settle(first).dates.size(), 3u);
    EXPECT_EQ(settle(second).dates.size(), 3u);
    EXPECT_EQ(manual.calls, 1);
    EXPECT_EQ(cache.fetches(key(1)), 1);
    ASSERT_TRUE(cache.cached(key(1)));
    int calls = 0;
    // The fetch offered here would bring 9 bars. Getting 3 with no call shows the stored list.
    EXPECT_EQ(settle(cache.history(key(1), ready(barsOf(1, 9), &calls))).dates.size(), 3u);
    EXPECT_EQ(calls, 0);
}

TEST(BarHistoryCache, AFailureIsNotKeptAndEveryJoinerSeesIt) {
    BarHistoryCache cache(8);
    ManualFetch manual;
    auto first = cache.history(key(1), manual.fetch());
    auto second = cache.history(key(1), manual.fetch());
    manual.fail("no prices");
    for (auto* f : {&first, &second}) {
        while (!f->isFinished()) QCoreApplication::processEvents();
        try {
            f->result();
            // Reached only if result() returned normally, which would mean the failure was lost.
            ADD_FAILURE() << "the fetch's failure was not passed on";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "no prices");
        }
    }
    EXPECT_FALSE(cache.cached(key(1)));
    int calls = 0;
    EXPECT_EQ(settle(cache.history(key(1), ready(barsOf(1, 2), &calls))).dates.size(), 2u);
    EXPECT_EQ(calls, 1);
    // The failed fetch counts too: one that failed and one that succeeded make 2.
    EXPECT_EQ(cache.fetches(key(1)), 2);
}

TEST(BarHistoryCache, AFetchThatThrowsFailsItsFuture) {
    BarHistoryCache cache(8);
    // The exception leaves the callable before any future exists, yet history() returns normally
    // and the failure shows up in the future it hands out.
    auto f = cache.history(key(1), []() -> QFuture<core::Bars> { throw std::runtime_error("engine gone"); });
    while (!f.isFinished()) QCoreApplication::processEvents();
    EXPECT_THROW(f.result(), std::runtime_error);
    int calls = 0;
    settle(cache.history(key(1), ready(barsOf(1, 1), &calls)));
    EXPECT_EQ(calls, 1);
}

TEST(BarHistoryCache, ForgetsTheLeastRecentlyUsed) {
    BarHistoryCache cache(2);
    int calls = 0;
    settle(cache.history(key(1), ready(barsOf(1, 1), &calls)));
    settle(cache.history(key(2), ready(barsOf(2, 1), &calls)));
    EXPECT_TRUE(cache.cached(key(1)));  // A is now the most recent
    // Both places are taken, so this third entry pushes one out. Had key 1 not been asked for just
    // above, it would be the oldest and would go instead of key 2.
    settle(cache.history(key(3), ready(barsOf(3, 1), &calls)));
    EXPECT_TRUE(cache.cached(key(1)));
    EXPECT_FALSE(cache.cached(key(2)));
    EXPECT_TRUE(cache.cached(key(3)));
    EXPECT_EQ(cache.size(), 2u);
}

TEST(BarHistoryCache, CapacityZeroServesButKeepsNothing) {
    BarHistoryCache cache(0);
    int calls = 0;
    EXPECT_EQ(settle(cache.history(key(1), ready(barsOf(1, 4), &calls))).dates.size(), 4u);
    EXPECT_EQ(settle(cache.history(key(1), ready(barsOf(1, 4), &calls))).dates.size(), 4u);
    EXPECT_EQ(calls, 2);
    // Fetches are counted even though neither result is kept.
    EXPECT_EQ(cache.fetches(key(1)), 2);
    EXPECT_FALSE(cache.cached(key(1)));
}

TEST(BarHistoryCache, WindowAndDataMakeDifferentEntries) {
    BarHistoryCache cache(8);
    int calls = 0;
    const auto window = std::make_pair(*core::Day::fromIso("2024-01-01"), *core::Day::fromIso("2024-02-01"));
    // Lengths 5, 2 and 7 tell the three entries apart when they are read back.
    settle(cache.history(key(1), ready(barsOf(1, 5), &calls)));
    settle(cache.history(key(1, "f1", window), ready(barsOf(1, 2), &calls)));
    settle(cache.history(key(1, "f2"), ready(barsOf(1, 7), &calls)));
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(cache.cached(key(1))->dates.size(), 5u);
    EXPECT_EQ(cache.cached(key(1, "f1", window))->dates.size(), 2u);
    EXPECT_EQ(cache.cached(key(1, "f2"))->dates.size(), 7u);
}

TEST(BarHistoryCache, ALockboxCutOffKeepsRevealedClosesFromASealedView) {
    BarHistoryCache cache(8);
    int calls = 0;
    const auto cutoff = *core::Day::fromIso("2023-06-30");
    // The same data revealed (no cut-off), then sealed: the sealed view never gets the whole history.
    settle(cache.history(key(1), ready(barsOf(1, 9), &calls)));
    // Differs from key(1) in the cut-off alone.
    const BarHistoryCache::Key sealed{"f1", core::SecurityID{1}, std::nullopt, cutoff};
    EXPECT_FALSE(cache.cached(sealed));
    settle(cache.history(sealed, ready(barsOf(1, 4), &calls)));
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(cache.cached(sealed)->dates.size(), 4u);
    EXPECT_EQ(cache.cached(key(1))->dates.size(), 9u);
    // Another cut-off is another entry too.
    EXPECT_FALSE(cache.cached(BarHistoryCache::Key{"f1", core::SecurityID{1}, std::nullopt, *core::Day::fromIso("2023-07-31")}));
}

TEST(BarHistoryCache, EveryJoinerHearsTheEndThroughItsOwnContinuation) {
    // A future runs one continuation only: callers that each chain one must not share a future.
    BarHistoryCache cache(8);
    ManualFetch manual;
    std::vector<int64_t> heard;
    // The continuations run through this object's event loop. Declared after the list they write
    // to, it is destroyed first, so none can run once the list is gone.
    QObject context;
    for (int i = 0; i < 3; ++i)
        cache.history(key(1), manual.fetch()).then(&context, [&heard](core::Bars b) { heard.push_back(b.id.rawValue); });
    EXPECT_EQ(manual.calls, 1);
    manual.succeed(barsOf(1, 5));
    // Bounded at 20 passes, so a continuation that never runs fails the comparison below and does
    // not hang the test.
    for (int i = 0; i < 20 && heard.size() < 3; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(heard, (std::vector<int64_t>{1, 1, 1}));
    EXPECT_TRUE(cache.cached(key(1)));
}

TEST(BarHistoryCache, ACancelledFetchFailsItsCallersAndIsNotJoinedAgain) {
    BarHistoryCache cache(8);
    ManualFetch manual;
    auto first = cache.history(key(1), manual.fetch());
    auto second = cache.history(key(1), manual.fetch());
    manual.promise->future().cancel();
    manual.promise->finish();
    for (auto f : {first, second}) {
        while (!f.isFinished()) QCoreApplication::processEvents();
        // A merely cancelled future would return from this wait without throwing, so the exception
        // shows that the cache turned the cancellation into a failure.
        EXPECT_THROW(f.waitForFinished(), std::runtime_error);  // said, never left running
    }
    EXPECT_FALSE(cache.cached(key(1)));
    auto again = cache.history(key(1), manual.fetch());
    EXPECT_EQ(manual.calls, 2);
    // Ends the promise made by the second call; the cancelled one has been replaced.
    manual.succeed(barsOf(1, 3));
    EXPECT_EQ(settle(again).dates.size(), 3u);
}
