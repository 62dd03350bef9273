/*
 * Checks and orders a list of given fills, hands them out day by day, and supplies the integer
 * arithmetic for booking them. The constructor sorts fills and cash by day, which the cursor walk
 * relies on; the cursors belong to the caller, so the lists themselves never change after that.
 */
#include "engine/sim/GivenFills.h"

#include <algorithm>
#include <map>
#include <stdexcept>

namespace qm::engine::sim {

// Buying 50 against a short of 30 closes 30 and opens 20; from flat, or on the side already held,
// all of it opens.
GivenSplit splitGivenFill(int64_t held, bool buy, int64_t steps) {
    GivenSplit s;
    const bool reduces = buy ? held < 0 : held > 0;
    s.closing = reduces ? std::min(steps, held < 0 ? -held : held) : 0;
    s.opening = steps - s.closing;
    return s;
}

int64_t givenShare(int64_t whole, int64_t part, int64_t of) {
    const __int128 p = static_cast<__int128>(whole) * part;
    __int128 q = p / of;
    const __int128 r = p % of;
    // The remainder has the sign of the product, so its size is compared and the quotient moves
    // away from zero: 5 × 1 ÷ 2 gives 3, and -5 gives -3.
    if (2 * (r < 0 ? -r : r) >= of) q += p < 0 ? -1 : 1;
    return static_cast<int64_t>(q);
}

// 1250 steps at 2 decimals are 125 at 1 decimal, but have no exact count at 0 decimals.
std::optional<int64_t> givenSteps(int64_t steps, int from, int to) {
    __int128 v = steps;
    for (int i = from; i < to; ++i) v *= 10;
    for (int i = to; i < from; ++i) {
        if (v % 10 != 0) return std::nullopt;
        v /= 10;
    }
    if (v > INT64_MAX || v < INT64_MIN) return std::nullopt;
    return static_cast<int64_t>(v);
}

namespace {

// Relies on the list being sorted by day. The span points into the list, so it is valid only as
// long as the list is.
template <class T>
std::span<const T> givenThrough(const std::vector<T>& list, const core::Day& day, size_t& cursor) {
    const size_t from = std::min(cursor, list.size());
    size_t to = from;
    while (to < list.size() && !(day < list[to].day)) ++to;
    cursor = to;
    return std::span<const T>(list).subspan(from, to - from);
}

}  // namespace

GivenFills::GivenFills(std::vector<GivenFill> fills, std::vector<GivenCash> cash)
    : fills_(std::move(fills)), cash_(std::move(cash)) {
    for (const auto& f : fills_) {
        const std::string which = "fill " + std::to_string(f.number) + " of " + f.day.iso();
        if (f.qty.steps <= 0) throw std::invalid_argument("The " + which + " has no quantity.");
        if (f.qty.decimals < 0 || f.qty.decimals > 8)
            throw std::invalid_argument("The " + which + " has a quantity with more than 8 decimals.");
        if (f.price.micros < 0) throw std::invalid_argument("The " + which + " has a negative price.");
    }
    std::stable_sort(fills_.begin(), fills_.end(), [](const GivenFill& a, const GivenFill& b) { return a.day < b.day; });
    std::stable_sort(cash_.begin(), cash_.end(), [](const GivenCash& a, const GivenCash& b) { return a.day < b.day; });
    // Positions in units, compared at a common scale of 8 decimals.
    std::map<int64_t, __int128> held;
    // Runs after the sort, so each sale is compared with what the earlier fills left; a sale from
    // flat or from a short also counts.
    for (const auto& f : fills_) {
        __int128 q = f.qty.steps;
        for (int i = f.qty.decimals; i < 8; ++i) q *= 10;
        __int128& h = held[f.security];
        if (!f.buy && q > h) opensShorts_ = true;
        h += f.buy ? q : -q;
    }
}

std::span<const GivenFill> GivenFills::through(const core::Day& day, size_t& cursor) const {
    return givenThrough(fills_, day, cursor);
}

std::span<const GivenCash> GivenFills::cashThrough(const core::Day& day, size_t& cursor) const {
    return givenThrough(cash_, day, cursor);
}

}  // namespace qm::engine::sim
