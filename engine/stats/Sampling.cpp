#include "engine/stats/Sampling.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <stdexcept>

namespace qm::engine::stats {

uint64_t SplitMix64::below(uint64_t n) {
    if (n == 0) throw std::invalid_argument("a random index needs a range above 0");
    // Reject the top partial range so every value is equally likely.
    const uint64_t limit = UINT64_MAX - UINT64_MAX % n;
    for (;;) {
        uint64_t x = next();
        if (x < limit) return x % n;
    }
}

StationaryBootstrap::StationaryBootstrap(size_t n, double meanBlock, uint64_t seed)
    : n_(n),
      restart_(meanBlock > 1 ? 1.0 / meanBlock : 1.0),
      restartBelow_(static_cast<uint64_t>(std::ceil(restart_ * 0x1.0p53))),
      rng_(seed) {
    if (n == 0) throw std::invalid_argument("a bootstrap needs at least one observation");
}

namespace {

#if defined(__x86_64__) && defined(__linux__) && (defined(__clang__) || defined(__GNUC__)) && !defined(__AVX512DQ__)
#define QM_FLAG_LOOPS __attribute__((target_clones("avx512dq", "avx2", "default")))
#else
#define QM_FLAG_LOOPS
#endif

// Whether each of the 64 draws from `state` on restarts a block: bit t set when draw t's 53 bits
// fall below `restartBelow`. The draws depend only on their place in the stream, so they are
// worked out side by side, several to an instruction where the processor allows (the copies for
// wider vectors give the same bits: the work is whole numbers only).
QM_FLAG_LOOPS uint64_t restartFlags(uint64_t state, uint64_t restartBelow) {
    uint64_t flags = 0;
    for (unsigned t = 0; t < 64; ++t)
        flags |= static_cast<uint64_t>((splitmix64Mix(state + t * SplitMix64::gamma) >> 11) < restartBelow) << t;
    return flags;
}

// The inverse of SplitMix64::gamma modulo 2^64 (gamma is odd): the number of draws between two
// states of a stream is their difference times it.
constexpr uint64_t kGammaInverse = [] {
    uint64_t x = SplitMix64::gamma;  // right in its lowest 3 bits; each step doubles that
    for (int i = 0; i < 6; ++i) x *= 2 - SplitMix64::gamma * x;
    return x;
}();
static_assert(kGammaInverse * SplitMix64::gamma == 1);

// SplitMix64::below(n) on `rng`, with the number of draws it took added to `taken`; when the
// value isn't wanted, only whether a draw was rejected is worked out (0 is returned).
template <bool valueWanted>
size_t drawBelow(SplitMix64& rng, uint64_t n, uint64_t limit, size_t& taken) {
    for (;;) {
        const uint64_t x = rng.next();
        ++taken;
        if (x < limit) {
            if constexpr (valueWanted) return static_cast<size_t>(x % n);
            else return 0;
        }
    }
}

}  // namespace

// Each resample is a first position, then n - 1 steps, each of one draw: a draw below the restart
// chance ends the block and starts the next at a random position (one more draw, or more when
// SplitMix64::below rejects one); any other step grows the block by one position, or, at the end
// of the series, ends it and goes on from 0. Which draws restart is worked out 64 at a time ahead
// of the walk; the walk then takes the steps up to the next restart at once.
void StationaryBootstrap::drawSegments(std::vector<Segment>& segments) { walk<true>(segments); }

void StationaryBootstrap::restartWords(std::span<uint64_t> out, size_t from) const {
    for (size_t w = 0; w < out.size(); ++w)
        out[w] = restartFlags(rng_.state() + (from + w) * 64 * SplitMix64::gamma, restartBelow_);
}

uint64_t StationaryBootstrap::restartsFrom(uint64_t state) const {
    // The draw's place among those the words cover.
    const uint64_t at = (state - origin_) * kGammaInverse;
    const uint64_t word = at / 64, bit = at % 64;
    if (word + 1 >= words_.size()) return restartFlags(state, restartBelow_);
    if (ready_ && !(ready_[word / perPart_].load(std::memory_order_acquire) &&
                    ready_[(word + 1) / perPart_].load(std::memory_order_acquire)))
        return restartFlags(state, restartBelow_);
    const uint64_t* w = words_.data() + word;
    return bit == 0 ? w[0] : (w[0] >> bit) | (w[1] << (64 - bit));
}

void StationaryBootstrap::skipResamples(size_t count) {
    std::vector<Segment> none;
    for (size_t i = 0; i < count; ++i) walk<false>(none);
}

// One resample (see drawSegments); without its segments made, the same draws are taken.
template <bool segmentsMade>
void StationaryBootstrap::walk(std::vector<Segment>& segments) {
    segments.clear();
    // The stream goes on in a copy the loop keeps to itself (the segments it grows can't touch it),
    // and from where the copy ends.
    SplitMix64 rng = rng_;
    const size_t n = n_;
    const uint64_t restartBelow = restartBelow_;
    const uint64_t limit = UINT64_MAX - UINT64_MAX % n;
    size_t unused = 0;
    size_t start = drawBelow<segmentsMade>(rng, n, limit, unused), end = start + 1;
    // `k` steps that don't restart.
    auto grow = [&](size_t k) {
        if constexpr (!segmentsMade) return;
        while (k > 0) {
            const size_t room = n - end;  // steps before the block reaches the end of the series
            if (k <= room) {
                end += k;
                return;
            }
            k -= room + 1;
            segments.push_back({start, n - start});
            start = 0;
            end = 1;
        }
    };
    size_t steps = n - 1;
    uint64_t flags = 0;   // of the draws from the window's first on
    size_t at = 64;       // draws taken since the window's first (none worked out yet)
    while (steps > 0) {
        if (at >= 64) {
            flags = words_.empty() ? restartFlags(rng.state(), restartBelow) : restartsFrom(rng.state());
            at = 0;
        }
        const uint64_t ahead = flags >> at;
        const size_t plain = std::min<size_t>(ahead ? static_cast<size_t>(std::countr_zero(ahead)) : 64 - at, steps);
        grow(plain);
        rng.skip(plain);
        at += plain;
        steps -= plain;
        if (steps == 0 || at >= 64) continue;
        // The draw at `at` restarts.
        if constexpr (segmentsMade) segments.push_back({start, end - start});
        rng.skip(1);
        ++at;
        --steps;
        start = drawBelow<segmentsMade>(rng, n, limit, at);
        end = start + 1;
    }
    if constexpr (segmentsMade) segments.push_back({start, end - start});
    rng_ = rng;
}

void StationaryBootstrap::draw(std::vector<size_t>& indices) {
    drawSegments(segments_);
    indices.clear();
    for (const auto& s : segments_)
        for (size_t k = 0; k < s.length; ++k) indices.push_back(s.start + k);
}

QM_FLAG_LOOPS void replayLanes(const double* rows, size_t steps, LaneReplays& lanes) {
    double growth[kReplayLanes], peak[kReplayLanes], worst[kReplayLanes];
    for (size_t l = 0; l < kReplayLanes; ++l) growth[l] = lanes.growth[l], peak[l] = lanes.peak[l], worst[l] = lanes.worst[l];
    // Lane by lane the operations of the one-series pass, in its order; the lanes side by side
    // keep the processor busy where one series would wait on its own product.
    for (size_t j = 0; j < steps; ++j, rows += kReplayLanes)
        for (size_t l = 0; l < kReplayLanes; ++l) {
            const double g = growth[l] * (1 + rows[l]);
            growth[l] = g;
            peak[l] = g > peak[l] ? g : peak[l];
            const double fall = g / peak[l] - 1;
            worst[l] = fall < worst[l] ? fall : worst[l];
        }
    for (size_t l = 0; l < kReplayLanes; ++l) lanes.growth[l] = growth[l], lanes.peak[l] = peak[l], lanes.worst[l] = worst[l];
}

double sortedQuantile(std::span<const double> sorted, double q) {
    if (sorted.empty()) return 0;
    const double h = q * static_cast<double>(sorted.size() - 1);
    const size_t lo = static_cast<size_t>(std::floor(h));
    const size_t hi = std::min(lo + 1, sorted.size() - 1);
    const double w = h - static_cast<double>(lo);
    if (w == 0 || lo == hi) return sorted[lo];
    return sorted[lo] + w * (sorted[hi] - sorted[lo]);
}

core::Distribution summarise(std::span<const double> values) {
    core::Distribution d;
    if (values.empty()) return d;
    std::vector<double> sorted(values.begin(), values.end());
    std::sort(sorted.begin(), sorted.end());
    double sum = 0;
    for (double v : values) sum += v;  // in the given order: the same bits every time
    d.mean = sum / static_cast<double>(values.size());
    d.q05 = sortedQuantile(sorted, 0.05);
    d.q25 = sortedQuantile(sorted, 0.25);
    d.q50 = sortedQuantile(sorted, 0.50);
    d.q75 = sortedQuantile(sorted, 0.75);
    d.q95 = sortedQuantile(sorted, 0.95);
    return d;
}

}  // namespace qm::engine::stats
