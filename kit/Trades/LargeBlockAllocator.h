#pragma once
// An allocator for long arrays of items made at once (a run's 100,000 trade items take about
// 40 MB). A block of several megabytes is aligned to 2 MB and offered to the kernel for large
// pages, so it is backed a few megabytes at a time instead of one 4 KB page per fault: on a busy
// or virtual machine those faults cost more than making the items. Smaller blocks come from the
// usual heap.
#include <sys/mman.h>

#include <cstddef>
#include <cstdlib>
#include <new>

namespace qm::kit {

template <class T>
struct LargeBlockAllocator {
    using value_type = T;

    LargeBlockAllocator() noexcept = default;
    template <class U>
    LargeBlockAllocator(const LargeBlockAllocator<U>&) noexcept {}

    T* allocate(std::size_t n) {
        const std::size_t bytes = n * sizeof(T);
        if (!large(bytes)) return static_cast<T*>(::operator new(bytes, std::align_val_t(alignof(T))));
        const std::size_t rounded = (bytes + pageSize - 1) / pageSize * pageSize;
        void* p = std::aligned_alloc(pageSize, rounded);
        if (!p) throw std::bad_alloc();
        ::madvise(p, rounded, MADV_HUGEPAGE);  // a hint: without large pages the block still works
        return static_cast<T*>(p);
    }

    void deallocate(T* p, std::size_t n) noexcept {
        const std::size_t bytes = n * sizeof(T);
        if (!large(bytes)) ::operator delete(p, std::align_val_t(alignof(T)));
        else std::free(p);
    }

    friend bool operator==(const LargeBlockAllocator&, const LargeBlockAllocator&) noexcept { return true; }

private:
    static constexpr std::size_t pageSize = std::size_t(2) << 20;
    static bool large(std::size_t bytes) { return bytes >= 2 * pageSize; }
};

}  // namespace qm::kit
