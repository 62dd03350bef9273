#include "engine/stats/Overfitting.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <thread>
#include <vector>

#include "engine/sim/WorkThreads.h"
#include "engine/stats/ReturnFitness.h"
#include "engine/stats/Sampling.h"
#include "engine/stats/Series.h"

namespace qm::engine::stats {

namespace {
// Configurations measured between two questions whether the work is cancelled.
constexpr size_t kOverfittingCancelStride = 64;
}  // namespace

OverfittingOutcome backtestOverfitting(const OverfittingInput& in) {
    OverfittingOutcome out;
    if (in.configurations < 0 || in.periods < 0 ||
        static_cast<size_t>(in.configurations) * static_cast<size_t>(in.periods) != in.returns.size())
        throw std::invalid_argument("the returns must hold one row of periods per configuration");
    if (in.configurations < 2) {
        out.skipped = "it needs at least two configurations";
        return out;
    }
    const int64_t blocks = std::min(in.blocks, in.periods) / 2 * 2;
    if (blocks < 2) {
        out.skipped = "the history is too short to cut into blocks";
        return out;
    }
    const size_t n = static_cast<size_t>(in.configurations);
    const size_t periods = static_cast<size_t>(in.periods);
    const size_t s = static_cast<size_t>(blocks);
    std::vector<size_t> edges(s + 1);
    for (size_t b = 0; b <= s; ++b) edges[b] = b * periods / s;

    constexpr double kNone = -std::numeric_limits<double>::infinity();
    const ReturnFitnessMeter meter(in.fitness, in.periodsPerYear);
    // Each configuration's blocks, summed once.
    std::vector<ReturnFitnessMeter::Piece> pieces(n * s);
    for (size_t c = 0; c < n; ++c) {
        const double* row = in.returns.data() + c * periods;
        for (size_t b = 0; b < s; ++b)
            pieces[c * s + b] = ReturnFitnessMeter::piece(std::span<const double>(row + edges[b], row + edges[b + 1]));
    }

    // Every choice of half the blocks, in a fixed order.
    std::vector<std::vector<bool>> choices;
    {
        std::vector<bool> chosen(s, false);
        std::fill(chosen.begin(), chosen.begin() + static_cast<ptrdiff_t>(s / 2), true);
        do choices.push_back(chosen);
        while (std::prev_permutation(chosen.begin(), chosen.end()));
    }

    // What one split gives: the configuration best in sample and how it did out of sample.
    struct Split {
        bool picked = false;
        double lambda = 0, inSample = 0, outOfSample = 0, growth = 1;
    };
    struct Scratch {
        std::vector<double> isFit, oosFit;
        std::vector<std::span<const double>> runs;
    };

    // The fitness of configuration c over the blocks on one side of the split.
    auto measure = [&](Scratch& w, const std::vector<bool>& chosen, size_t c, bool inside, double* growth) {
        const double* row = in.returns.data() + c * periods;
        ReturnFitnessMeter::Piece joined;
        w.runs.clear();
        for (size_t b = 0; b < s; ++b) {
            if (chosen[b] != inside) continue;
            joined = ReturnFitnessMeter::join(joined, pieces[c * s + b]);
            w.runs.emplace_back(row + edges[b], row + edges[b + 1]);
        }
        if (growth) *growth = joined.growth;
        return meter.fitness(joined, w.runs).value_or(kNone);
    };

    // Asked before the first configuration of each pass and after every stride of them.
    auto stop = [&](size_t c) { return c % kOverfittingCancelStride == 0 && in.cancelled && in.cancelled(); };
    // Measures one split into `out` (left as it is where no configuration has a fitness in
    // sample); false when the work is cancelled.
    auto measureSplit = [&](Scratch& w, const std::vector<bool>& chosen, Split& out) {
        w.isFit.resize(n);
        w.oosFit.resize(n);
        size_t best = n;
        for (size_t c = 0; c < n; ++c) {
            if (stop(c)) return false;
            w.isFit[c] = measure(w, chosen, c, true, nullptr);
            if (w.isFit[c] != kNone && (best == n || w.isFit[c] > w.isFit[best])) best = c;
        }
        if (best == n) return true;
        double bestGrowth = 1;
        for (size_t c = 0; c < n; ++c) {
            if (c > 0 && stop(c)) return false;
            w.oosFit[c] = measure(w, chosen, c, false, c == best ? &bestGrowth : nullptr);
        }
        // The picked configuration's rank out of sample, 1 (worst) to n, ties sharing their mean.
        double rank = 1;
        for (size_t c = 0; c < n; ++c) {
            if (c == best) continue;
            if (w.oosFit[c] < w.oosFit[best]) rank += 1;
            else if (w.oosFit[c] == w.oosFit[best]) rank += 0.5;
        }
        const double wr = rank / static_cast<double>(n + 1);
        out = Split{true, std::log(wr / (1 - wr)), w.isFit[best], w.oosFit[best], bestGrowth};
        return true;
    };

    // The splits depend on nothing of each other: with threads they are measured side by side,
    // each into its own place, and gathered in split order below as one thread would.
    std::vector<Split> measured(choices.size());
    const size_t workers = std::min(static_cast<size_t>(std::clamp<int64_t>(in.threads, 1, 64)), choices.size());
    if (workers <= 1) {
        Scratch w;
        for (size_t k = 0; k < choices.size(); ++k)
            if (!measureSplit(w, choices[k], measured[k])) {
                out.cancelled = true;
                return out;
            }
    } else {
        std::atomic<size_t> next{0};
        std::atomic<bool> stopped{false};
        auto work = [&] {
            Scratch w;
            for (size_t k = next++; k < choices.size() && !stopped.load(); k = next++)
                if (!measureSplit(w, choices[k], measured[k])) stopped.store(true);
        };
        sim::WorkPool::shared().share(workers - 1, work);
        if (stopped.load()) {
            out.cancelled = true;
            return out;
        }
    }

    std::vector<double> lambdas, inSample, outOfSample;
    int64_t losses = 0, below = 0;
    for (const Split& split : measured) {
        if (!split.picked) continue;
        lambdas.push_back(split.lambda);
        if (split.lambda < 0) ++below;
        if (split.growth < 1) ++losses;
        inSample.push_back(split.inSample);
        outOfSample.push_back(split.outOfSample);
    }

    if (lambdas.empty()) {
        out.skipped = "no configuration had a fitness in any half of the history";
        return out;
    }
    core::BacktestOverfitting r;
    r.configurations = in.configurations;
    r.periods = in.periods;
    r.blocks = blocks;
    r.splits = static_cast<int64_t>(lambdas.size());
    r.fitness = in.fitness;
    const double splits = static_cast<double>(lambdas.size());
    r.pbo = static_cast<double>(below) / splits;
    r.lambda = summarise(lambdas);
    r.outOfSampleLoss = static_cast<double>(losses) / splits;
    r.meanInSampleFitness = mean(inSample);
    // Out of sample, a fitness may be missing; the slope pairs the splits that have both.
    std::vector<double> xs, ys;
    for (size_t k = 0; k < inSample.size(); ++k) {
        if (outOfSample[k] == kNone) continue;
        xs.push_back(inSample[k]);
        ys.push_back(outOfSample[k]);
    }
    if (!ys.empty()) r.meanOutOfSampleFitness = mean(ys);
    if (xs.size() >= 2 && varies(xs)) {
        const double mx = mean(xs), my = mean(ys);
        double sxy = 0, sxx = 0;
        for (size_t k = 0; k < xs.size(); ++k) {
            sxy += (xs[k] - mx) * (ys[k] - my);
            sxx += (xs[k] - mx) * (xs[k] - mx);
        }
        const double slope = sxy / sxx;
        if (std::isfinite(slope)) r.isOosSlope = slope;
    }
    for (auto* v : {&r.meanInSampleFitness, &r.meanOutOfSampleFitness})
        if (*v && !std::isfinite(**v)) v->reset();
    out.value = r;
    return out;
}

}  // namespace qm::engine::stats
