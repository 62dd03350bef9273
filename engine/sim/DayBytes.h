#pragma once
// One byte per item of a run's day buckets, in the buckets' order: what the day loop reads of each
// security with a bar on a day, laid out day by day so that a day's bytes are read in one sweep
// instead of one look into each security's column.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/sim/MemoryReuse.h"
#include "engine/sim/SharedBars.h"
#include "engine/sim/WorkThreads.h"

namespace qm::engine::sim {

// byteOf(sec, bar) for every (sec, bar) of the buckets, worked out on up to `threads` threads;
// byteOf must not throw and may be called from several threads at once.
template <class ByteOf>
std::vector<uint8_t> bytesByDay(const DayBuckets& buckets, size_t threads, const ByteOf& byteOf) {
    const size_t n = buckets.items.size();
    std::vector<uint8_t> out;
    out.reserve(n);
    preferLargePages(out.data(), n);
    out.resize(n);
    constexpr size_t kLeast = size_t{1} << 16;  // items worth a thread
    const size_t parts = std::max<size_t>(1, std::min(threads, n / kLeast));
    auto work = [&](size_t p) {
        const size_t from = n * p / parts, to = n * (p + 1) / parts;
        for (size_t i = from; i < to; ++i) out[i] = byteOf(buckets.items[i].first, buckets.items[i].second);
    };
    runParts(parts, work);
    return out;
}

}  // namespace qm::engine::sim
