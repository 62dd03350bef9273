#include "engine/sim/SharedBars.h"

#include <algorithm>
#include <iterator>

namespace qm::engine::sim {

namespace {

size_t sharedBarsBytes(const lang::BarColumns& b) {
    size_t n = b.stamp.size() * sizeof(int64_t) + b.day.size() * sizeof(int32_t);
    for (const auto* c : {&b.open, &b.high, &b.low, &b.close, &b.volume, &b.factor, &b.time}) n += c->size() * sizeof(double);
    for (const auto& [name, col] : b.series) n += name.size() + col.size() * sizeof(double);
    return n;
}

}  // namespace

DayBuckets makeDayBuckets(const std::vector<data::DayNumber>& days, const std::vector<std::span<const data::DayNumber>>& dates) {
    DayBuckets b;
    const size_t secs = dates.size();
    b.lastBefore.assign(secs, -1);
    b.start.assign(days.size() + 1, 0);
    if (days.empty()) return b;
    // Each security's bars inside the run's period, and the run day of the first of them.
    std::vector<size_t> cursor(secs), end(secs);
    std::vector<std::vector<int>> startsOn(days.size());
    size_t total = 0;
    for (size_t si = 0; si < secs; ++si) {
        const auto& d = dates[si];
        const auto first = std::lower_bound(d.begin(), d.end(), days.front());
        const auto last = std::upper_bound(first, d.end(), days.back());
        cursor[si] = static_cast<size_t>(first - d.begin());
        end[si] = static_cast<size_t>(last - d.begin());
        if (first != d.begin()) b.lastBefore[si] = static_cast<int32_t>(cursor[si] - 1);
        if (cursor[si] == end[si]) continue;
        total += end[si] - cursor[si];
        const size_t k = static_cast<size_t>(std::lower_bound(days.begin(), days.end(), *first) - days.begin());
        startsOn[k].push_back(static_cast<int>(si));
    }
    b.items.reserve(total);
    // Day by day over the securities whose period has begun and not ended, kept in security order.
    std::vector<int> active, merged;
    for (size_t k = 0; k < days.size(); ++k) {
        if (!startsOn[k].empty()) {
            merged.clear();
            std::merge(active.begin(), active.end(), startsOn[k].begin(), startsOn[k].end(), std::back_inserter(merged));
            active.swap(merged);
        }
        bool ended = false;
        for (int si : active) {
            const size_t i = static_cast<size_t>(si);
            const auto& d = dates[i];
            size_t& t = cursor[i];
            while (t < end[i] && d[t] < days[k]) ++t;
            if (t < end[i] && d[t] == days[k]) b.items.push_back({si, static_cast<int32_t>(t++)});
            ended |= t == end[i];
        }
        if (ended) std::erase_if(active, [&](int si) { return cursor[static_cast<size_t>(si)] == end[static_cast<size_t>(si)]; });
        b.start[k + 1] = static_cast<uint32_t>(b.items.size());
    }
    return b;
}

std::shared_ptr<const lang::BarColumns> SharedBars::adjusted(size_t store, int parts, const std::function<lang::BarColumns()>& make) {
    std::shared_ptr<Cell<lang::BarColumns>> cell;
    {
        std::lock_guard lock(mutex_);
        auto it = adjusted_.find({store, parts});
        if (it != adjusted_.end()) {
            cell = it->second;
        } else if (bytes_ < maxBytes_) {
            cell = std::make_shared<Cell<lang::BarColumns>>();
            adjusted_.emplace(std::make_pair(store, parts), cell);
        }
    }
    if (!cell) return std::make_shared<const lang::BarColumns>(make());
    // Runs that ask at once wait for the first; a failed build leaves the cell for the next one.
    std::call_once(cell->once, [&] {
        auto bars = std::make_shared<const lang::BarColumns>(make());
        std::lock_guard lock(mutex_);
        bytes_ += sharedBarsBytes(*bars);
        cell->value = std::move(bars);
    });
    return cell->value;
}

std::shared_ptr<const DayBuckets> SharedBars::buckets(const std::vector<data::DayNumber>& days, const std::vector<size_t>& stores,
                                                      const std::function<DayBuckets()>& make) {
    std::shared_ptr<Cell<DayBuckets>> cell;
    {
        std::lock_guard lock(mutex_);
        auto key = std::make_pair(days, stores);
        auto it = buckets_.find(key);
        if (it != buckets_.end()) {
            cell = it->second;
        } else if (bytes_ < maxBytes_) {
            cell = std::make_shared<Cell<DayBuckets>>();
            bytes_ += (days.size() * sizeof(data::DayNumber) + stores.size() * sizeof(size_t));
            buckets_.emplace(std::move(key), cell);
        }
    }
    if (!cell) return std::make_shared<const DayBuckets>(make());
    std::call_once(cell->once, [&] {
        auto b = std::make_shared<const DayBuckets>(make());
        std::lock_guard lock(mutex_);
        bytes_ += b->bytes();
        cell->value = std::move(b);
    });
    return cell->value;
}

size_t SharedBars::bytes() const {
    std::lock_guard lock(mutex_);
    return bytes_;
}

}  // namespace qm::engine::sim
