// Tasks on kept threads: each starts at once, even while others wait, failures come back to the
// caller, and a thread whose task ended takes the next.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "core/io/KeptThreads.h"

using namespace qm::core;
using namespace std::chrono_literals;

TEST(KeptThreads, EveryTaskStartsAtOnceWhileTheOthersWait) {
    // Each of twelve tasks waits until all twelve have started: a pool that held a task back
    // until another ended would leave them waiting (bounded here, so a fault fails, not hangs).
    constexpr int kTasks = 12;
    std::mutex lock;
    std::condition_variable changed;
    int started = 0;
    std::atomic<int> sawAll{0};
    {
        std::vector<KeptTask> tasks;
        for (int i = 0; i < kTasks; ++i)
            tasks.emplace_back([&] {
                std::unique_lock held(lock);
                ++started;
                changed.notify_all();
                if (changed.wait_for(held, 20s, [&] { return started == kTasks; })) ++sawAll;
            });
        for (auto& t : tasks) t.get();
    }
    EXPECT_EQ(sawAll.load(), kTasks);
}

TEST(KeptThreads, AFailureComesBackFromGetOnce) {
    KeptTask failing([] { throw std::runtime_error("no room"); });
    try {
        failing.get();
        FAIL() << "the failure was lost";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "no room");
    }
    EXPECT_NO_THROW(failing.get());
    int value = 0;
    KeptTask fine([&] { value = 7; });
    fine.get();
    EXPECT_EQ(value, 7);
}

TEST(KeptThreads, ATaskStartedAfterAnotherEndedRunsOnAKeptThread) {
    std::set<std::thread::id> ids;
    for (int i = 0; i < 20; ++i) {
        std::thread::id id;
        KeptTask t([&] { id = std::this_thread::get_id(); });
        t.get();
        ids.insert(id);
    }
    EXPECT_NE(ids.count(std::thread::id()), 1u);
    // One thread serves them all one after another (two at most, should another test's task
    // have taken it meanwhile).
    EXPECT_LE(ids.size(), 2u);
    // The destructor waits for a task not waited for.
    std::atomic<bool> done{false};
    {
        KeptTask slow([&] {
            std::this_thread::sleep_for(50ms);
            done = true;
        });
    }
    EXPECT_TRUE(done.load());
}

// A task started only on a free thread takes one while any is free and is refused once every kept
// thread is busy; a thread that ends its task is free for it again. Tasks not waited for run too.
TEST(KeptThreads, ATaskForAFreeThreadOnlyWaitsForNoneAndIsRefusedWhenAllAreBusy) {
    keepThreads(4);
    std::mutex lock;
    std::condition_variable changed;
    bool release = false;
    int running = 0;
    auto hold = [&] {
        std::unique_lock held(lock);
        ++running;
        changed.notify_all();
        changed.wait_for(held, 20s, [&] { return release; });
        --running;
        changed.notify_all();
    };
    int taken = 0;
    while (taken < 512 && startKeptTaskIfFree(hold)) ++taken;
    EXPECT_GE(taken, 4) << "four threads were kept, free";
    EXPECT_LT(taken, 512) << "a busy thread was taken again";
    {
        std::unique_lock held(lock);
        EXPECT_TRUE(changed.wait_for(held, 20s, [&] { return running == taken; })) << "a task taken didn't start";
    }
    std::atomic<bool> ran{false};
    EXPECT_FALSE(startKeptTaskIfFree([&] { ran = true; }));
    {
        std::unique_lock held(lock);
        release = true;
        changed.notify_all();
        EXPECT_TRUE(changed.wait_for(held, 20s, [&] { return running == 0; }));
    }
    EXPECT_FALSE(ran.load()) << "a refused task ran";
    // Ended tasks leave their threads free (each a moment after its task has returned).
    bool started = false;
    for (int tries = 0; tries < 2000 && !started; ++tries) {
        started = startKeptTaskIfFree([&] { ran = true; });
        if (!started) std::this_thread::sleep_for(1ms);
    }
    EXPECT_TRUE(started);
    std::atomic<bool> detached{false};
    startKeptTask([&] { detached = true; });
    for (int tries = 0; tries < 2000 && !(ran && detached); ++tries) std::this_thread::sleep_for(1ms);
    EXPECT_TRUE(ran.load());
    EXPECT_TRUE(detached.load());
}

// Work handed out again and again runs on the same threads, whose heaps and buffers the earlier
// rounds left warm: a round's tasks go to the free threads made first, not to the thread that
// ended its task latest (here one that outlived the round beside it, every round).
TEST(KeptThreads, EachRoundOfTasksRunsOnTheThreadsTheRoundBeforeRanOn) {
    constexpr int kSide = 3;
    keepThreads(kSide + 2);
    std::mutex lock;
    std::condition_variable changed;
    auto round = [&] {
        std::set<std::thread::id> ids;
        int started = 0;
        bool lateStarted = false, roundEnded = false;
        std::thread::id lateId;
        KeptTask late;
        {
            std::vector<KeptTask> tasks;
            for (int i = 0; i < kSide; ++i)
                tasks.emplace_back([&] {
                    std::unique_lock held(lock);
                    ids.insert(std::this_thread::get_id());
                    ++started;
                    changed.notify_all();
                    changed.wait_for(held, 20s, [&] { return started >= kSide && lateStarted; });
                });
            // Started while the round's tasks run, on a thread of its own, and ended after them.
            late = KeptTask([&] {
                std::unique_lock held(lock);
                lateId = std::this_thread::get_id();
                lateStarted = true;
                changed.notify_all();
                changed.wait_for(held, 20s, [&] { return roundEnded; });
            });
            for (auto& t : tasks) t.get();
        }
        {
            std::lock_guard held(lock);
            roundEnded = true;
        }
        changed.notify_all();
        late.get();
        EXPECT_EQ(ids.size(), static_cast<size_t>(kSide)) << "the round's tasks ran side by side";
        EXPECT_EQ(ids.count(lateId), 0u) << "the late task shared a thread with the round";
        return ids;
    };
    // Threads an earlier test's tasks held may come free meanwhile: the rounds settle once every
    // thread made before them is free.
    std::set<std::thread::id> last = round();
    bool settled = false;
    for (int r = 0; r < 20 && !settled; ++r) {
        std::set<std::thread::id> ids = round();
        settled = ids == last;
        last = std::move(ids);
    }
    ASSERT_TRUE(settled) << "no two rounds ran on the same threads";
    for (int r = 0; r < 3; ++r) EXPECT_EQ(round(), last) << "round " << r + 1 << " after they settled";
}
