/*
 * Merges the intraday bars of all securities into one time line of steps and groups the bars under
 * them. Each moment becomes a sortable integer key; the sorted keys without repeats are the steps,
 * and a counting pass followed by a filling pass puts every bar of the run under its step.
 * onLastSteps then spreads per-day flags over that time line.
 */
#include "engine/sim/BarSteps.h"

#include <algorithm>

namespace qm::engine::sim {

namespace {

// A moment as one number that sorts by day, then minute (-1, a day without bars, first).
int64_t barStepKey(data::DayNumber d, int minute) { return static_cast<int64_t>(d) * 2048 + (minute + 1); }
// The shift and the mask undo the factor 2048: day 3, minute 570 gives 6144 + 571 = 6715, which
// reads back as 3 and 570. This holds while minute + 1 stays within 0 to 2047.
data::DayNumber barStepDay(int64_t key) { return static_cast<data::DayNumber>(key >> 11); }
int barStepMinute(int64_t key) { return static_cast<int>(key & 2047) - 1; }

}  // namespace

BarSteps barSteps(std::span<const data::DayNumber> days, std::span<const data::BarColumns> bars,
                  std::span<const std::pair<size_t, size_t>> spans) {
    auto inRun = [&](data::DayNumber d) { return std::binary_search(days.begin(), days.end(), d); };
    auto minuteOf = [](const data::BarColumns& b, size_t t) { return b.minute.empty() ? 0 : static_cast<int>(b.minute[t]); };

    std::vector<int64_t> keys;
    for (size_t i = 0; i < bars.size(); ++i)
        for (size_t t = spans[i].first; t < spans[i].second; ++t)
            if (inRun(bars[i].date[t])) keys.push_back(barStepKey(bars[i].date[t], minuteOf(bars[i], t)));
    // A run day on which no security has a bar still closes: it gets one step of its own.
    {
        std::vector<uint8_t> has(days.size(), 0);
        for (int64_t k : keys) {
            const data::DayNumber d = barStepDay(k);
            // Every key's day has passed inRun, so lower_bound lands on that day itself and the
            // index stays inside the vector.
            has[static_cast<size_t>(std::lower_bound(days.begin(), days.end(), d) - days.begin())] = 1;
        }
        for (size_t k = 0; k < days.size(); ++k)
            if (!has[k]) keys.push_back(barStepKey(days[k], -1));
    }
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());

    BarSteps s;
    const size_t n = keys.size();
    s.day.resize(n);
    s.minute.resize(n);
    s.first.assign(n, 0);
    s.last.assign(n, 0);
    for (size_t k = 0; k < n; ++k) {
        s.day[k] = barStepDay(keys[k]);
        s.minute[k] = barStepMinute(keys[k]);
    }
    for (size_t k = 0; k < n; ++k) {
        s.first[k] = k == 0 || s.day[k - 1] != s.day[k];
        s.last[k] = k + 1 == n || s.day[k + 1] != s.day[k];
    }

    // Counts sit one place up so that a running sum gives the starts: steps with 2, 0 and 3 bars
    // give counts 0, 2, 0, 3 and starts 0, 2, 2, 5.
    std::vector<uint32_t> count(n + 1, 0);
    auto stepOf = [&](const data::BarColumns& b, size_t t) {
        return static_cast<size_t>(std::lower_bound(keys.begin(), keys.end(), barStepKey(b.date[t], minuteOf(b, t))) -
                                   keys.begin());
    };
    for (size_t i = 0; i < bars.size(); ++i)
        for (size_t t = spans[i].first; t < spans[i].second; ++t)
            if (inRun(bars[i].date[t])) ++count[stepOf(bars[i], t) + 1];
    s.start.assign(n + 1, 0);
    for (size_t k = 0; k < n; ++k) s.start[k + 1] = s.start[k] + count[k + 1];
    s.items.resize(s.start.back());
    // Each step's next free slot. Taking securities in order keeps a step's items in security
    // order. The filter below must match the counting loop's, since resize leaves items unset.
    std::vector<uint32_t> fill(s.start.begin(), s.start.end() - 1);
    for (size_t i = 0; i < bars.size(); ++i)
        for (size_t t = spans[i].first; t < spans[i].second; ++t)
            if (inRun(bars[i].date[t])) s.items[fill[stepOf(bars[i], t)]++] = {static_cast<int>(i), static_cast<int32_t>(t)};
    return s;
}

std::vector<uint8_t> onLastSteps(const BarSteps& steps, std::span<const data::DayNumber> days,
                                 std::span<const uint8_t> perDay) {
    std::vector<uint8_t> out(steps.size(), 0);
    for (size_t k = 0; k < steps.size(); ++k) {
        if (!steps.last[k]) continue;
        const auto at = std::lower_bound(days.begin(), days.end(), steps.day[k]);
        // A step whose day isn't in `days` keeps 0.
        if (at != days.end() && *at == steps.day[k]) out[k] = perDay[static_cast<size_t>(at - days.begin())];
    }
    return out;
}

}  // namespace qm::engine::sim
