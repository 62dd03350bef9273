#pragma once
// Work shared by a few threads, each taking parts until none is left.
#include <cstddef>
#include <exception>
#include <functional>
#include <thread>
#include <vector>

namespace qm::engine::sim {

// Runs `work` on `threads` threads, the calling thread among them, and waits for them all; then
// rethrows the first failure `work` kept in `failures` (one slot per part, in part order), so the
// failure is the one a single pass would meet first, whichever thread met it.
inline void runOnThreads(size_t threads, const std::function<void()>& work, const std::vector<std::exception_ptr>& failures) {
    std::vector<std::thread> pool;
    for (size_t t = 1; t < threads; ++t) pool.emplace_back(work);
    work();
    for (auto& t : pool) t.join();
    for (const auto& f : failures)
        if (f) std::rethrow_exception(f);
}

// Runs job(p) for every part p in [0, parts), each on its own thread (part 0 on the calling one),
// and waits for them all; `job` must not throw.
template <class Job>
void runParts(size_t parts, const Job& job) {
    std::vector<std::thread> pool;
    for (size_t p = 1; p < parts; ++p) pool.emplace_back([&job, p] { job(p); });
    if (parts > 0) job(0);
    for (auto& t : pool) t.join();
}

}  // namespace qm::engine::sim
