/*
 * Runs a study's search: it proposes settings, evaluates them on several threads and records the
 * results in trial order. runSearch picks a loop by the plan's method; the loop builds settings as
 * one value position per axis and passes them in batches to the archive, which numbers them, has
 * evaluateBatch compute them and stores results, ranks and the settings seen. The genetic and
 * CMA-ES loops read those ranks to propose the next batch, so a batch must be complete before the
 * next is drawn. Settings are drawn in the loops, outside the threads' work, so thread timing
 * doesn't change the proposals while evaluate gives equal results for equal settings.
 */
#include "engine/study/SearchRunner.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <exception>
#include <limits>
#include <mutex>
#include <numeric>
#include <set>
#include <thread>
#include <unordered_map>

#include "engine/sim/WorkThreads.h"
#include "engine/study/StudyRandom.h"

namespace qm::engine::study {

namespace {

// The rank of a trial without a usable fitness: below every finite number, and assigned rather
// than computed, so comparing with == is exact.
constexpr double kWorst = -std::numeric_limits<double>::infinity();

// Missing, NaN and infinite fitness all become kWorst, +infinity included. Without this a NaN
// would break the strict ordering the sorts below depend on.
double runnerRank(const TrialResult& r) { return r.fitness && std::isfinite(*r.fitness) ? *r.fitness : kWorst; }

// Streams of the seeded generator, one per purpose, so that the parts of a search never share draws.
constexpr uint64_t kSampleStream = 1;
// The genetic search seeds two generators with the same seed, its sampler and its breeding; the
// stream number is what keeps their draws apart.
constexpr uint64_t kBreedStream = 2;
constexpr uint64_t kCmaStream = 3;

// Draws settings never seen before, uniformly among the valid combinations: a lazy Fisher–Yates
// shuffle of the grid positions, or for grids too large to number, draws per axis.
class RunnerSampler {
public:
    // Keeps a reference to the plan, which must outlive the sampler.
    RunnerSampler(const SearchPlan& plan, uint64_t seed) : plan_(plan), random_(seed, kSampleStream) {}

    // On a numbered grid each position is consumed when drawn, even if its combination is
    // rejected, so it never comes back. The per-axis path has no such memory: there the caller
    // must add what it got to `seen` before asking again.
    std::optional<std::vector<int64_t>> next(const std::set<std::vector<int64_t>>& seen) {
        if (auto size = plan_.gridSize()) {
            while (drawn_ < *size) {
                // Swaps a random remaining position with the first remaining one, storing only the
                // changed entries. With 5 positions and j = 3 on the first draw, 3 is picked and
                // slot 3 now holds 0; if the second draw also gives j = 3, it picks 0, and slot 3
                // then holds 1. Memory grows with the draws, not with the grid.
                int64_t j = drawn_ + static_cast<int64_t>(random_.below(static_cast<uint64_t>(*size - drawn_)));
                int64_t picked = at(j);
                swaps_[j] = at(drawn_);
                ++drawn_;
                auto index = plan_.combination(picked);
                if (plan_.valid(index) && !seen.count(index)) return index;
            }
            // Here the result is certain: every grid position has been drawn.
            return std::nullopt;
        }
        // Without numbered positions there is no proof that nothing is left, so the sampler gives
        // up after a million rejected draws in one call.
        for (int attempt = 0; attempt < 1000000; ++attempt) {
            std::vector<int64_t> index;
            for (const auto& axis : plan_.axes()) index.push_back(static_cast<int64_t>(random_.below(axis.values.size())));
            if (plan_.valid(index) && !seen.count(index)) return index;
        }
        return std::nullopt;
    }

private:
    // A position absent from the map still holds its own number, as in an unshuffled list.
    int64_t at(int64_t position) const {
        auto it = swaps_.find(position);
        return it == swaps_.end() ? position : it->second;
    }

    const SearchPlan& plan_;
    StudyRandom random_;
    int64_t drawn_ = 0;
    std::unordered_map<int64_t, int64_t> swaps_;  // looked up only, never walked
};

// The trials so far and the settings they tried.
struct RunnerArchive {
    const SearchPlan& plan;
    const TrialEvaluator& evaluate;
    const SearchRunOptions& options;
    SearchOutcome outcome;
    std::set<std::vector<int64_t>> seen;
    // Lets CMA-ES rank a sample that falls on a setting tried in an earlier round without
    // evaluating it again.
    std::map<std::vector<int64_t>, double> rankOf;  // by setting
    // The denominator of the progress reports; runSearch sets it before a search loop starts.
    int64_t total = 0;
    bool prepared = false;  // options.prepare was called

    // Evaluates new settings as the next trials, in the order given.
    std::vector<int64_t> run(const std::vector<std::vector<int64_t>>& indices, std::optional<int64_t> generation) {
        std::vector<TrialSetting> settings;
        int64_t first = static_cast<int64_t>(outcome.trials.size());
        for (size_t i = 0; i < indices.size(); ++i) {
            // The trial number equals the trial's position in outcome.trials. Other code here
            // indexes that vector by trial number, so trials must only ever be appended, in this
            // order.
            settings.push_back(plan.setting(first + static_cast<int64_t>(i), generation, indices[i]));
            seen.insert(indices[i]);
        }
        const int64_t before = first;
        const int64_t whole = std::max<int64_t>(total, 1);
        // Reports about once per percent of the whole search. With 5000 trials `every` is 50, so a
        // batch of 1024 reports at 50, 100, ..., 1000 of its own count and again at 1024, its end.
        const int64_t every = std::max<int64_t>(1, whole / 100);
        const int64_t count = static_cast<int64_t>(settings.size());
        std::function<void(int64_t)> finished;
        if (options.progress)
            finished = [&](int64_t n) {
                if (n == count || n % every == 0) options.progress(std::min(before + n, whole), whole);
            };
        // Called once per search, on the calling thread, before any trial is evaluated, with the
        // first setting of the first batch that isn't empty.
        if (options.prepare && !prepared && !settings.empty()) {
            prepared = true;
            options.prepare(settings.front());
        }
        auto results = evaluateBatch(settings, evaluate, options.threads, options.checkCancel, finished);
        std::vector<int64_t> numbers;
        for (size_t i = 0; i < settings.size(); ++i) {
            // The rank and the number must be read before the setting and the result are moved
            // into the record below.
            rankOf[settings[i].index] = runnerRank(results[i]);
            numbers.push_back(settings[i].trial);
            outcome.trials.push_back(TrialRecord{std::move(settings[i]), std::move(results[i])});
        }
        return numbers;
    }

    // The callback returns nothing, so it can end the search only by throwing; the exception
    // passes through the search loop to runSearch's caller.
    void cancelPoint() const {
        if (options.checkCancel) options.checkCancel();
    }

    // Records a generation of new trials with its own best.
    void generation(int64_t number, const std::vector<int64_t>& trials) {
        // `trials` holds numbers returned by run(). If none of them has a usable fitness, the
        // summary keeps its count but no best; among equals the strict comparison keeps the
        // earliest listed.
        GenerationSummary g;
        g.generation = number;
        g.trials = static_cast<int64_t>(trials.size());
        for (int64_t t : trials) {
            const auto& r = outcome.trials[static_cast<size_t>(t)].result;
            double rank = runnerRank(r);
            if (rank == kWorst) continue;
            if (!g.bestFitness || rank > *g.bestFitness) {
                g.bestFitness = rank;
                g.bestTrial = t;
            }
        }
        outcome.generations.push_back(g);
    }

    // Rescans every trial so far; kWorst when none has a usable fitness.
    double best() const {
        double b = kWorst;
        for (const auto& t : outcome.trials) b = std::max(b, runnerRank(t.result));
        return b;
    }
};

// Grid and random trials go to the threads in large batches, so that few threads wait for the
// slowest trial of a batch.
int64_t runnerBatchSize(int64_t threads) { return std::max<int64_t>(1024, threads * 128); }

// Zero or a negative request means as many threads as the machine reports. The standard allows
// that report to be 0 when unknown, and then one thread is used.
int64_t runnerThreads(int64_t requested) {
    if (requested > 0) return requested;
    unsigned n = std::thread::hardware_concurrency();
    return n ? n : 1;
}

// Needs a plan whose grid size is known, since the optional is read unchecked. With `adaptive`, a
// genetic or CMA-ES search gets the full grid, and its trials are labelled generation 0.
void runGrid(RunnerArchive& a, bool adaptive) {
    const int64_t size = *a.plan.gridSize();
    std::vector<std::vector<int64_t>> batch;
    const int64_t chunk = runnerBatchSize(runnerThreads(a.options.threads));
    std::vector<int64_t> all;
    for (int64_t position = 0; position < size; ++position) {
        auto index = a.plan.combination(position);
        // Left-out combinations take no trial number and no room in a batch, so trial numbers can
        // differ from grid positions.
        if (!a.plan.valid(index)) continue;
        batch.push_back(std::move(index));
        if (static_cast<int64_t>(batch.size()) == chunk) {
            a.cancelPoint();
            auto done = a.run(batch, adaptive ? std::optional<int64_t>(0) : std::nullopt);
            all.insert(all.end(), done.begin(), done.end());
            batch.clear();
        }
    }
    if (!batch.empty()) {
        a.cancelPoint();
        auto done = a.run(batch, adaptive ? std::optional<int64_t>(0) : std::nullopt);
        all.insert(all.end(), done.begin(), done.end());
    }
    if (adaptive) {
        // Recorded after the last batch, so that a grid run in several batches still gives one
        // summary with one best.
        a.generation(0, all);
        a.outcome.stopped = SearchStop::exhausted;
    }
}

void runRandom(RunnerArchive& a) {
    RunnerSampler sampler(a.plan, a.plan.method().seed);
    const int64_t chunk = runnerBatchSize(runnerThreads(a.options.threads));
    const int64_t wanted = a.plan.trialCount();
    int64_t taken = 0;
    while (taken < wanted) {
        a.cancelPoint();
        std::vector<std::vector<int64_t>> batch;
        while (taken + static_cast<int64_t>(batch.size()) < wanted && static_cast<int64_t>(batch.size()) < chunk) {
            auto index = sampler.next(a.seen);
            if (!index) break;
            // run() also adds the setting, but only once the batch is full. Adding it now stops
            // per-axis draws from putting the same setting into one batch twice.
            a.seen.insert(*index);
            batch.push_back(std::move(*index));
        }
        // The sampler found nothing more, so the search ends with fewer trials than wanted. A
        // batch that was partly filled when the sampler ran dry is still run first.
        if (batch.empty()) break;
        taken += static_cast<int64_t>(batch.size());
        a.run(batch, std::nullopt);
    }
}

// A genetic search over the positions of the axis values: each generation breeds children from
// the best settings found so far by tournament, uniform crossover and Gaussian steps.
void runGenetic(RunnerArchive& a) {
    const auto& axes = a.plan.axes();
    const size_t dims = axes.size();
    const int64_t budget = a.plan.trialCount();
    // About an eighth of the budget, kept between 10 and 50 but never above the budget: 200 trials
    // give 25, 30 give 10, 1000 give 50, and 6 give 6.
    const int64_t population = std::min<int64_t>(budget, std::clamp<int64_t>((budget + 7) / 8, 10, 50));
    const int64_t stallLimit = 8;
    // The chance that a child's position on one axis is moved: 0.5 with two axes, 0.2 from five
    // axes on.
    const double mutation = std::max(1.0 / static_cast<double>(dims), 0.2);
    RunnerSampler sampler(a.plan, a.plan.method().seed);
    StudyRandom random(a.plan.method().seed, kBreedStream);

    int64_t generation = 0, stalled = 0;
    double best = kWorst;
    while (true) {
        const int64_t done = static_cast<int64_t>(a.outcome.trials.size());
        if (done >= budget) {
            a.outcome.stopped = SearchStop::budget;
            return;
        }
        a.cancelPoint();
        const int64_t want = std::min(population, budget - done);
        std::vector<std::vector<int64_t>> children;
        // Starts with all settings tried and gains each new child, so a generation repeats neither
        // earlier trials nor itself.
        std::set<std::vector<int64_t>> pending = a.seen;
        bool exhausted = false;
        if (generation == 0) {
            while (static_cast<int64_t>(children.size()) < want) {
                auto index = sampler.next(pending);
                if (!index) {
                    // Children found before the sampler ran dry are still evaluated; the flag ends
                    // the search after that.
                    exhausted = true;
                    break;
                }
                pending.insert(*index);
                children.push_back(std::move(*index));
            }
        } else {
            // Parents: the best `population` trials so far, the earlier of equals first.
            std::vector<int64_t> order(static_cast<size_t>(done));
            std::iota(order.begin(), order.end(), 0);
            std::stable_sort(order.begin(), order.end(), [&](int64_t x, int64_t y) {
                return runnerRank(a.outcome.trials[static_cast<size_t>(x)].result) >
                       runnerRank(a.outcome.trials[static_cast<size_t>(y)].result);
            });
            order.resize(static_cast<size_t>(std::min<int64_t>(population, done)));
            // Takes the best of three random draws: `order` is sorted best first, so the smallest
            // position wins. The reference returned points into outcome.trials and stays valid
            // because no trial is appended while children are bred.
            auto tournament = [&]() -> const std::vector<int64_t>& {
                size_t pick = static_cast<size_t>(random.below(order.size()));
                for (int k = 0; k < 2; ++k) pick = std::min(pick, static_cast<size_t>(random.below(order.size())));
                return a.outcome.trials[static_cast<size_t>(order[pick])].setting.index;
            };
            while (static_cast<int64_t>(children.size()) < want) {
                std::optional<std::vector<int64_t>> child;
                for (int attempt = 0; attempt < 64 && !child; ++attempt) {
                    const auto& p1 = tournament();
                    const auto& p2 = tournament();
                    std::vector<int64_t> c(dims);
                    // Each axis takes its position from either parent with equal chance. Both
                    // parents can be the same trial, and then only the steps below can make a new
                    // setting.
                    for (size_t d = 0; d < dims; ++d) c[d] = random.below(2) ? p1[d] : p2[d];
                    for (size_t d = 0; d < dims; ++d) {
                        const int64_t n = static_cast<int64_t>(axes[d].values.size());
                        if (n < 2 || random.uniform() >= mutation) continue;
                        // The step's spread is a tenth of the axis length, but at least one
                        // position: 101 values give 10, 5 values give 1.
                        const double sigma = std::max(1.0, static_cast<double>(n - 1) / 10.0);
                        int64_t step = std::llround(random.normal() * sigma);
                        // A step that rounds to zero would leave the axis unchanged, so it becomes
                        // one position up or down. Clamping at an end of the axis can still cancel
                        // it.
                        if (step == 0) step = random.below(2) ? 1 : -1;
                        c[d] = std::clamp<int64_t>(c[d] + step, 0, n - 1);
                    }
                    if (a.plan.valid(c) && !pending.count(c)) child = std::move(c);
                }
                // After 64 children that were invalid or already tried, a random untried setting
                // takes the place, which also brings fresh material into a population grown alike.
                if (!child) child = sampler.next(pending);
                if (!child) {
                    exhausted = true;
                    break;
                }
                pending.insert(*child);
                children.push_back(std::move(*child));
            }
        }
        if (children.empty()) {
            a.outcome.stopped = SearchStop::exhausted;
            return;
        }
        auto trials = a.run(children, generation);
        a.generation(generation, trials);
        ++generation;
        double now = a.best();
        // Only a strictly better fitness resets the count, so eight generations in a row without
        // one end the search. A generation without any usable fitness counts as stalled too, the
        // first one included.
        if (now > best) {
            best = now;
            stalled = 0;
        } else if (++stalled >= stallLimit) {
            // When the last allowed stall also uses up the budget, the budget is the reason
            // reported.
            a.outcome.stopped = static_cast<int64_t>(a.outcome.trials.size()) >= budget ? SearchStop::budget : SearchStop::stalled;
            return;
        }
        if (exhausted) {
            a.outcome.stopped = SearchStop::exhausted;
            return;
        }
    }
}

// Eigen-decomposition of a symmetric matrix by cyclic Jacobi rotations: `a` becomes diagonal
// (the eigenvalues), `v` holds the eigenvectors in its columns.
void runnerJacobi(std::vector<std::vector<double>>& a, std::vector<std::vector<double>>& v) {
    const size_t n = a.size();
    // Whatever `v` held is discarded; it starts as the identity and collects the rotations.
    v.assign(n, std::vector<double>(n, 0.0));
    for (size_t i = 0; i < n; ++i) v[i][i] = 1;
    for (int sweep = 0; sweep < 100; ++sweep) {
        double off = 0;
        for (size_t p = 0; p < n; ++p)
            for (size_t q = p + 1; q < n; ++q) off += a[p][q] * a[p][q];
        // Stops once the squares above the diagonal sum to almost nothing; otherwise 100 sweeps
        // are the limit.
        if (off < 1e-30) return;
        for (size_t p = 0; p < n; ++p) {
            for (size_t q = p + 1; q < n; ++q) {
                // An entry this small needs no rotation, and dividing by it below could overflow.
                if (std::fabs(a[p][q]) < 1e-300) continue;
                const double theta = (a[q][q] - a[p][p]) / (2 * a[p][q]);
                // The smaller of the two possible tangents, which keeps the rotation within 45
                // degrees. For the matrix [2 1; 1 2], theta is 0 and t is 1, so c = s = 0.7071 and
                // the diagonal becomes 1 and 3.
                const double t = (theta >= 0 ? 1.0 : -1.0) / (std::fabs(theta) + std::sqrt(theta * theta + 1));
                const double c = 1 / std::sqrt(t * t + 1), s = t * c;
                // Columns first, then rows: together they form Jᵀ·A·J, which keeps the matrix
                // symmetric and its eigenvalues unchanged. The third loop applies the same column
                // rotation to `v`.
                for (size_t k = 0; k < n; ++k) {
                    const double akp = a[k][p], akq = a[k][q];
                    a[k][p] = c * akp - s * akq;
                    a[k][q] = s * akp + c * akq;
                }
                for (size_t k = 0; k < n; ++k) {
                    const double apk = a[p][k], aqk = a[q][k];
                    a[p][k] = c * apk - s * aqk;
                    a[q][k] = s * apk + c * aqk;
                }
                for (size_t k = 0; k < n; ++k) {
                    const double vkp = v[k][p], vkq = v[k][q];
                    v[k][p] = c * vkp - s * vkq;
                    v[k][q] = s * vkp + c * vkq;
                }
            }
        }
    }
}

// CMA-ES (Hansen and Ostermeier) in the unit cube, each coordinate mapped onto the positions of
// one axis's values. Settings tried before keep their fitness and are not tried again.
void runCmaes(RunnerArchive& a) {
    const auto& axes = a.plan.axes();
    const size_t n = axes.size();
    const double N = static_cast<double>(n);
    const int64_t budget = a.plan.trialCount();
    StudyRandom random(a.plan.method().seed, kCmaStream);

    // Samples per round, growing slowly with the number of axes: 6 for one axis, 10 for ten. The
    // better half, mu, moves the distribution.
    const size_t lambda = std::max<size_t>(6, 4 + static_cast<size_t>(std::floor(3 * std::log(N))));
    const size_t mu = lambda / 2;
    std::vector<double> w(mu);
    // Weights fall with rank and are scaled to add up to 1. For mu = 3 they are about 0.64, 0.28
    // and 0.08, and mueff, the effective number of samples behind the mean, is about 2.03.
    for (size_t i = 0; i < mu; ++i) w[i] = std::log(static_cast<double>(mu) + 0.5) - std::log(static_cast<double>(i + 1));
    const double wsum = std::accumulate(w.begin(), w.end(), 0.0);
    for (double& x : w) x /= wsum;
    double w2 = 0;
    for (double x : w) w2 += x * x;
    const double mueff = 1 / w2;
    // Learning rates: cc and cs for the two evolution paths, c1 and cmu for the covariance, damps
    // for the step size. Capping cmu at 1 - c1 keeps the old covariance's share from going
    // negative. chiN approximates the expected length of a standard normal vector in N dimensions.
    const double cc = (4 + mueff / N) / (N + 4 + 2 * mueff / N);
    const double cs = (mueff + 2) / (N + mueff + 5);
    const double c1 = 2 / ((N + 1.3) * (N + 1.3) + mueff);
    const double cmu = std::min(1 - c1, 2 * (mueff - 2 + 1 / mueff) / ((N + 2) * (N + 2) + mueff));
    const double damps = 1 + 2 * std::max(0.0, std::sqrt((mueff - 1) / (N + 1)) - 1) + cs;
    const double chiN = std::sqrt(N) * (1 - 1 / (4 * N) + 1 / (21 * N * N));

    // The search starts at the middle of every axis. The columns of B are the eigenvectors of C
    // and diag the square roots of its eigenvalues; the three must be updated together.
    std::vector<double> mean(n, 0.5), pc(n, 0), ps(n, 0), diag(n, 1);
    std::vector<std::vector<double>> C(n, std::vector<double>(n, 0)), B(n, std::vector<double>(n, 0));
    for (size_t i = 0; i < n; ++i) C[i][i] = B[i][i] = 1;
    double sigma = 0.3;

    auto toIndex = [&](const std::vector<double>& x) {
        std::vector<int64_t> index(n);
        for (size_t d = 0; d < n; ++d) {
            const int64_t count = static_cast<int64_t>(axes[d].values.size());
            // Rounds to the nearest position: with 5 values, 0.3 becomes 1.2 and so position 1. An
            // axis with one value always gives 0.
            index[d] = std::clamp<int64_t>(std::llround(x[d] * static_cast<double>(count - 1)), 0, count - 1);
        }
        return index;
    };

    // `sampled` counts every round, `generation` only rounds with new trials, so generation
    // numbers have no gaps.
    int64_t generation = 0, sampled = 0, idle = 0, stalled = 0;
    double best = kWorst;
    const int64_t idleLimit = 10, stallLimit = 12;
    for (int64_t round = 0; round < 100000; ++round) {
        if (static_cast<int64_t>(a.outcome.trials.size()) >= budget) {
            a.outcome.stopped = SearchStop::budget;
            return;
        }
        a.cancelPoint();
        // Sample the generation.
        std::vector<std::vector<double>> xs(lambda, std::vector<double>(n));
        std::vector<std::vector<int64_t>> indices(lambda);
        for (size_t k = 0; k < lambda; ++k) {
            std::vector<double> z(n), y(n, 0);
            for (double& v : z) v = random.normal();
            for (size_t i = 0; i < n; ++i)
                for (size_t j = 0; j < n; ++j) y[i] += B[i][j] * diag[j] * z[j];
            // Clamping the sample itself, not just its position, keeps the mean in the unit cube,
            // as the mean is a weighted average of samples.
            for (size_t i = 0; i < n; ++i) xs[k][i] = std::clamp(mean[i] + sigma * y[i], 0.0, 1.0);
            indices[k] = toIndex(xs[k]);
        }
        ++sampled;
        // The new settings, in sample order, as far as the budget goes.
        const int64_t room = budget - static_cast<int64_t>(a.outcome.trials.size());
        std::vector<std::vector<int64_t>> fresh;
        std::set<std::vector<int64_t>> inRound;
        bool cut = false;
        for (const auto& index : indices) {
            if (a.seen.count(index) || inRound.count(index) || !a.plan.valid(index)) continue;
            if (static_cast<int64_t>(fresh.size()) == room) {
                // Set only when another new setting exists that the budget has no room for.
                cut = true;
                break;
            }
            inRound.insert(index);
            fresh.push_back(index);
        }
        if (!fresh.empty()) {
            auto trials = a.run(fresh, generation);
            a.generation(generation, trials);
            ++generation;
            // A round without new settings still updates the distribution below, which may move it
            // to untried ones. Ten such rounds in a row end the search.
            idle = 0;
        } else if (++idle >= idleLimit) {
            a.outcome.stopped = SearchStop::exhausted;
            return;
        }
        // Leaves before the update: samples cut off have no fitness, and no further round would
        // use the new distribution.
        if (cut || static_cast<int64_t>(a.outcome.trials.size()) >= budget) {
            a.outcome.stopped = SearchStop::budget;
            return;
        }
        // Rounds that only repeat known settings can't improve the best, so they count as idle and
        // not as stalled.
        if (!fresh.empty()) {
            const double now = a.best();
            if (now > best) {
                best = now;
                stalled = 0;
            } else if (++stalled >= stallLimit) {
                a.outcome.stopped = SearchStop::stalled;
                return;
            }
        }
        // Rank the samples (the fitness of each setting, invalid ones last), the earlier of equals first.
        std::vector<size_t> order(lambda);
        std::iota(order.begin(), order.end(), 0);
        auto rankOf = [&](size_t k) {
            auto it = a.rankOf.find(indices[k]);
            // Only invalid settings are missing here, since every new valid one was evaluated
            // above.
            return it == a.rankOf.end() ? kWorst : it->second;
        };
        std::stable_sort(order.begin(), order.end(), [&](size_t x, size_t y) { return rankOf(x) > rankOf(y); });

        std::vector<double> old = mean;
        for (size_t i = 0; i < n; ++i) {
            mean[i] = 0;
            // Uses the continuous samples rather than the rounded positions, so the mean can drift
            // by less than one grid step.
            for (size_t k = 0; k < mu; ++k) mean[i] += w[k] * xs[order[k]][i];
        }
        std::vector<double> yw(n);
        for (size_t i = 0; i < n; ++i) yw[i] = (mean[i] - old[i]) / sigma;
        // C^-1/2 · yw = B · D^-1 · Bᵀ · yw
        std::vector<double> t(n, 0), cinv(n, 0);
        for (size_t j = 0; j < n; ++j)
            for (size_t i = 0; i < n; ++i) t[j] += B[i][j] * yw[i];
        for (size_t j = 0; j < n; ++j) t[j] /= diag[j];
        for (size_t i = 0; i < n; ++i)
            for (size_t j = 0; j < n; ++j) cinv[i] += B[i][j] * t[j];
        double psNorm = 0;
        for (size_t i = 0; i < n; ++i) {
            // The step-size path sums the mean's recent moves with C's shape taken out; moves in
            // one direction lengthen it, opposing moves shorten it.
            ps[i] = (1 - cs) * ps[i] + std::sqrt(cs * (2 - cs) * mueff) * cinv[i];
            psNorm += ps[i] * ps[i];
        }
        psNorm = std::sqrt(psNorm);
        // Turns to 0 while the step-size path is unusually long, which pauses growth of `pc`. The
        // power term corrects for the path starting at zero, when it is short for lack of rounds.
        const double hsig =
            psNorm / std::sqrt(1 - std::pow(1 - cs, 2.0 * static_cast<double>(sampled))) / chiN < 1.4 + 2 / (N + 1) ? 1.0 : 0.0;
        for (size_t i = 0; i < n; ++i) pc[i] = (1 - cc) * pc[i] + hsig * std::sqrt(cc * (2 - cc) * mueff) * yw[i];
        for (size_t i = 0; i < n; ++i) {
            for (size_t j = 0; j <= i; ++j) {
                double rankMu = 0;
                for (size_t k = 0; k < mu; ++k) {
                    const auto& x = xs[order[k]];
                    rankMu += w[k] * ((x[i] - old[i]) / sigma) * ((x[j] - old[j]) / sigma);
                }
                // Blends the old matrix, the path's direction and the spread of the best samples.
                // The (1 - hsig) part makes up for the variance lost when the path update was
                // paused.
                double v = (1 - c1 - cmu) * C[i][j] + c1 * (pc[i] * pc[j] + (1 - hsig) * cc * (2 - cc) * C[i][j]) + cmu * rankMu;
                C[i][j] = C[j][i] = v;
            }
        }
        // A path longer than chiN widens the steps and a shorter one narrows them; 1.0, the cube's
        // width, is the ceiling.
        sigma *= std::exp((cs / damps) * (psNorm / chiN - 1));
        sigma = std::min(sigma, 1.0);
        // The decomposition overwrites its input, and C is needed intact in the next round.
        auto A = C;
        runnerJacobi(A, B);
        // The floor keeps rounding errors from giving the root of a negative number, and keeps
        // diag above zero for the division in the next update.
        for (size_t i = 0; i < n; ++i) diag[i] = std::sqrt(std::max(A[i][i], 1e-20));
    }
    // Reached only when the round limit runs out first.
    a.outcome.stopped = SearchStop::stalled;
}

}  // namespace

// The earliest trial wins among equals; nothing is returned when no trial has a finite fitness.
std::optional<int64_t> SearchOutcome::bestTrial() const {
    std::optional<int64_t> best;
    double rank = kWorst;
    for (const auto& t : trials) {
        double r = runnerRank(t.result);
        if (r != kWorst && (!best || r > rank)) {
            best = t.setting.trial;
            rank = r;
        }
    }
    return best;
}

namespace {

// The order in which a batch's trials are handed to the threads. The results don't depend on it;
// the batch's time does: a thread that takes a long trial last keeps the others waiting for it.
// Every other trial (0, 2, 4, ...) goes out first, in order; then the rest, the longest first
// as their neighbours' times tell (a trial of a grid costs about what the trials beside it do),
// so that the batch ends on short trials. After a failure only trials before the lowest failed
// one are taken, so that the failure reported is the one a single thread would meet first.
class BatchOrder {
public:
    // `spread`: with several threads; one thread takes the trials in order.
    BatchOrder(size_t count, bool spread) : seconds_(count, -1.0), taken_(count, 0), step_(spread ? 2 : 1), stopAt_(count) {}

    // The next trial to evaluate, or nothing when none is left.
    std::optional<size_t> next() {
        std::lock_guard lock(mutex_);
        // With one thread the step is 1 and this pass takes everything, so the second finds
        // nothing. Both passes stop at stopAt_, which a failure can lower between calls.
        while (first_ < stopAt_) {
            const size_t i = first_;
            first_ += step_;
            if (!taken_[i]) return take(i);
        }
        // The rest by their neighbours' times, the longest first (the earliest of equals).
        std::optional<size_t> pick;
        double longest = -1;
        // The first pass took the even trials, so only odd ones remain. Starting at 1 also means
        // estimate() can subtract 1 without wrapping around.
        for (size_t i = 1; i < stopAt_; i += 2) {
            if (taken_[i]) continue;
            const double t = estimate(i);
            if (!pick || t > longest) {
                pick = i;
                longest = t;
            }
        }
        if (pick) take(*pick);
        return pick;
    }
    // Trial i took `seconds`.
    void done(size_t i, double seconds) {
        std::lock_guard lock(mutex_);
        seconds_[i] = seconds;
        sum_ += seconds;
        ++measured_;
    }
    // Trial i failed: no trial after it is taken from now on.
    void failed(size_t i) {
        std::lock_guard lock(mutex_);
        // Failures can arrive in any order from the threads, so the limit only ever moves down.
        stopAt_ = std::min(stopAt_, i);
    }

private:
    size_t take(size_t i) {
        taken_[i] = 1;
        return i;
    }
    // Averages the neighbours that have finished: if trial 2 took 4 s and trial 4 took 6 s, trial
    // 3 is put at 5 s. With neither finished, the mean of all measured times stands in, or 0
    // before the first.
    double estimate(size_t i) const {
        double sum = 0;
        int n = 0;
        for (size_t j : {i - 1, i + 1})
            if (j < seconds_.size() && seconds_[j] >= 0) sum += seconds_[j], ++n;
        if (n > 0) return sum / n;
        return measured_ > 0 ? sum_ / static_cast<double>(measured_) : 0;
    }

    std::mutex mutex_;
    std::vector<double> seconds_;  // per trial, once evaluated: how long it took (-1 before)
    std::vector<uint8_t> taken_;
    const size_t step_;
    size_t first_ = 0;   // the first pass's next trial
    size_t stopAt_;      // the lowest trial that failed, else the count
    double sum_ = 0;     // of the times measured
    size_t measured_ = 0;
};

}  // namespace

// Results come back in the order of `settings`, whichever thread computed them. If trials fail,
// the exception of the lowest one is thrown and no results are returned.
std::vector<TrialResult> evaluateBatch(const std::vector<TrialSetting>& settings, const TrialEvaluator& evaluate,
                                       int64_t threads, const std::function<void()>& checkCancel,
                                       const std::function<void(int64_t finished)>& finished) {
    // Sized up front, like `failures`, so that each thread writes only its own trial's slot and
    // needs no lock for it.
    std::vector<TrialResult> results(settings.size());
    std::mutex doneLock;
    int64_t done = 0;
    std::vector<std::exception_ptr> failures(settings.size());
    // The calling thread takes trials beside its helpers, the pool's kept threads: their memory,
    // whose pages an earlier study's trials on them touched already, serves trials again.
    const size_t count = static_cast<size_t>(std::min<int64_t>(runnerThreads(threads), static_cast<int64_t>(settings.size())));
    BatchOrder order(settings.size(), count > 1);
    auto work = [&] {
        while (const std::optional<size_t> next = order.next()) {
            const size_t i = *next;
            try {
                const auto start = std::chrono::steady_clock::now();
                // Runs on whichever thread took the trial, so the callback must bear calls from
                // several threads at once. What it throws is treated as a failure of that trial.
                if (checkCancel) checkCancel();
                results[i] = evaluate(settings[i]);
                order.done(i, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
                if (finished) {
                    // The lock covers both the count and the callback, so callers see 1, 2, 3, ...
                    // in order and never two calls at once.
                    std::lock_guard lock(doneLock);
                    finished(++done);
                }
            } catch (...) {
                // The exception is kept rather than let out of the thread. The loop goes on,
                // because trials before this one may still be waiting and one of them could fail
                // too.
                failures[i] = std::current_exception();
                order.failed(i);
            }
        }
    };
    // One helper fewer than the thread count, as the calling thread works too. The lines below
    // rely on all trials taken being finished when share returns.
    sim::WorkPool::shared().share(count > 0 ? count - 1 : 0, work);
    for (auto& f : failures)
        if (f) std::rethrow_exception(f);
    return results;
}

SearchOutcome runSearch(const SearchPlan& plan, const TrialEvaluator& evaluate, const SearchRunOptions& options) {
    // Progress counts the trials that will run, left-out combinations excluded.
    RunnerArchive a{plan, evaluate, options, {}, {}, {}, plan.runCount()};
    using K = core::SearchMethod::Kind;
    switch (plan.method().kind) {
        case K::grid: runGrid(a, false); break;
        case K::random: runRandom(a); break;
        case K::genetic:
        case K::cmaes:
            // These methods measure progress against their trial budget, and may stop before it is
            // used up.
            a.total = plan.trialCount();
            if (!plan.adapts())
                runGrid(a, true);
            else if (plan.method().kind == K::genetic)
                runGenetic(a);
            else
                runCmaes(a);
            break;
    }
    // `outcome` is a member of a local object, so without the move the whole record of trials
    // would be copied.
    return std::move(a.outcome);
}

}  // namespace qm::engine::study
