#include "engine/stats/Reality.h"

#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

#include "engine/stats/Sampling.h"
#include "engine/stats/Series.h"

namespace qm::engine::stats {

namespace {

// Trials measured between two questions whether the work is cancelled.
constexpr size_t kRealityCancelStride = 64;

// Running sums of a series and of its squares, so that any run of it sums in two look-ups.
struct RealitySums {
    std::vector<double> sum, squares;

    explicit RealitySums(std::span<const double> v) : sum(v.size() + 1, 0), squares(v.size() + 1, 0) {
        for (size_t i = 0; i < v.size(); ++i) {
            sum[i + 1] = sum[i] + v[i];
            squares[i + 1] = squares[i] + v[i] * v[i];
        }
    }
    // The per-period Sharpe ratio of the resample made of `segments`; NaN when it doesn't vary.
    double sharpe(const std::vector<StationaryBootstrap::Segment>& segments, size_t n) const {
        double s = 0, q = 0;
        for (const auto& g : segments) {
            s += sum[g.start + g.length] - sum[g.start];
            q += squares[g.start + g.length] - squares[g.start];
        }
        const double count = static_cast<double>(n);
        const double m = s / count;
        const double variance = (q - s * m) / (count - 1);
        // Sums of squares cancel to rounding noise for a series that stands still.
        if (!(variance > 1e-12 * q / count)) return std::numeric_limits<double>::quiet_NaN();
        return m / std::sqrt(variance);
    }
};

}  // namespace

RealityCheckOutcome realityCheck(const RealityCheckInput& in) {
    RealityCheckOutcome out;
    if (in.trials < 0 || in.periods < 0 ||
        static_cast<size_t>(in.trials) * static_cast<size_t>(in.periods) != in.returns.size() ||
        static_cast<size_t>(in.periods) != in.benchmark.size())
        throw std::invalid_argument("the returns must hold one row of periods per trial, and the benchmark one value per period");
    if (in.trials < 1) {
        out.skipped = "no trial has returns";
        return out;
    }
    if (in.periods < realityCheckMinimumPeriods) {
        out.skipped = "it needs at least 20 returns";
        return out;
    }
    const size_t n = static_cast<size_t>(in.periods);
    const auto benchmarkSharpe = periodSharpe(in.benchmark);
    if (!benchmarkSharpe) {
        out.skipped = "the benchmark’s returns don’t vary";
        return out;
    }
    // Asked before each resample and after every stride of trials within one.
    auto stop = [&](size_t k) { return k % kRealityCancelStride == 0 && in.cancelled && in.cancelled(); };
    std::vector<double> sharpes(static_cast<size_t>(in.trials), std::numeric_limits<double>::quiet_NaN());
    size_t best = sharpes.size();
    for (size_t k = 0; k < sharpes.size(); ++k) {
        if (stop(k)) {
            out.cancelled = true;
            return out;
        }
        if (auto s = periodSharpe(in.returns.subspan(k * n, n))) {
            sharpes[k] = *s;
            if (best == sharpes.size() || *s > sharpes[best]) best = k;
        }
    }
    if (best == sharpes.size()) {
        out.skipped = "no trial’s returns vary";
        return out;
    }

    std::vector<RealitySums> sums;
    sums.reserve(sharpes.size());
    for (size_t k = 0; k < sharpes.size(); ++k) sums.emplace_back(in.returns.subspan(k * n, n));
    const RealitySums benchmarkSums(in.benchmark);

    // The statistic: the best lead over the benchmark. Each resample's lead is centred on the
    // trial's own, so it measures what luck adds.
    const double lead = sharpes[best] - *benchmarkSharpe;
    StationaryBootstrap bootstrap(n, realityCheckMeanBlock, in.seed);
    std::vector<StationaryBootstrap::Segment> segments;
    int64_t count = 0;
    for (int64_t b = 0; b < realityCheckResamples; ++b) {
        if (stop(0)) {
            out.cancelled = true;
            return out;
        }
        bootstrap.drawSegments(segments);
        const double bench = benchmarkSums.sharpe(segments, n);
        double luckiest = -std::numeric_limits<double>::infinity();
        if (std::isfinite(bench)) {
            for (size_t k = 0; k < sharpes.size(); ++k) {
                if (k > 0 && stop(k)) {
                    out.cancelled = true;
                    return out;
                }
                if (!std::isfinite(sharpes[k])) continue;
                const double s = sums[k].sharpe(segments, n);
                if (!std::isfinite(s)) continue;
                luckiest = std::max(luckiest, (s - bench) - (sharpes[k] - *benchmarkSharpe));
            }
        }
        if (luckiest >= lead) ++count;
    }

    core::RealityCheck r;
    r.resamples = realityCheckResamples;
    r.count = count;
    r.p = static_cast<double>(count) / static_cast<double>(realityCheckResamples);
    r.meanBlock = realityCheckMeanBlock;
    r.seed = in.seed;
    r.trials = in.trials;
    r.bestTrial = static_cast<int64_t>(best);
    const double root = std::sqrt(static_cast<double>(in.periodsPerYear));
    r.bestSharpe = sharpes[best] * root;
    r.benchmarkSharpe = *benchmarkSharpe * root;
    r.benchmark = in.benchmarkSecurity;
    out.value = r;
    return out;
}

}  // namespace qm::engine::stats
