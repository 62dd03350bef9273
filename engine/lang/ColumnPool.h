#pragma once
// Buffers of finished columns, kept per thread and reused by the next columns made on the same
// thread (the evaluator's operators and the kernels' results) rather than given back to the
// allocator, which would hand out fresh pages to be touched again.
#include <algorithm>
#include <cstddef>
#include <vector>

namespace qm::engine::lang {

struct ColumnPool {
    static constexpr size_t maxBytes = size_t{32} << 20;
    std::vector<std::vector<double>> free;
    size_t bytes = 0;
    // A column of n values; its values are whatever the buffer held.
    std::vector<double> take(size_t n) {
        std::vector<double> c;
        if (!free.empty()) {
            c = std::move(free.back());
            free.pop_back();
            bytes -= c.capacity() * sizeof(double);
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
};

// This thread's pool.
inline ColumnPool& columnPool() {
    thread_local ColumnPool p;
    return p;
}

}  // namespace qm::engine::lang
