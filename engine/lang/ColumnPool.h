#pragma once
// Buffers of finished columns, kept per thread and reused by the next columns made on the same
// thread (the evaluator's operators and the kernels' results) rather than given back to the
// allocator, which would hand out fresh pages to be touched again.
#include <algorithm>
#include <cstddef>
#include <memory>
#include <vector>

namespace qm::engine::lang {

// Whether this thread's pool is made, and whether it has ended with the thread: flags without a
// destructor, readable until the thread is gone.
inline bool& columnPoolMade() {
    thread_local bool made = false;
    return made;
}
inline bool& columnPoolEnded() {
    thread_local bool ended = false;
    return ended;
}

struct ColumnPool {
    static constexpr size_t maxBytes = size_t{32} << 20;
    ColumnPool() { columnPoolMade() = true; }
    ~ColumnPool() { columnPoolEnded() = true; }
    ColumnPool(const ColumnPool&) = delete;
    ColumnPool& operator=(const ColumnPool&) = delete;
    std::vector<std::vector<double>> free;
    size_t bytes = 0;
    size_t untaken = 0;  // the oldest buffers, none of them taken since the last letGoUntaken()
    // A column of n values; its values are whatever the buffer held. One of the last few buffers
    // given that holds n values already is taken first: a shorter one grows by values cleared
    // first (securities' columns differ in length).
    std::vector<double> take(size_t n) {
        std::vector<double> c;
        if (!free.empty()) {
            size_t pick = free.size() - 1;
            for (size_t k = 1; k < 4 && k < free.size() && free[pick].size() < n; ++k)
                if (free[free.size() - 1 - k].size() >= n) pick = free.size() - 1 - k;
            if (pick != free.size() - 1) {
                // The last buffer moves to the picked one's place: among the untaken ones only if it
                // was one of them itself.
                if (free.size() - 1 >= untaken) untaken = std::min(untaken, pick);
                std::swap(free[pick], free.back());
            }
            c = std::move(free.back());
            free.pop_back();
            bytes -= c.capacity() * sizeof(double);
            untaken = std::min(untaken, free.size());
        }
        c.resize(n);
        return c;
    }
    // A column of n values, each `value`.
    std::vector<double> take(size_t n, double value) {
        if (free.empty()) return std::vector<double>(n, value);  // written once, not zeroed first
        std::vector<double> c = take(n);
        std::fill(c.begin(), c.end(), value);
        return c;
    }
    void give(std::vector<double>&& c) {
        const size_t b = c.capacity() * sizeof(double);
        if (b == 0 || bytes + b > maxBytes) return;
        bytes += b;
        free.push_back(std::move(c));
    }
    // Hands the buffers no column took since the last call back to the allocator. Columns made
    // elsewhere (copies, other threads' columns let go of here) come in on top of what the pool
    // gives out, so without this a thread doing the same work over and over (a study's trials)
    // fills its pool to the limit with buffers it never takes again, each a page the system had
    // to clear; the allocator reuses them for the allocations that fed the pool instead.
    void letGoUntaken() {
        for (size_t i = 0; i < untaken; ++i) bytes -= free[i].capacity() * sizeof(double);
        free.erase(free.begin(), free.begin() + static_cast<std::ptrdiff_t>(untaken));
        untaken = free.size();
    }
};

// This thread's pool.
inline ColumnPool& columnPool() {
    thread_local ColumnPool p;
    return p;
}

// A finished column shared with its readers; its buffer goes to the pool of the thread that lets
// go of it last, when that thread's pool is made and not yet ended, so that the next columns made
// there take it rather than fresh memory.
inline std::shared_ptr<const std::vector<double>> pooledColumn(std::vector<double>&& c) {
    return std::shared_ptr<const std::vector<double>>(new std::vector<double>(std::move(c)), [](const std::vector<double>* p) {
        auto* owned = const_cast<std::vector<double>*>(p);  // made above, not const
        if (columnPoolMade() && !columnPoolEnded()) columnPool().give(std::move(*owned));
        delete owned;
    });
}

}  // namespace qm::engine::lang
