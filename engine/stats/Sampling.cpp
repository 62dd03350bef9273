#include "engine/stats/Sampling.h"

#include <algorithm>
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

void StationaryBootstrap::drawSegments(std::vector<Segment>& segments) {
    segments.clear();
    // The stream goes on in a copy the loop keeps to itself (the segments it grows can't touch it),
    // and from where the copy ends.
    SplitMix64 rng = rng_;
    const size_t n = n_;
    const uint64_t restartBelow = restartBelow_;
    size_t start = static_cast<size_t>(rng.below(n)), end = start + 1;
    for (size_t i = 1; i < n; ++i) {
        if (rng.bits53() < restartBelow) {
            segments.push_back({start, end - start});
            start = static_cast<size_t>(rng.below(n));
            end = start + 1;
        } else if (end == n) {
            segments.push_back({start, end - start});
            start = 0;
            end = 1;
        } else {
            ++end;
        }
    }
    segments.push_back({start, end - start});
    rng_ = rng;
}

void StationaryBootstrap::draw(std::vector<size_t>& indices) {
    drawSegments(segments_);
    indices.clear();
    for (const auto& s : segments_)
        for (size_t k = 0; k < s.length; ++k) indices.push_back(s.start + k);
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
