#pragma once
// Work shared by a few threads, each taking parts until none is left.
//
// The threads that help are the process's kept threads (core/io/KeptThreads.h), the same that
// encode and flush a folder: starting a thread costs far more than handing one work (its stack
// mapped, the process's memory map locked while its other threads fault pages in), and a kept
// thread's stack and heap, whose pages earlier work touched already, serve the next work again.
// A kept thread busy elsewhere doesn't take the work up, so work shared from inside shared work
// (a trial building what the others wait for) never waits on a thread that waits for it, nor
// starts threads beside those the outer work asked for: the calling thread then does all of it,
// with the threads that finish their own work meanwhile. Work shared from outside (two jobs at
// once) starts threads until it finds as many free as it asks for.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <vector>

#include "core/io/KeptThreads.h"

namespace qm::engine::sim {

class WorkPool {
public:
    // The process's pool; it is never destroyed.
    static WorkPool& shared() {
        static WorkPool* pool = new WorkPool;
        return *pool;
    }

    // Runs `work` on the calling thread and on up to `helpers` free kept threads, and waits for
    // those that took it up. `work` shares its parts through what it captures, so it must be
    // right on any number of threads, the calling one alone included. The first exception `work`
    // threw on any thread is rethrown once all have stopped.
    void share(size_t helpers, const std::function<void()>& work) {
        if (helpers == 0) {
            Inside inside;
            work();
            return;
        }
        Job job;
        job.work = &work;
        const bool outside = depth() == 0;
        {
            std::lock_guard lock(mutex_);
            for (size_t h = 0; h < helpers; ++h) queue_.push_back(&job);
        }
        // A helper takes queued copies (of this work or another's) until none is left. Work shared
        // from outside any shared work (a job of its own) gets a thread for each copy, new ones
        // where too few are free; work shared from inside takes only those free already.
        try {
            for (size_t h = 0; h < helpers; ++h) {
                if (outside) core::startKeptTask([this] { serve(); });
                else if (!core::startKeptTaskIfFree([this] { serve(); })) break;
            }
        } catch (const std::exception&) {
            // No thread to be had: the copies not taken up are this thread's.
        }
        try {
            Inside inside;
            work();
        } catch (...) {
            job.keep(std::current_exception());
        }
        {
            std::unique_lock lock(mutex_);
            // The copies no thread has taken up are no longer needed: the work is done.
            queue_.erase(std::remove(queue_.begin(), queue_.end(), &job), queue_.end());
            job.finished.wait(lock, [&] { return job.running == 0; });
        }
        if (job.failure) std::rethrow_exception(job.failure);
    }

    // Starts threads until the process keeps `threads`, so that work shared later finds them waiting.
    void prepare(size_t threads) { core::keepThreads(threads); }

private:
    struct Job {
        const std::function<void()>* work = nullptr;
        size_t running = 0;  // helpers in it; guarded by the pool's mutex
        std::condition_variable finished;
        std::mutex failureMutex;
        std::exception_ptr failure;
        void keep(std::exception_ptr e) {
            std::lock_guard lock(failureMutex);
            if (!failure) failure = std::move(e);
        }
    };

    WorkPool() = default;

    // How deep the calling thread is in shared work.
    static size_t& depth() {
        static thread_local size_t d = 0;
        return d;
    }
    struct Inside {
        Inside() { ++depth(); }
        ~Inside() { --depth(); }
        Inside(const Inside&) = delete;
        Inside& operator=(const Inside&) = delete;
    };

    // A helper's task: the queued copies, one after another, until none is left.
    void serve() {
        std::unique_lock lock(mutex_);
        while (!queue_.empty()) {
            Job* job = queue_.front();
            queue_.pop_front();
            ++job->running;
            lock.unlock();
            try {
                Inside inside;
                (*job->work)();
            } catch (...) {
                job->keep(std::current_exception());
            }
            lock.lock();
            if (--job->running == 0) job->finished.notify_all();
        }
    }

    std::mutex mutex_;
    std::deque<Job*> queue_;  // one entry per helper a job still asks for
};

// Runs `work` on the calling thread and on up to `threads - 1` idle threads of the process's pool,
// and waits for them all; then rethrows the first failure `work` kept in `failures` (one slot per
// part, in part order), so the failure is the one a single pass would meet first, whichever thread
// met it.
inline void runOnThreads(size_t threads, const std::function<void()>& work, const std::vector<std::exception_ptr>& failures) {
    WorkPool::shared().share(threads > 0 ? threads - 1 : 0, work);
    for (const auto& f : failures)
        if (f) std::rethrow_exception(f);
}

// Runs job(p) for every part p in [0, parts) on the calling thread and on up to `parts - 1` idle
// threads of the process's pool, each taking the next part until none is left, and waits for them
// all. The parts must not wait for each other; `job` must not throw.
template <class Job>
void runParts(size_t parts, const Job& job) {
    std::atomic<size_t> next{0};
    WorkPool::shared().share(parts > 0 ? parts - 1 : 0, [&] {
        for (size_t p = next++; p < parts; p = next++) job(p);
    });
}

}  // namespace qm::engine::sim
