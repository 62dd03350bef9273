#pragma once
// The positions a simulation holds, by sec: one slot per sec, found without a search, and walked in
// sec order (which is id order) over a bit per slot, so the day loop's walks over the positions
// skip the secs held nothing in a few words. Used as an ordered map from sec to position: a held
// position stays where it is while others come and go. The positions of the secs the book is
// made for lie in one block in sec order, so a walk reads neighbouring memory rather than a
// separate allocation per position; a sec beyond it gets a slot of its own.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "engine/sim/simulator/SimState.h"

namespace qm::engine::sim::simulator {

class PositionBook {
public:
    using value_type = std::pair<const int, Position>;

    template <bool Const>
    class Iter {
    public:
        using Book = std::conditional_t<Const, const PositionBook, PositionBook>;
        using iterator_category = std::forward_iterator_tag;
        using value_type = PositionBook::value_type;
        using difference_type = std::ptrdiff_t;
        using reference = std::conditional_t<Const, const value_type&, value_type&>;
        using pointer = std::conditional_t<Const, const value_type*, value_type*>;
        Iter() = default;
        Iter(Book* b, size_t i) : book_(b), i_(i) {}
        operator Iter<true>() const { return Iter<true>(book_, i_); }
        reference operator*() const { return *book_->slots_[i_]; }
        pointer operator->() const { return book_->slots_[i_]; }
        Iter& operator++() {
            i_ = book_->nextHeld(i_ + 1);
            return *this;
        }
        Iter operator++(int) {
            Iter was = *this;
            ++*this;
            return was;
        }
        friend bool operator==(const Iter& a, const Iter& b) { return a.i_ == b.i_; }

    private:
        friend class PositionBook;
        Book* book_ = nullptr;
        size_t i_ = 0;
    };
    using iterator = Iter<false>;
    using const_iterator = Iter<true>;

    iterator begin() { return {this, nextHeld(0)}; }
    iterator end() { return {this, kEnd}; }
    const_iterator begin() const { return {this, nextHeld(0)}; }
    const_iterator end() const { return {this, kEnd}; }
    // Room in one block for the positions of secs [0, secs); only while nothing is held.
    void reserve(size_t secs) {
        if (count_ != 0 || secs <= blockSize_) return;
        block_ = std::make_unique<std::optional<value_type>[]>(secs);
        blockSize_ = secs;
        own_.clear();
        slots_.assign(slots_.size(), nullptr);
    }
    bool empty() const { return count_ == 0; }
    // Calls f(sec) for every sec held, in sec order, as a walk over the book would meet them, reading
    // only the held bits (not the positions).
    template <class F>
    void forEachHeldSec(F&& f) const {
        for (size_t w = 0; w < bits_.size(); ++w)
            for (uint64_t word = bits_[w]; word != 0; word &= word - 1)
                f(static_cast<int>(w * 64 + static_cast<size_t>(std::countr_zero(word))));
    }
    // The held bits of the slots [64 w, 64 w + 64), a bit each from the lowest.
    uint64_t heldBits(size_t w) const { return w < bits_.size() ? bits_[w] : 0; }
    size_t size() const { return count_; }

    iterator find(int sec) { return held(sec) ? iterator(this, static_cast<size_t>(sec)) : end(); }
    const_iterator find(int sec) const { return held(sec) ? const_iterator(this, static_cast<size_t>(sec)) : end(); }
    size_t count(int sec) const { return held(sec) ? 1 : 0; }
    Position& at(int sec) {
        if (!held(sec)) throw std::out_of_range("no position in this security");
        return slots_[static_cast<size_t>(sec)]->second;
    }
    // The sec's position, made empty when it has none.
    Position& operator[](int sec) {
        const size_t i = static_cast<size_t>(sec);
        if (i >= slots_.size()) {
            slots_.resize(i + 1);
            bits_.resize(i / 64 + 1, 0);
        }
        if (!slots_[i]) {
            if (i < blockSize_) {
                slots_[i] = &block_[i].emplace(sec, Position{});
            } else {
                if (i >= own_.size()) own_.resize(i + 1);
                own_[i] = std::make_unique<value_type>(sec, Position{});
                slots_[i] = own_[i].get();
            }
            bits_[i / 64] |= uint64_t{1} << (i % 64);
            ++count_;
        }
        return slots_[i]->second;
    }
    size_t erase(int sec) {
        if (!held(sec)) return 0;
        const size_t i = static_cast<size_t>(sec);
        if (i < blockSize_) block_[i].reset();
        else own_[i].reset();
        slots_[i] = nullptr;
        bits_[i / 64] &= ~(uint64_t{1} << (i % 64));
        --count_;
        return 1;
    }
    iterator erase(iterator it) {
        const size_t i = it.i_;
        erase(static_cast<int>(i));
        return {this, nextHeld(i + 1)};
    }
    template <class Pred>
    friend size_t erase_if(PositionBook& book, Pred pred) {
        size_t n = 0;
        for (auto it = book.begin(); it != book.end();) {
            if (pred(*it)) {
                it = book.erase(it);
                ++n;
            } else {
                ++it;
            }
        }
        return n;
    }

private:
    static constexpr size_t kEnd = SIZE_MAX;
    bool held(int sec) const {
        const size_t i = static_cast<size_t>(sec);
        return sec >= 0 && i < slots_.size() && (bits_[i / 64] >> (i % 64) & 1);
    }
    // The first held slot at or after i, or kEnd.
    size_t nextHeld(size_t i) const {
        size_t w = i / 64;
        if (w >= bits_.size()) return kEnd;
        uint64_t word = bits_[w] & (~uint64_t{0} << (i % 64));
        while (word == 0) {
            if (++w >= bits_.size()) return kEnd;
            word = bits_[w];
        }
        return w * 64 + static_cast<size_t>(std::countr_zero(word));
    }
    std::vector<value_type*> slots_;                      // the held position of each sec, or null
    std::unique_ptr<std::optional<value_type>[]> block_;  // the positions of secs [0, blockSize_)
    size_t blockSize_ = 0;
    std::vector<std::unique_ptr<value_type>> own_;        // beyond the block, each on its own
    std::vector<uint64_t> bits_;                          // a bit per slot: held
    size_t count_ = 0;
};

}  // namespace qm::engine::sim::simulator
