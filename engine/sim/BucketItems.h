#pragma once
// The (security, bar) items of a run's day or bar-step buckets: one vector per run, millions of
// items long on a wide run, each written once right after it is sized. Sizing it leaves the new
// items as the allocation has them rather than clearing them first, a pass over the whole buffer
// that every item is then written over anyway.
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace qm::engine::sim {

// std::allocator, except that an element made without a value is left unset. For element types
// whose every value is valid (plain numbers and pairs of them).
template <class T>
struct UnsetAllocator : std::allocator<T> {
    using value_type = T;
    template <class U>
    struct rebind {
        using other = UnsetAllocator<U>;
    };
    UnsetAllocator() noexcept = default;
    template <class U>
    UnsetAllocator(const UnsetAllocator<U>&) noexcept {}
    template <class U>
    void construct(U*) noexcept {}
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};
template <class T, class U>
bool operator==(const UnsetAllocator<T>&, const UnsetAllocator<U>&) noexcept {
    return true;
}

using BucketItem = std::pair<int, int32_t>;
// Sized by resize, the items must all be written before any is read.
using BucketItems = std::vector<BucketItem, UnsetAllocator<BucketItem>>;

}  // namespace qm::engine::sim
