#pragma once
// The random numbers and summaries the statistics share: a seeded splitmix64 generator, the
// stationary block bootstrap of a series, and the mean and percentiles of a sample.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "core/results/Distribution.h"

namespace qm::engine::stats {

// One splitmix64 step from `z`: z advanced by the golden gamma, then mixed. Also a good hash of
// a 64-bit value, for draws keyed by what they are for rather than by their order.
inline uint64_t splitmix64Mix(uint64_t z) {
    z += 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// splitmix64: a small, fast generator whose whole stream is fixed by its seed.
class SplitMix64 {
public:
    explicit SplitMix64(uint64_t seed) : state_(seed) {}

    uint64_t next() {
        const uint64_t z = state_;
        state_ += gamma;
        return splitmix64Mix(z);
    }
    // Uniform in [0, 1), 53 random bits.
    double unit() { return static_cast<double>(bits53()) * 0x1.0p-53; }
    // The 53 random bits unit() scales, as an integer.
    uint64_t bits53() { return next() >> 11; }
    // Uniform in [0, n) without modulo bias; n must be above 0.
    uint64_t below(uint64_t n);
    // Where the stream stands: the k-th draw from here is splitmix64Mix(state() + k * gamma), so
    // draws ahead can be worked out without taking them.
    static constexpr uint64_t gamma = 0x9E3779B97F4A7C15ull;
    uint64_t state() const { return state_; }
    // Passes over the next `draws` draws.
    void skip(uint64_t draws) { state_ += draws * gamma; }

private:
    uint64_t state_;
};

// The stationary bootstrap of Politis and Romano: a resample of n indices made of blocks of
// consecutive indices (wrapping round at the end) whose lengths are geometric with the given mean.
// Every draw continues the same random stream, so a sequence of draws is fixed by the seed.
class StationaryBootstrap {
public:
    StationaryBootstrap(size_t n, double meanBlock, uint64_t seed);

    // A run of consecutive positions [start, start + length).
    struct Segment {
        size_t start = 0;
        size_t length = 0;
    };
    // The next resample as runs of consecutive positions, n positions in all; a block that wraps
    // round the end continues as a second segment from 0.
    void drawSegments(std::vector<Segment>& segments);
    // The next resample as n positions (the same stream as `drawSegments`).
    void draw(std::vector<size_t>& indices);
    // Passes over the next `count` resamples: the stream goes on where drawing them would leave
    // it, at a fraction of the work (only where the blocks restart is worked out).
    void skipResamples(size_t count);

    // Which draws restart a block, worked out ahead (on several threads) for the draws from this
    // bootstrap's present place in its stream on: words [from, from + out.size()) of them, bit t of
    // word w telling whether draw 64 w + t restarts. Nothing else depends on the place.
    void restartWords(std::span<uint64_t> out, size_t from) const;
    // From now on the draws `words` covers, counted from `origin` (the stream's state where the
    // words were worked out, SplitMix64::state()), read whether they restart there; the others
    // are worked out as before: the same bits either way. With `ready`, words are read only from
    // parts of `perPart` words whose flag is set (once the part is written), so the words can
    // be worked out meanwhile on other threads. What is given must outlive this bootstrap and
    // its copies.
    void useRestartWords(std::span<const uint64_t> words, uint64_t origin, const std::atomic<bool>* ready = nullptr,
                         size_t perPart = 0) {
        words_ = words;
        origin_ = origin;
        ready_ = ready;
        perPart_ = perPart;
    }
    uint64_t streamState() const { return rng_.state(); }

private:
    template <bool segmentsMade>
    void walk(std::vector<Segment>& segments);

    size_t n_;
    double restart_;  // chance that a position starts a new block
    // unit() < restart_ on the draw's 53 bits as an integer: u·2⁻⁵³ < r exactly when u < ⌈r·2⁵³⌉.
    uint64_t restartBelow_;
    SplitMix64 rng_;
    std::vector<Segment> segments_;
    std::span<const uint64_t> words_;  // see useRestartWords
    uint64_t origin_ = 0;
    const std::atomic<bool>* ready_ = nullptr;
    size_t perPart_ = 0;
    // Whether each of the 64 draws from `state` on restarts.
    uint64_t restartsFrom(uint64_t state) const;
};

// The arithmetic mean and the 5th, 25th, 50th, 75th and 95th percentiles of the values, each
// percentile interpolated linearly between the two nearest order statistics. An empty sample gives
// zeros.
core::Distribution summarise(std::span<const double> values);

// Series replayed side by side, a lane each: the growth and deepest fall of kReplayLanes series
// of returns, each lane getting the bits a pass over its own returns alone gives (the growth
// compounded as `growth *= 1 + r`, the deepest fall the least `growth / peak - 1`, as
// compoundedMaxDrawdown works it out).
inline constexpr size_t kReplayLanes = 8;
struct LaneReplays {
    double growth[kReplayLanes], peak[kReplayLanes], worst[kReplayLanes];
    LaneReplays() {
        for (size_t l = 0; l < kReplayLanes; ++l) growth[l] = 1, peak[l] = 1, worst[l] = 0;
    }
};
// The next `steps` returns of every lane: step j of lane l at rows[j * kReplayLanes + l].
void replayLanes(const double* rows, size_t steps, LaneReplays& lanes);

// The percentile q (0 to 1) of values already sorted ascending, interpolated linearly.
double sortedQuantile(std::span<const double> sorted, double q);

}  // namespace qm::engine::stats
