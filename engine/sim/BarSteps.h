#pragma once
// The steps of a run on intraday bars: every bar moment (day and minute) any of the run's
// securities has, in time order, with the securities that have a bar at each.
//
// A run on daily bars steps through days; one on intraday bars steps through these moments. A
// day's first step carries its interest, dividends and splits; its last step its delistings,
// margin check and daily record.
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "engine/data/Store.h"
#include "engine/sim/BucketItems.h"

namespace qm::engine::sim {

struct BarSteps {
    std::vector<data::DayNumber> day;  // per step: its session day
    std::vector<int> minute;           // per step: minute of the day, -1 for a day no security has a bar
    std::vector<uint8_t> first, last;  // per step: the first / last step of its day
    // Per step s, items[start[s] .. start[s + 1]) are the (security, bar) pairs with a bar then,
    // in security order.
    std::vector<uint32_t> start;
    BucketItems items;

    size_t size() const { return day.size(); }
};

// The steps over the run's `days` (sorted, unique). `bars[i]` are security i's bars (sorted by
// day and minute) and `spans[i]` the range of them inside the run's period; bars on a day the run
// doesn't have are left out. Every run day gets at least one step.
BarSteps barSteps(std::span<const data::DayNumber> days, std::span<const data::BarColumns> bars,
                  std::span<const std::pair<size_t, size_t>> spans);

// Per step: the flag of its day (`perDay`, parallel to the run's `days`) on the day's last step,
// 0 on every other step. A day's decision made at its close is taken at its last bar.
std::vector<uint8_t> onLastSteps(const BarSteps& steps, std::span<const data::DayNumber> days,
                                 std::span<const uint8_t> perDay);

}  // namespace qm::engine::sim
