#include "engine/sim/SharedBars.h"

namespace qm::engine::sim {

namespace {

size_t sharedBarsBytes(const lang::BarColumns& b) {
    size_t n = b.stamp.size() * sizeof(int64_t) + b.day.size() * sizeof(int32_t);
    for (const auto* c : {&b.open, &b.high, &b.low, &b.close, &b.volume, &b.factor, &b.time}) n += c->size() * sizeof(double);
    for (const auto& [name, col] : b.series) n += name.size() + col.size() * sizeof(double);
    return n;
}

}  // namespace

std::shared_ptr<const lang::BarColumns> SharedBars::adjusted(size_t store, const std::function<lang::BarColumns()>& make) {
    std::shared_ptr<Cell<lang::BarColumns>> cell;
    {
        std::lock_guard lock(mutex_);
        auto it = adjusted_.find(store);
        if (it != adjusted_.end()) {
            cell = it->second;
        } else if (bytes_ < maxBytes_) {
            cell = std::make_shared<Cell<lang::BarColumns>>();
            adjusted_.emplace(store, cell);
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
