#include "engine/data/Parallel.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace qm::engine::data {

void keepLargeHeaps() {
#if defined(__GLIBC__)
    static std::once_flag once;
    std::call_once(once, [] {
        mallopt(M_MMAP_THRESHOLD, 64 << 20);
        mallopt(M_TRIM_THRESHOLD, 512 << 20);
        mallopt(M_TOP_PAD, 64 << 20);
    });
#endif
}

int dataThreads(int requested) {
    if (requested > 0) return requested;
    return std::max(1, static_cast<int>(std::min(8u, std::thread::hardware_concurrency())));
}

void forEachPiece(size_t count, int threads, const std::function<void(size_t)>& work) {
    if (count == 0) return;
    const size_t helpers = std::min(count, static_cast<size_t>(std::max(1, threads))) - 1;
    if (helpers == 0) {
        for (size_t i = 0; i < count; ++i) work(i);
        return;
    }
    std::atomic<size_t> next{0};
    std::atomic<bool> failed{false};
    std::mutex lock;
    std::exception_ptr first;
    size_t firstAt = count;
    auto run = [&] {
        for (size_t i = next.fetch_add(1); i < count && !failed.load(std::memory_order_relaxed); i = next.fetch_add(1)) {
            try {
                work(i);
            } catch (...) {
                std::lock_guard guard(lock);
                if (i < firstAt) {
                    firstAt = i;
                    first = std::current_exception();
                }
                failed = true;
            }
        }
    };
    std::vector<std::thread> pool;
    pool.reserve(helpers);
    try {
        for (size_t t = 0; t < helpers; ++t) pool.emplace_back(run);
    } catch (...) {
        // No more threads to be had: the ones started and this one do the work.
    }
    run();
    for (auto& t : pool) t.join();
    if (first) std::rethrow_exception(first);
}

void makeInOrder(size_t count, int threads, const std::function<void(size_t, std::string&)>& make,
                 const std::function<void(size_t, std::string&)>& take) {
    if (count == 0) return;
    auto serially = [&] {
        std::string text;
        for (size_t i = 0; i < count; ++i) {
            text.clear();
            make(i, text);
            take(i, text);
        }
    };
    const size_t makers = std::min(count, static_cast<size_t>(std::max(1, threads)));
    if (makers <= 1) {
        serially();
        return;
    }
    const size_t window = 2 * makers;  // pieces made ahead of the one being taken
    std::vector<std::string> texts(count);
    std::vector<std::string> spare;  // texts taken already, whose memory is used again
    std::vector<char> ready(count, 0);
    std::mutex lock;
    std::condition_variable changed;
    size_t next = 0, taken = 0;
    bool stop = false;
    std::exception_ptr failure;
    auto fail = [&](std::exception_ptr e) {
        std::lock_guard guard(lock);
        if (!failure) failure = e;
        stop = true;
        changed.notify_all();
    };
    auto maker = [&] {
        while (true) {
            size_t i;
            {
                std::unique_lock guard(lock);
                changed.wait(guard, [&] { return stop || next >= count || next < taken + window; });
                if (stop || next >= count) return;
                i = next++;
            }
            try {
                std::string text;
                {
                    std::lock_guard guard(lock);
                    if (!spare.empty()) {
                        text = std::move(spare.back());
                        spare.pop_back();
                    }
                }
                text.clear();
                make(i, text);
                std::lock_guard guard(lock);
                texts[i] = std::move(text);
                ready[i] = 1;
                changed.notify_all();
            } catch (...) {
                fail(std::current_exception());
                return;
            }
        }
    };
    std::vector<std::thread> pool;
    pool.reserve(makers);
    try {
        for (size_t t = 0; t < makers; ++t) pool.emplace_back(maker);
    } catch (...) {
        if (pool.empty()) {
            serially();
            return;
        }
    }
    try {
        for (size_t k = 0; k < count; ++k) {
            std::string text;
            {
                std::unique_lock guard(lock);
                changed.wait(guard, [&] { return stop || ready[k]; });
                if (stop) break;
                text = std::move(texts[k]);
            }
            take(k, text);
            std::lock_guard guard(lock);
            taken = k + 1;
            spare.push_back(std::move(text));
            changed.notify_all();
        }
    } catch (...) {
        fail(std::current_exception());
    }
    {
        std::lock_guard guard(lock);
        stop = true;
        changed.notify_all();
    }
    for (auto& t : pool) t.join();
    if (failure) std::rethrow_exception(failure);
}

}  // namespace qm::engine::data
