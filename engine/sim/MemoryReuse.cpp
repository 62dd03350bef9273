#include "engine/sim/MemoryReuse.h"

#include "engine/sim/Simulation.h"

#include "engine/data/Parallel.h"

#include "core/io/Files.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>
#include <mutex>
#include <exception>
#include <new>
#include <type_traits>
#include <utility>

#include <cstdint>

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#if defined(__linux__)
#include <sys/mman.h>
#endif
#include <unistd.h>

namespace qm::engine::sim {

void oneHeapForThreads() {
#if defined(__GLIBC__)
    mallopt(M_ARENA_MAX, 1);
#endif
}

void preferLargePages(void* data, size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr uintptr_t kLarge = uintptr_t{2} << 20;
    const uintptr_t from = (reinterpret_cast<uintptr_t>(data) + kLarge - 1) & ~(kLarge - 1);
    const uintptr_t to = (reinterpret_cast<uintptr_t>(data) + bytes) & ~(kLarge - 1);
    if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);  // advice only: a refusal changes nothing
#else
    (void)data;
    (void)bytes;
#endif
}

const void* unbackedFrom(const void* data, size_t bytes) {
    constexpr uintptr_t kPage = 4096;
    const uintptr_t from = (reinterpret_cast<uintptr_t>(data) + kPage - 1) & ~(kPage - 1);
    const uintptr_t to = (reinterpret_cast<uintptr_t>(data) + bytes) & ~(kPage - 1);
    if (to <= from) return reinterpret_cast<const void*>(std::max(from, to));
#if defined(__linux__)
    // Asked a few megabytes at a time: one byte of answer per page.
    constexpr uintptr_t kStep = uintptr_t{4} << 20;
    unsigned char present[kStep / kPage];
    for (uintptr_t at = from; at < to; at += kStep) {
        const uintptr_t end = std::min(to, at + kStep);
        if (::mincore(reinterpret_cast<void*>(at), end - at, present) != 0) return reinterpret_cast<const void*>(at);
        for (uintptr_t page = 0; page < (end - at) / kPage; ++page)
            if (!(present[page] & 1)) return reinterpret_cast<const void*>(at + page * kPage);
    }
    return reinterpret_cast<const void*>(to);
#else
    return reinterpret_cast<const void*>(from);
#endif
}

void PagesAhead::add(const void* data, size_t bytes) {
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
    constexpr uintptr_t kPage = 4096;
    const uintptr_t from = reinterpret_cast<uintptr_t>(unbackedFrom(data, bytes));
    const uintptr_t to = (reinterpret_cast<uintptr_t>(data) + bytes) & ~(kPage - 1);
    if (to > from) ranges_.emplace_back(from, to - from);
#else
    (void)data;
    (void)bytes;
#endif
}

void PagesAhead::start() {
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
    wait();
    if (ranges_.empty()) return;
    try {
        thread_ = core::KeptTask([ranges = std::exchange(ranges_, {})] {
            // A step of each range in turn, from their starts: buffers filled side by side are
            // backed side by side, ahead of their writers.
            constexpr size_t kStep = size_t{2} << 20;
            for (size_t done = 0;; done += kStep) {
                bool more = false;
                for (const auto& [at, bytes] : ranges) {
                    if (done >= bytes) continue;
                    // Advice only: a refusal (an old kernel, no memory to spare) changes nothing.
                    madvise(reinterpret_cast<void*>(at + done), std::min(kStep, bytes - done), MADV_POPULATE_WRITE);
                    more = true;
                }
                if (!more) break;
            }
        });
    } catch (const std::exception&) {
        // No thread (or memory for one) to spare: the writer backs its pages itself, as it always could.
    }
#endif
}

void PagesAhead::wait() { thread_.wait(); }

namespace {

void freeRunBuffer(RunBuffer b) {
    if (b.data) ::operator delete[](b.data, std::align_val_t{64});
}

// This thread's kept buffer, freed when the thread ends.
struct KeptBuffer {
    RunBuffer b;
    ~KeptBuffer() { freeRunBuffer(b); }
};

KeptBuffer& keptBuffer() {
    thread_local KeptBuffer kept;
    return kept;
}

}  // namespace

RunBuffer takeRunBuffer(size_t bytes) {
    KeptBuffer& kept = keptBuffer();
    if (kept.b.data && kept.b.bytes >= bytes) return std::exchange(kept.b, RunBuffer{});
    RunBuffer b{::operator new[](bytes, std::align_val_t{64}), bytes};
    preferLargePages(b.data, bytes);
    return b;
}

void giveRunBuffer(RunBuffer b) {
    constexpr size_t kMaxKept = size_t{256} << 20;
    KeptBuffer& kept = keptBuffer();
    if (b.data && b.bytes <= kMaxKept && b.bytes >= kept.b.bytes) std::swap(kept.b, b);
    freeRunBuffer(b);
}

namespace {

// This thread's kept rows: all empty, with the room the last run gave back.
struct KeptRows {
    std::vector<core::DailyRow> daily;
    std::vector<core::Money> flows;
    std::vector<core::OrderRow> orders;
    std::vector<core::FillRow> fills;
    std::vector<core::TradeRow> trades;
    std::vector<core::EventRow> events;

    // Calls f(kept, run's) for each kind of row.
    template <class R, class F>
    void each(R& r, F&& f) {
        f(daily, r.daily);
        f(flows, r.flows);
        f(orders, r.orders);
        f(fills, r.fills);
        f(trades, r.trades);
        f(events, r.events);
    }
};

KeptRows& keptRows() {
    thread_local KeptRows kept;
    return kept;
}

}  // namespace

void giveRunRows(SimResult& r) {
    constexpr size_t kMaxKept = size_t{64} << 20;
    size_t bytes = 0;
    keptRows().each(r, [&](auto&, auto& rows) { bytes += rows.capacity() * sizeof(rows[0]); });
    const bool keep = bytes <= kMaxKept;
    keptRows().each(r, [keep](auto& kept, auto& rows) {
        using Rows = std::decay_t<decltype(rows)>;
        rows.clear();
        if (keep) kept = std::move(rows);  // in place of any room kept before
        rows = Rows{};
    });
}

void takeRunRows(SimResult& r) {
    keptRows().each(r, [](auto& kept, auto& rows) {
        if (rows.empty() && kept.capacity() > rows.capacity()) rows.swap(kept);
    });
}

bool growMainHeapForLargePages() {
#if defined(__GLIBC__)
    data::keepLargeHeaps();
    mallopt(M_TRIM_THRESHOLD, 2 << 30);
    constexpr size_t kBlock = size_t{60} << 20;  // under the threshold above which blocks are mapped apart
    constexpr int kBlocks = 17;                   // about 1 GiB
    char* const from = static_cast<char*>(::sbrk(0));
    void* blocks[kBlocks];
    for (auto& b : blocks) {
        b = std::malloc(kBlock);
        // The blocks are never written: without this the compiler drops each malloc with its free,
        // and the heap doesn't grow.
        asm volatile("" : : "r"(b) : "memory");
    }
    char* const to = static_cast<char*>(::sbrk(0));
    for (void* b : blocks) std::free(b);
    if (from == reinterpret_cast<char*>(-1) || to <= from) return false;
    preferLargePages(from, static_cast<size_t>(to - from));
    return true;
#else
    return false;
#endif
}

bool largePageHeapsChosen() {
    const char* given = std::getenv("GLIBC_TUNABLES");
    return given && std::string_view(given).find("glibc.malloc.hugetlb") != std::string_view::npos;
}

bool systemOffersLargePages() {
    std::string thp;
    try {
        thp = core::readFile("/sys/kernel/mm/transparent_hugepage/enabled");
    } catch (const std::exception&) {
        return false;
    }
    return thp.find("[always]") != std::string::npos || thp.find("[madvise]") != std::string::npos;
}

void startWithLargePageHeaps(char** argv) {
    // Before any thread has a heap of its own: a thread's heap takes its room at its start, and
    // only room taken that way at once is advised for huge pages with the setting.
    data::keepLargeHeaps();
    if (largePageHeapsChosen() || !systemOffersLargePages()) return;
    const char* given = std::getenv("GLIBC_TUNABLES");
    std::string tunables = given ? given : "";
    tunables += tunables.empty() ? "glibc.malloc.hugetlb=1" : ":glibc.malloc.hugetlb=1";
    if (::setenv("GLIBC_TUNABLES", tunables.c_str(), 1) != 0) return;
    ::execv("/proc/self/exe", argv);
    // Still here: go on without.
    if (given) ::setenv("GLIBC_TUNABLES", given, 1);
    else ::unsetenv("GLIBC_TUNABLES");
}

}  // namespace qm::engine::sim
