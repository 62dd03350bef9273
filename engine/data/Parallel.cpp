#include "engine/data/Parallel.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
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

std::vector<size_t> evenShares(const std::vector<size_t>& sizes, size_t shares) {
    std::vector<size_t> starts{0};
    if (sizes.empty()) return starts;
    shares = std::max<size_t>(1, std::min(shares, sizes.size()));
    // Sizes all 0 count as 1 each.
    const bool bySize = std::any_of(sizes.begin(), sizes.end(), [](size_t n) { return n > 0; });
    auto sizeOf = [&](size_t i) -> unsigned __int128 { return bySize ? sizes[i] : 1; };
    unsigned __int128 total = 0;
    for (size_t i = 0; i < sizes.size(); ++i) total += sizeOf(i);
    // An item goes to the share in which its middle lies.
    unsigned __int128 before = 0;
    size_t current = 0;
    for (size_t i = 0; i < sizes.size(); ++i) {
        const auto share = static_cast<size_t>((2 * before + sizeOf(i)) * shares / (2 * total));
        if (share > current && i > 0) starts.push_back(i);
        current = std::max(current, share);
        before += sizeOf(i);
    }
    starts.push_back(sizes.size());
    return starts;
}

namespace {

// Threads kept for the process's life, each taking one share of a forEachShare at a time. The
// allocator ties a thread to one of its heaps when the thread first allocates, and hands a new
// thread whichever heap it likes: a thread of its own for each share would put the columns of
// one request and those of the next into different heaps, so that the next takes fresh memory
// while the memory the first freed lies unused. Kept threads allocate each share in the heap
// where the same share was freed before.
class ShareThreads {
public:
    // The threads for shares 1 to `shares` - 1 (share 0 is the caller's), made as first needed;
    // null while another caller holds them (a share that itself shares work out, or a second
    // request at once), which then uses threads of its own. Released by done().
    static ShareThreads* take(size_t shares) {
        static ShareThreads* const kept = new ShareThreads();  // never ended: the threads wait for work
        bool idle = false;
        if (!kept->busy_.compare_exchange_strong(idle, true)) return nullptr;
        try {
            while (kept->workers_.size() + 1 < shares) kept->workers_.push_back(std::make_unique<Worker>());
        } catch (...) {
            // Fewer threads than shares: the caller runs the shares left.
        }
        return kept;
    }
    void done() { busy_ = false; }

    size_t size() const { return workers_.size(); }
    // Runs `task` on thread `i`.
    void start(size_t i, std::function<void()> task) {
        Worker& w = *workers_[i];
        std::lock_guard guard(w.lock);
        w.task = std::move(task);
        w.changed.notify_one();
    }
    // Waits until thread `i` has finished its task.
    void wait(size_t i) {
        Worker& w = *workers_[i];
        std::unique_lock guard(w.lock);
        w.changed.wait(guard, [&] { return !w.task; });
    }

private:
    struct Worker {
        std::mutex lock;
        std::condition_variable changed;
        std::function<void()> task;  // empty while idle
        std::thread thread;
        Worker() : thread([this] { serve(); }) { thread.detach(); }
        [[noreturn]] void serve() {
            std::unique_lock guard(lock);
            while (true) {
                changed.wait(guard, [&] { return bool(task); });
                guard.unlock();
                task();  // never throws: forEachShare catches its shares' exceptions
                guard.lock();
                task = nullptr;
                changed.notify_all();
            }
        }
    };
    std::atomic<bool> busy_{false};
    std::vector<std::unique_ptr<Worker>> workers_;
};

}  // namespace

void forEachShare(size_t shares, const std::function<void(size_t)>& work) {
    if (shares == 0) return;
    std::vector<std::exception_ptr> failures(shares);
    auto run = [&](size_t k) {
        try {
            work(k);
        } catch (...) {
            failures[k] = std::current_exception();
        }
    };
    size_t started = 1;
    if (ShareThreads* kept = ShareThreads::take(shares)) {
        size_t given = 0;
        try {
            for (; started < shares && given < kept->size(); ++started, ++given) {
                const size_t k = started;
                kept->start(given, [&run, k] { run(k); });
            }
        } catch (...) {
            // No room for one more task: this thread runs the shares left.
        }
        run(0);
        for (size_t k = started; k < shares; ++k) run(k);
        for (size_t i = 0; i < given; ++i) kept->wait(i);
        kept->done();
    } else {
        std::vector<std::thread> pool;
        pool.reserve(shares - 1);
        try {
            for (; started < shares; ++started) pool.emplace_back(run, started);
        } catch (...) {
            // No more threads to be had: this one does the shares left.
        }
        run(0);
        for (size_t k = started; k < shares; ++k) run(k);
        for (auto& t : pool) t.join();
    }
    for (auto& f : failures)
        if (f) std::rethrow_exception(f);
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
