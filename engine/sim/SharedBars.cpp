#include "engine/sim/SharedBars.h"

#include "engine/sim/MemoryReuse.h"
#include "engine/sim/WorkThreads.h"

#include <algorithm>
#include <functional>
#include <iterator>
#include <new>
#include <thread>

namespace qm::engine::sim {

namespace {

size_t sharedBarsBytes(const lang::BarColumns& b) {
    size_t n = b.stamp.size() * sizeof(int64_t) + b.day.size() * sizeof(int32_t);
    for (const auto* c : {&b.open, &b.high, &b.low, &b.close, &b.volume, &b.factor, &b.time}) n += c->size() * sizeof(double);
    for (const auto& [name, col] : b.series) n += name.size() + col.size() * sizeof(double);
    return n;
}

}  // namespace

DayBuckets makeDayBuckets(const std::vector<data::DayNumber>& days, const std::vector<std::span<const data::DayNumber>>& dates,
                          size_t threads) {
    DayBuckets b;
    const size_t secs = dates.size();
    b.lastBefore.assign(secs, -1);
    b.start.assign(days.size() + 1, 0);
    b.lineFrom.assign(secs, -1);
    b.lineBars.assign(secs, 0);
    b.offStart.assign(days.size() + 1, 0);
    if (days.empty() || secs == 0) return b;
    // Each security's bars inside the run's period.
    std::vector<size_t> first(secs), last(secs);
    for (size_t si = 0; si < secs; ++si) {
        const auto& d = dates[si];
        const auto f = std::lower_bound(d.begin(), d.end(), days.front());
        first[si] = static_cast<size_t>(f - d.begin());
        last[si] = static_cast<size_t>(std::upper_bound(f, d.end(), days.back()) - d.begin());
        if (first[si] > 0) b.lastBefore[si] = static_cast<int32_t>(first[si] - 1);
    }
    // A security whose bars in the period fall on consecutive run days, one bar a day, from run
    // day lined[si] on (most do): its bars are placed without a search. lined[si] is nDays for
    // any other security, and for all when the run days aren't strictly rising.
    const size_t nDays = days.size();
    std::vector<size_t> lined(secs, nDays);
    if (std::adjacent_find(days.begin(), days.end(), std::greater_equal<>()) == days.end()) {
        for (size_t si = 0; si < secs; ++si) {
            const auto& d = dates[si];
            if (first[si] == last[si]) continue;
            const size_t k = static_cast<size_t>(std::lower_bound(days.begin(), days.end(), d[first[si]]) - days.begin());
            const size_t n = last[si] - first[si];
            if (k + n <= nDays && std::equal(d.begin() + static_cast<ptrdiff_t>(first[si]), d.begin() + static_cast<ptrdiff_t>(last[si]),
                                             days.begin() + static_cast<ptrdiff_t>(k)))
                lined[si] = k;
        }
    }
    // Calls f(k, t) for the security's first bar t on each run day k, in time order; bars on other
    // days are left out.
    auto walk = [&](size_t si, auto&& f) {
        const auto& d = dates[si];
        if (first[si] == last[si]) return;
        if (lined[si] < nDays) {
            for (size_t t = first[si], k = lined[si]; t < last[si]; ++t, ++k) f(k, t);
            return;
        }
        size_t k = static_cast<size_t>(std::lower_bound(days.begin(), days.end(), d[first[si]]) - days.begin());
        size_t taken = days.size();
        for (size_t t = first[si]; t < last[si]; ++t) {
            while (days[k] < d[t]) ++k;  // d[t] <= days.back(): stops inside
            if (days[k] == d[t] && k != taken) {
                f(k, t);
                taken = k;
            }
        }
    };
    // The lines, and the items of the securities off them, laid out by day in security order;
    // without a line, none (every item is off one).
    if (std::find_if(lined.begin(), lined.end(), [&](size_t k) { return k < nDays; }) == lined.end()) {
        b.lineFrom.clear();
        b.lineBars.clear();
        b.offStart.clear();
    } else {
        for (size_t si = 0; si < secs; ++si)
            if (lined[si] < nDays) {
                b.lineFrom[si] = static_cast<int32_t>(lined[si]);
                b.lineBars[si] = static_cast<int32_t>(last[si] - first[si]);
            } else {
                walk(si, [&](size_t k, size_t) { ++b.offStart[k + 1]; });
            }
        for (size_t k = 0; k < nDays; ++k) b.offStart[k + 1] += b.offStart[k];
        b.offItems.resize(b.offStart[nDays]);
        std::vector<uint32_t> next(b.offStart.begin(), b.offStart.end() - 1);
        for (size_t si = 0; si < secs; ++si)
            if (lined[si] == nDays)
                walk(si, [&](size_t k, size_t t) { b.offItems[next[k]++] = {static_cast<int>(si), static_cast<int32_t>(t)}; });
    }
    // Securities in consecutive parts, one part per thread. Each part counts its bars per day;
    // every day's items are then laid out part after part, so each part writes its own places and
    // the items are in security order whichever thread wrote them.
    const size_t parts = std::max<size_t>(1, std::min(threads, secs));
    std::vector<std::vector<uint32_t>> at(parts);
    auto partRange = [&](size_t p) { return std::pair{secs * p / parts, secs * (p + 1) / parts}; };
    auto inParts = [&](auto&& job) { runParts(parts, job); };
    for (auto& a : at) a.assign(nDays, 0);
    inParts([&](size_t p) {
        auto& count = at[p];
        const auto [from, to] = partRange(p);
        for (size_t si = from; si < to; ++si) walk(si, [&](size_t k, size_t) { ++count[k]; });
    });
    uint32_t total = 0;
    for (size_t k = 0; k < nDays; ++k) {
        for (size_t p = 0; p < parts; ++p) {
            const uint32_t c = at[p][k];
            at[p][k] = total;  // where the part's first item of the day goes
            total += c;
        }
        b.start[k + 1] = total;
    }
    b.items.reserve(total);
    preferLargePages(b.items.data(), total * sizeof(b.items[0]));
    b.items.resize(total);
    // Placed a block of days at a time: each security's bars of the block go to the few days'
    // places the block has, rather than to one place per day of the whole run.
    constexpr size_t kBlockDays = 64;
    inParts([&](size_t p) {
        auto& next = at[p];
        auto* items = b.items.data();
        const auto [from, to] = partRange(p);
        // Per security of the part: its next bar, the run day reached, and the last day taken.
        struct Cursor {
            size_t t, k, taken;
        };
        std::vector<Cursor> cur(to - from);
        for (size_t si = from; si < to; ++si) {
            const auto& d = dates[si];
            const size_t k = first[si] == last[si] ? nDays
                                                   : static_cast<size_t>(std::lower_bound(days.begin(), days.end(), d[first[si]]) - days.begin());
            cur[si - from] = {first[si], k, nDays};
        }
        for (size_t k0 = 0; k0 < nDays; k0 += kBlockDays) {
            const data::DayNumber blockEnd = days[std::min(nDays, k0 + kBlockDays) - 1];
            const size_t k1 = std::min(nDays, k0 + kBlockDays);
            for (size_t si = from; si < to; ++si) {
                if (const size_t k = lined[si]; k < nDays) {
                    // Its bars of the block's days, one a day.
                    const size_t end = k + (last[si] - first[si]);
                    for (size_t kk = std::max(k0, k); kk < std::min(k1, end); ++kk)
                        items[next[kk]++] = {static_cast<int>(si), static_cast<int32_t>(first[si] + (kk - k))};
                    continue;
                }
                Cursor& c = cur[si - from];
                const auto& d = dates[si];
                const size_t end = last[si];
                size_t t = c.t, k = c.k, taken = c.taken;
                for (; t < end && d[t] <= blockEnd; ++t) {
                    while (days[k] < d[t]) ++k;  // d[t] <= blockEnd: stops inside the block
                    if (days[k] == d[t] && k != taken) {
                        items[next[k]++] = {static_cast<int>(si), static_cast<int32_t>(t)};
                        taken = k;
                    }
                }
                c = {t, k, taken};
            }
        }
    });
    return b;
}

std::shared_ptr<const lang::BarColumns> SharedBars::adjusted(size_t store, int parts, const std::function<lang::BarColumns()>& make) {
    const std::pair<size_t, int> key{store, parts};
    using Bars = std::shared_ptr<const lang::BarColumns>;
    Cell<lang::BarColumns>* cell = adjusted_.find(key);
    if (cell)
        if (const lang::BarColumns* made = cell->made.load(std::memory_order_acquire)) return Bars(Bars(), made);
    if (!cell) {
        std::unique_lock lock(mutex_);
        cell = adjusted_.find(key);
        if (!cell && bytes_.load() < maxBytes_) cell = adjusted_.add(key);
    }
    if (!cell) return std::make_shared<const lang::BarColumns>(make());
    // Runs that ask at once wait for the first; a failed build leaves the cell for the next one.
    std::call_once(cell->once, [&] {
        auto bars = std::make_shared<const lang::BarColumns>(make());
        bytes_ += sharedBarsBytes(*bars);
        cell->value = std::move(bars);
        cell->made.store(cell->value.get(), std::memory_order_release);
    });
    return Bars(Bars(), cell->value.get());
}

std::shared_ptr<const DayBuckets> SharedBars::buckets(const std::vector<data::DayNumber>& days, const std::vector<size_t>& stores,
                                                      const std::function<DayBuckets()>& make) {
    Cell<DayBuckets>* cell = nullptr;
    auto key = std::make_pair(days, stores);
    {
        std::shared_lock lock(mutex_);
        if (auto it = buckets_.find(key); it != buckets_.end()) cell = it->second.get();
    }
    if (!cell) {
        std::unique_lock lock(mutex_);
        if (auto it = buckets_.find(key); it != buckets_.end()) {
            cell = it->second.get();
        } else if (bytes_.load() < maxBytes_) {
            bytes_ += days.size() * sizeof(data::DayNumber) + stores.size() * sizeof(size_t);
            cell = buckets_.emplace(std::move(key), std::make_unique<Cell<DayBuckets>>()).first->second.get();
        }
    }
    if (!cell) return std::make_shared<const DayBuckets>(make());
    std::call_once(cell->once, [&] {
        auto b = std::make_shared<const DayBuckets>(make());
        bytes_ += b->bytes();
        cell->value = std::move(b);
    });
    return cell->value;
}

ScoreRows::ScoreRows(size_t n, size_t parts)
    : data(static_cast<double*>(::operator new[](std::max<size_t>(n, 1) * sizeof(double), std::align_val_t{64}))),
      cells(n),
      parts_(parts),
      states_(new std::atomic<uint8_t>[std::max<size_t>(parts, 1)]) {
    for (size_t p = 0; p < parts; ++p) states_[p].store(kFree, std::memory_order_relaxed);
}

ScoreRows::~ScoreRows() { ::operator delete[](data, std::align_val_t{64}); }

void ScoreRows::waitWhole() const {
    // A part taken is written at once, without a wait or a failure between: the wait is short.
    for (size_t p = 0; p < parts_; ++p)
        while (states_[p].load(std::memory_order_acquire) != kWritten) std::this_thread::yield();
}

std::shared_ptr<ScoreRows> SharedBars::sharedScoreRows(const ScoreRowsKey& key, const std::vector<uint8_t>& written, size_t parts) {
    std::unique_lock lock(mutex_);
    if (auto it = scoreRows_.find(key); it != scoreRows_.end()) return it->second->written == written ? it->second : nullptr;
    const size_t cells = key.days.size() * key.width;
    const size_t add = cells * sizeof(double) + written.size() + key.days.size() * sizeof(data::DayNumber) +
                       key.stores.size() * sizeof(size_t);
    if (bytes_.load() + add > maxBytes_) return nullptr;
    bytes_ += add;
    auto rows = std::make_shared<ScoreRows>(cells, parts);
    rows->written = written;
    scoreRows_.emplace(key, rows);
    return rows;
}

size_t SharedBars::bytes() const { return bytes_.load(); }

}  // namespace qm::engine::sim
