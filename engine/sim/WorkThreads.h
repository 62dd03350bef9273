#pragma once
// Work shared by a few threads, each taking parts until none is left.
//
// The threads that help come from one pool kept for the whole process: starting a thread costs
// far more than handing one work (its stack mapped, the process's memory map locked while its
// other threads fault pages in), and a kept thread's heap, whose pages earlier work touched
// already, serves the next work again. A pool thread busy elsewhere doesn't take the work up, so
// work shared from inside shared work (a trial building what the others wait for) never waits on
// a thread that waits for it, nor starts threads beside those the outer work asked for: the
// calling thread then does all of it. Work shared from outside (two jobs at once) starts threads
// until it finds as many idle as it asks for.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace qm::engine::sim {

class WorkPool {
public:
    // The process's pool; it is never destroyed, its threads wait for work until the process ends.
    static WorkPool& shared() {
        static WorkPool* pool = new WorkPool;
        return *pool;
    }

    // Runs `work` on the calling thread and on up to `helpers` idle threads of the pool, and waits
    // for those that took it up. `work` shares its parts through what it captures, so it must be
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
        {
            std::lock_guard lock(mutex_);
            // Work shared from outside any shared work (a job of its own) finds as many idle
            // threads as it asks for; work shared from inside takes only those idle already.
            if (depth() == 0) grow(busy_ + queue_.size() + helpers);
            for (size_t h = 0; h < helpers; ++h) queue_.push_back(&job);
        }
        wake_.notify_all();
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

    // Starts threads until the pool has `threads`, so that work shared later finds them running.
    void prepare(size_t threads) {
        std::lock_guard lock(mutex_);
        grow(threads);
    }

private:
    static constexpr size_t kMostThreads = 256;

    struct Job {
        const std::function<void()>* work = nullptr;
        size_t running = 0;  // pool threads in it; guarded by the pool's mutex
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

    // Called with the mutex held.
    void grow(size_t threads) {
        threads = std::min(threads, kMostThreads);
        while (started_ < threads) {
            std::thread([this] { serve(); }).detach();
            ++started_;
        }
    }

    void serve() {
        std::unique_lock lock(mutex_);
        while (true) {
            wake_.wait(lock, [&] { return !queue_.empty(); });
            Job* job = queue_.front();
            queue_.pop_front();
            ++job->running;
            ++busy_;
            lock.unlock();
            try {
                Inside inside;
                (*job->work)();
            } catch (...) {
                job->keep(std::current_exception());
            }
            lock.lock();
            --busy_;
            if (--job->running == 0) job->finished.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job*> queue_;  // one entry per helper a job still asks for
    size_t started_ = 0;
    size_t busy_ = 0;  // threads in a job's work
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
