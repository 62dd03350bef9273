#pragma once
// Cells kept by key for the life of their owner, found without a lock: added only by the first
// look-ups of a study's trials, then looked up by every trial on every thread. A lock shared by
// all the threads would be written by every look-up (its count of readers), and that one line of
// memory, passed from core to core, cost more than the look-up itself; here a look-up only reads.
//
// find() may run beside add(); add() calls are the caller's to serialise (under its own lock). A
// find() beside an add() may miss the cell being added: the caller then takes its lock and looks
// again. Cells are never removed nor moved, so a cell found stays valid as long as its owner.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace qm::engine::lang {

template <class Key, class Cell, class Hash = std::hash<Key>>
class KeptCells {
public:
    KeptCells() = default;
    KeptCells(const KeptCells&) = delete;
    KeptCells& operator=(const KeptCells&) = delete;

    // The cell kept for `key`, or null when none is (or one is being added meanwhile).
    Cell* find(const Key& key) const {
        const Slots* s = slots_.load(std::memory_order_acquire);
        if (!s) return nullptr;
        for (size_t at = slotOf(key) & s->mask;; at = (at + 1) & s->mask) {
            const Entry* e = s->at[at].load(std::memory_order_acquire);
            if (!e) return nullptr;
            if (e->key == key) return &e->cell;
        }
    }

    // Keeps a new cell for `key`, which has none yet; the caller holds its lock.
    Cell* add(Key key) {
        entries_.push_back(std::make_unique<Entry>(std::move(key)));
        Entry* e = entries_.back().get();
        const Slots* s = slots_.load(std::memory_order_relaxed);
        if (!s || entries_.size() * 2 > s->mask + 1) {
            // A larger array with every entry, made whole before it is published; look-ups that
            // still read the old one find what it held.
            auto grown = std::make_unique<Slots>(s ? 2 * (s->mask + 1) : 16);
            for (const auto& each : entries_) place(*grown, each.get());
            slots_.store(grown.get(), std::memory_order_release);
            arrays_.push_back(std::move(grown));
        } else {
            place(*s, e);
        }
        return &e->cell;
    }

    size_t size() const { return entries_.size(); }  // under the caller's lock

private:
    // A key and its cell side by side: a look-up that finds the key has the cell at hand.
    struct Entry {
        explicit Entry(Key k) : key(std::move(k)) {}
        const Key key;
        mutable Cell cell;
    };
    struct Slots {
        explicit Slots(size_t n) : mask(n - 1), at(new std::atomic<const Entry*>[n]) {
            for (size_t i = 0; i < n; ++i) at[i].store(nullptr, std::memory_order_relaxed);
        }
        size_t mask;  // the count of slots (a power of two) less one
        std::unique_ptr<std::atomic<const Entry*>[]> at;
    };

    // The key's hash with its bits mixed: keys whose hashes differ only in their high bits (ids
    // that are multiples of a large power of two, or a hash that is the number itself) still
    // spread over the slots.
    static size_t slotOf(const Key& key) {
        uint64_t h = static_cast<uint64_t>(Hash{}(key));
        h ^= h >> 33;
        h *= 0xff51afd7ed558ccdULL;
        h ^= h >> 33;
        return static_cast<size_t>(h);
    }

    // Open addressing: the first free slot from the key's hash on. Half the slots stay free.
    static void place(const Slots& s, const Entry* e) {
        size_t at = slotOf(e->key) & s.mask;
        while (s.at[at].load(std::memory_order_relaxed)) at = (at + 1) & s.mask;
        s.at[at].store(e, std::memory_order_release);
    }

    std::atomic<const Slots*> slots_{nullptr};
    std::vector<std::unique_ptr<Slots>> arrays_;  // every array made: a look-up may still read an old one
    std::vector<std::unique_ptr<Entry>> entries_;
};

}  // namespace qm::engine::lang
