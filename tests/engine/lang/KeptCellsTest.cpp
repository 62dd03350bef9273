// Cells kept by key and found without a lock: every key gets one cell, which stays where it is
// while the table grows, and look-ups made while other threads add find either nothing or that
// one cell.
#include <gtest/gtest.h>

#include <latch>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/lang/KeptCells.h"

using namespace qm::engine::lang;

namespace {

struct Counted {
    int taken = 0;  // how many look-ups added the cell (under the lock): one
};

// Every key lands on one of four slots: look-ups walk long runs of other keys.
struct Crowded {
    size_t operator()(int64_t k) const { return static_cast<size_t>(k % 4); }
};

// The cell of `key`: found without the lock, else looked up again and added under it, as the
// shared stores do.
template <class Cells>
Counted* cellOf(Cells& cells, std::mutex& lock, int64_t key) {
    if (Counted* c = cells.find(key)) return c;
    std::lock_guard guard(lock);
    if (Counted* c = cells.find(key)) return c;
    Counted* c = cells.add(key);
    ++c->taken;
    return c;
}

template <class Hash>
void threadsAddingAndFindingAgree() {
    constexpr size_t kThreads = 8;
    constexpr int64_t kKeys = 3000;
    KeptCells<int64_t, Counted, Hash> cells;
    std::mutex lock;
    std::latch start(kThreads);
    std::vector<std::vector<Counted*>> seen(kThreads, std::vector<Counted*>(kKeys, nullptr));
    std::vector<std::thread> pool;
    for (size_t t = 0; t < kThreads; ++t)
        pool.emplace_back([&, t] {
            start.arrive_and_wait();
            // Each thread walks every key from its own place, twice: the first pass adds most of
            // them side by side with the others, the second reads them while the table may still grow.
            for (int pass = 0; pass < 2; ++pass)
                for (int64_t i = 0; i < kKeys; ++i) {
                    const int64_t key = (i + static_cast<int64_t>(t) * 377) % kKeys;
                    Counted* c = cellOf(cells, lock, key);
                    Counted*& was = seen[t][static_cast<size_t>(key)];
                    if (was && was != c) ADD_FAILURE() << "key " << key << " moved or has two cells";
                    was = c;
                }
        });
    for (auto& th : pool) th.join();
    std::set<Counted*> distinct;
    for (int64_t key = 0; key < kKeys; ++key) {
        Counted* c = cells.find(key);
        ASSERT_NE(c, nullptr) << "key " << key;
        EXPECT_EQ(c->taken, 1) << "key " << key << " was added " << c->taken << " times";
        for (size_t t = 0; t < kThreads; ++t) EXPECT_EQ(seen[t][static_cast<size_t>(key)], c) << "thread " << t << ", key " << key;
        distinct.insert(c);
    }
    EXPECT_EQ(distinct.size(), static_cast<size_t>(kKeys));
    EXPECT_EQ(cells.size(), static_cast<size_t>(kKeys));
    EXPECT_EQ(cells.find(kKeys), nullptr);
    EXPECT_EQ(cells.find(-1), nullptr);
}

}  // namespace

TEST(KeptCells, ThreadsAddingAndFindingAtOnceGetOneCellPerKey) { threadsAddingAndFindingAgree<std::hash<int64_t>>(); }

TEST(KeptCells, KeysOnTheSameSlotsAreToldApart) { threadsAddingAndFindingAgree<Crowded>(); }

TEST(KeptCells, CellsStayWhereTheyAreAsTheTableGrows) {
    KeptCells<std::string, std::vector<int>> cells;
    std::map<std::string, std::vector<int>*> at;
    for (int i = 0; i < 500; ++i) {
        const std::string key = "node" + std::to_string(i);
        EXPECT_EQ(cells.find(key), nullptr) << key;
        std::vector<int>* c = cells.add(key);
        c->assign(3, i);
        at[key] = c;
        // Every cell added so far is still found where it was, with what was put in it.
        if (i % 50 == 49)
            for (const auto& [k, was] : at) {
                ASSERT_EQ(cells.find(k), was) << k << " after " << i + 1 << " cells";
                EXPECT_EQ(was->size(), 3u);
            }
    }
    EXPECT_EQ(*cells.find("node123"), std::vector<int>(3, 123));
    EXPECT_EQ(cells.find("node500"), nullptr);
}
