// Work split into shares: evenShares cuts runs of items with about even parts of their sizes,
// and forEachShare runs each share once, share k on the same thread from one call to the next, so
// that what a share allocates lands in the heap where the same share freed its memory before.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <numeric>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "engine/data/Parallel.h"

using namespace qm::engine::data;

namespace {

// A number of the thread that calls it, never given to another thread, even one that comes after
// this one has ended (where the thread's id may come again).
int threadSerial() {
    static std::atomic<int> last{0};
    thread_local const int serial = ++last;
    return serial;
}

struct ShareCase {
    const char* name;
    std::vector<size_t> sizes;
    size_t shares;
    std::vector<size_t> starts;
};

TEST(ShareWork, EvenSharesCutRunsOfAboutEvenSize) {
    const std::vector<ShareCase> cases = {
        {"no items", {}, 4, {0}},
        {"equal items", {5, 5, 5, 5, 5, 5, 5, 5}, 4, {0, 2, 4, 6, 8}},
        {"more shares than items", {3, 4}, 8, {0, 1, 2}},
        {"one share", {1, 2, 3}, 1, {0, 3}},
        {"no share asked", {1, 2, 3}, 0, {0, 3}},
        {"a large item takes a run alone", {1, 1, 10, 1, 1}, 3, {0, 2, 3, 5}},
        {"uneven items", {9, 1, 1, 1, 4, 4}, 2, {0, 2, 6}},
        {"items of no size count alike", {0, 0, 0, 0}, 2, {0, 2, 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(evenShares(c.sizes, c.shares), c.starts);
    }
}

TEST(ShareWork, EvenSharesCoverEveryItemOnceInManyRuns) {
    std::vector<size_t> sizes;
    for (size_t i = 0; i < 2000; ++i) sizes.push_back(5000 + (i * 7919) % 300);
    const size_t total = std::accumulate(sizes.begin(), sizes.end(), size_t(0));
    const std::vector<size_t> starts = evenShares(sizes, 8);
    ASSERT_EQ(starts.size(), 9u);
    EXPECT_EQ(starts.front(), 0u);
    EXPECT_EQ(starts.back(), sizes.size());
    for (size_t k = 0; k + 1 < starts.size(); ++k) {
        ASSERT_LT(starts[k], starts[k + 1]);
        const size_t part = std::accumulate(sizes.begin() + long(starts[k]), sizes.begin() + long(starts[k + 1]), size_t(0));
        // Within one item of an eighth of the whole.
        EXPECT_LE(part, total / 8 + 5300) << "share " << k;
        EXPECT_GE(part + 5300, total / 8) << "share " << k;
    }
}

TEST(ShareWork, EachShareRunsOnceShareZeroOnTheCaller) {
    std::vector<std::atomic<int>> runs(6);
    std::vector<std::thread::id> threadOf(6);
    std::mutex lock;
    forEachShare(6, [&](size_t k) {
        ++runs[k];
        std::lock_guard guard(lock);
        threadOf[k] = std::this_thread::get_id();
    });
    for (size_t k = 0; k < runs.size(); ++k) EXPECT_EQ(runs[k].load(), 1) << "share " << k;
    EXPECT_EQ(threadOf[0], std::this_thread::get_id());
    EXPECT_EQ(std::set<std::thread::id>(threadOf.begin(), threadOf.end()).size(), 6u) << "each share on its own thread";
}

TEST(ShareWork, AShareRunsOnTheSameThreadFromCallToCall) {
    auto threads = [](size_t shares) {
        std::vector<int> of(shares);
        forEachShare(shares, [&](size_t k) { of[k] = threadSerial(); });
        return of;
    };
    const auto first = threads(5);
    const auto again = threads(5);
    const auto more = threads(7);
    EXPECT_EQ(std::set<int>(first.begin(), first.end()).size(), first.size());
    EXPECT_EQ(again, first);
    for (size_t k = 0; k < first.size(); ++k) EXPECT_EQ(more[k], first[k]) << "share " << k;
}

TEST(ShareWork, AShareThatSharesWorkOutGetsThreadsOfItsOwn) {
    std::atomic<int> inner{0};
    forEachShare(3, [&](size_t) { forEachShare(4, [&](size_t) { ++inner; }); });
    EXPECT_EQ(inner.load(), 12);
}

TEST(ShareWork, TheLowestFailingShareIsRethrownAfterAllShares) {
    std::atomic<int> finished{0};
    try {
        forEachShare(5, [&](size_t k) {
            if (k == 3) throw std::runtime_error("share 3");
            if (k == 1) throw std::runtime_error("share 1");
            ++finished;
        });
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "share 1");
    }
    EXPECT_EQ(finished.load(), 3);
    // The threads are free for the next call.
    std::atomic<int> runs{0};
    forEachShare(5, [&](size_t) { ++runs; });
    EXPECT_EQ(runs.load(), 5);
}

}  // namespace
