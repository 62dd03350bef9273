// Work shared with the process's kept threads: every part done once, a failure on any thread
// reported, and work shared from inside shared work (every kept thread busy, waiting for it)
// finished by the thread that shared it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/io/KeptThreads.h"
#include "engine/sim/SharedBars.h"
#include "engine/sim/WorkThreads.h"

namespace sim = qm::engine::sim;
using qm::engine::data::DayNumber;

namespace {

size_t threadsOfProcess() {
    size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/task")) ++n;
    return n;
}

// Work shared from outside takes the threads kept for tasks (a folder's encoders and flushes)
// rather than threads of its own: once 64 tasks have run side by side, work asking 63 helpers, all
// inside at once, starts no thread. First here, while no other work has asked for threads.
TEST(WorkThreads, SharedWorkRunsOnTheThreadsKeptForTasks) {
    constexpr int kSide = 64;
    std::mutex m;
    std::condition_variable cv;
    int inside = 0;
    auto together = [&](int count) {
        std::unique_lock lock(m);
        ++inside;
        cv.notify_all();
        // Bounded only so that a fault fails the test rather than hangs it.
        return cv.wait_for(lock, std::chrono::seconds(20), [&] { return inside >= count; });
    };
    {
        std::vector<qm::core::KeptTask> tasks;
        for (int i = 0; i < kSide; ++i) tasks.emplace_back([&] { together(kSide); });
        for (auto& t : tasks) t.get();
    }
    const size_t before = threadsOfProcess();
    inside = 0;
    std::atomic<int> met{0};
    std::atomic<int> taken{0};
    sim::WorkPool::shared().share(kSide - 1, [&] {
        if (taken++ >= kSide) return;
        if (together(kSide)) ++met;
    });
    EXPECT_EQ(met.load(), kSide);
    EXPECT_EQ(threadsOfProcess(), before);
}

TEST(WorkThreads, EveryPartIsDoneOnceOnAnyNumberOfThreads) {
    for (size_t parts : {0, 1, 2, 7, 64, 1000}) {
        std::vector<std::atomic<int>> done(parts);
        sim::runParts(parts, [&](size_t p) { ++done[p]; });
        for (size_t p = 0; p < parts; ++p) EXPECT_EQ(done[p].load(), 1) << parts << " parts, part " << p;
    }
}

TEST(WorkThreads, AFailureOnAnyThreadIsRethrownOnceAllHaveStopped) {
    for (size_t failing : {0, 5, 63}) {
        std::atomic<size_t> next{0};
        std::atomic<int> running{0};
        auto work = [&] {
            ++running;
            for (size_t p = next++; p < 64; p = next++)
                if (p == failing) {
                    --running;
                    throw std::runtime_error("part " + std::to_string(p));
                }
            --running;
        };
        try {
            sim::WorkPool::shared().share(7, work);
            ADD_FAILURE() << "part " << failing << " failed unnoticed";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), "part " + std::to_string(failing));
        }
        EXPECT_EQ(running.load(), 0) << "a thread still ran the work after it returned";
    }
}

// Work that every kept thread takes up shares work of its own while the others wait for it, as a
// trial building what all trials share does: each finishes, on its own thread when no other is free.
TEST(WorkThreads, WorkSharedFromInsideSharedWorkFinishes) {
    constexpr size_t kOuter = 16, kInner = 50;
    std::atomic<size_t> next{0};
    std::vector<std::atomic<int>> done(kOuter * kInner);
    sim::WorkPool::shared().share(kOuter - 1, [&] {
        for (size_t o = next++; o < kOuter; o = next++)
            sim::runParts(kInner, [&](size_t p) { ++done[o * kInner + p]; });
    });
    for (size_t i = 0; i < done.size(); ++i) EXPECT_EQ(done[i].load(), 1) << "part " << i;
}

// Two jobs sharing work at once each find the helpers they ask for, as if each were alone: the
// threads inside either share below wait until both have twenty inside at the same time (each its
// caller and nineteen helpers), more than the pool holds for one of them.
TEST(WorkThreads, JobsSharingAtOnceEachGetTheirHelpers) {
    constexpr int kInside = 20;
    std::mutex m;
    std::condition_variable cv;
    int inside = 0;
    auto job = [&](bool& met) {
        std::atomic<int> taken{0};
        sim::WorkPool::shared().share(kInside - 1, [&] {
            if (taken++ >= kInside) return;
            std::unique_lock lock(m);
            ++inside;
            cv.notify_all();
            // Bounded only so that a pool that starves a job fails the test rather than hangs it.
            if (cv.wait_for(lock, std::chrono::seconds(30), [&] { return inside >= 2 * kInside; })) met = true;
        });
    };
    bool metA = false, metB = false;
    std::thread a([&] { job(metA); });
    std::thread b([&] { job(metB); });
    a.join();
    b.join();
    EXPECT_TRUE(metA);
    EXPECT_TRUE(metB);
}

// Day buckets made inside work that keeps every kept thread busy equal those made on one thread.
TEST(WorkThreads, DayBucketsMadeWhileEveryThreadIsBusyAreTheOnesOfOneThread) {
    std::vector<DayNumber> days;
    for (DayNumber d = 100; d < 400; d += (d % 7 == 0 ? 3 : 1)) days.push_back(d);
    std::vector<std::vector<DayNumber>> dates(300);
    for (size_t s = 0; s < dates.size(); ++s)
        for (DayNumber d = static_cast<DayNumber>(90 + s % 50); d < static_cast<DayNumber>(410 - s % 30); d += 1 + static_cast<DayNumber>(s % 4))
            dates[s].push_back(d);
    std::vector<std::span<const DayNumber>> spans(dates.begin(), dates.end());
    const sim::DayBuckets want = sim::makeDayBuckets(days, spans, 1);
    constexpr size_t kBuilders = 12;
    std::vector<sim::DayBuckets> got(kBuilders);
    std::atomic<size_t> next{0};
    sim::WorkPool::shared().share(kBuilders - 1, [&] {
        for (size_t b = next++; b < kBuilders; b = next++) got[b] = sim::makeDayBuckets(days, spans, 8);
    });
    for (size_t b = 0; b < kBuilders; ++b) {
        EXPECT_EQ(got[b].start, want.start) << "builder " << b;
        EXPECT_EQ(got[b].items, want.items) << "builder " << b;
        EXPECT_EQ(got[b].lastBefore, want.lastBefore) << "builder " << b;
        EXPECT_EQ(got[b].lineFrom, want.lineFrom) << "builder " << b;
        EXPECT_EQ(got[b].offItems, want.offItems) << "builder " << b;
    }
}

}  // namespace

