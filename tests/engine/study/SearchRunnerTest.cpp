/*
 * Runs whole parameter searches through runSearch and single batches through evaluateBatch, with
 * cheap made-up evaluators in place of real backtests. A test builds a SearchPlan, usually with
 * bowlPlan, and hands it over with an evaluator, usually bowl, whose best point is known in
 * advance. It then checks the SearchOutcome for trial numbering, repeats, the best trial,
 * generations and the stop reason. Many checks run one plan with different thread counts and
 * expect equal trials, so evaluators must depend on the setting alone. The last test turns an
 * outcome into CSV text and reads it back.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <charconv>
#include <latch>
#include <mutex>
#include <sstream>
#include <cmath>
#include <set>
#include <stdexcept>
#include <thread>

#include "engine/study/SearchRunner.h"
#include "engine/study/TrialsTable.h"
#include "tests/engine/study/StudyTestSupport.h"

using namespace qm::engine::study;
using qm::core::ParamInfo;
using qm::core::SearchMethod;
using qm::core::SearchRange;

using studytest::param;

namespace {

// A plan over axes a0, a1, … each searched from 0 to `hi` by 1.
SearchPlan bowlPlan(size_t dims, double hi, SearchMethod method) {
    SearchPlan::Input in;
    in.method = method;
    for (size_t d = 0; d < dims; ++d) {
        std::string name = "a";
        name += std::to_string(d);
        // The declared bounds equal the searched ones, so the range lies within what is declared.
        // With hi = 30 an axis has 31 values, and two axes give 961 combinations.
        in.declared.push_back(param(name, 0, hi));
        in.space[name] = SearchRange{0, hi, 1};
    }
    return SearchPlan::make(in);
}

// A quadratic bowl with its top at `optimum` (highest is best), and the trial's other figures.
TrialEvaluator bowl(std::vector<double> optimum) {
    // The optimum is captured by copy because the returned evaluator outlives the argument. Calls
    // only read it, so several threads can share one evaluator.
    return [optimum](const TrialSetting& s) {
        double d2 = 0;
        // With the top at {0, 0}, the setting {3, 4} gives d2 = 25, hence fitness -25 and sharpe
        // 0.975. Fitness is 0 at the top and negative elsewhere.
        for (size_t i = 0; i < optimum.size(); ++i) d2 += (s.values[i] - optimum[i]) * (s.values[i] - optimum[i]);
        TrialResult r;
        r.fitness = -d2;
        r.sharpe = 1 - d2 / 1000;
        // The trial number travels in the result, so comparing two outcomes also shows a result
        // stored under the wrong trial.
        r.trades = static_cast<int64_t>(s.trial);
        return r;
    };
}

SearchRunOptions threads(int64_t n) {
    SearchRunOptions o;
    o.threads = n;
    return o;
}

// Settings are told apart by their axis indexes, not by their double values. A set as large as the
// list of trials means that no setting was tried twice.
std::set<std::vector<int64_t>> distinctSettings(const SearchOutcome& o) {
    std::set<std::vector<int64_t>> s;
    for (const auto& t : o.trials) s.insert(t.setting.index);
    return s;
}

void expectNumberedInOrder(const SearchOutcome& o) {
    for (size_t i = 0; i < o.trials.size(); ++i) EXPECT_EQ(o.trials[i].setting.trial, static_cast<int64_t>(i));
}

}  // namespace

TEST(SearchRunner, GridTriesEveryCombinationOnceInGridOrder) {
    // Axis a has 3 values and b has 4, which makes 12 trials; c is held at 7 and adds none.
    SearchPlan::Input in{{{"a", {1, 3, 1}}, {"b", {10, 40, 10}}}, {{"c", 7}}, SearchMethod::grid(),
                         {param("a", 0, 10), param("b", 0, 100), param("c", 0, 10)}, {}};
    SearchPlan plan = SearchPlan::make(in);
    SearchRunOptions options = threads(4);
    // Starts at a pair that cannot be the final report, so the check below fails if progress is
    // not called.
    std::pair<int64_t, int64_t> last{0, 0};
    options.progress = [&](int64_t done, int64_t total) { last = {done, total}; };
    SearchOutcome o = runSearch(plan, bowl({0, 0}), options);
    EXPECT_EQ(last, (std::pair<int64_t, int64_t>{12, 12}));
    ASSERT_EQ(o.trials.size(), 12u);
    expectNumberedInOrder(o);
    for (size_t i = 0; i < 12; ++i) {
        // The last axis moves fastest. Trial 5 has 5 / 4 = 1 and 5 % 4 = 1, so a = 2 and b = 20.
        EXPECT_EQ(o.trials[i].setting.values, (std::vector<double>{1.0 + static_cast<double>(i / 4), 10.0 * static_cast<double>(i % 4 + 1)}));
        EXPECT_EQ(o.trials[i].setting.params.at("c"), 7);
    }
    EXPECT_TRUE(o.generations.empty());
    EXPECT_FALSE(o.stopped);
    // The bowl's top {0, 0} lies off the grid. The nearest setting is the first, {1, 10}, with
    // fitness -101.
    EXPECT_EQ(o.bestTrial(), 0);
}

TEST(SearchRunner, PortfolioGridSkipsInvalidWeights) {
    // Each weight takes 9 values, so there are 81 pairs, but those that sum to more than 100, such
    // as 70 with 35, must not become trials. Numbering still has to run without gaps over the
    // pairs that are left.
    SearchPlan plan = SearchPlan::make({{{"0.weight", {30, 70, 5}}, {"1.weight", {30, 70, 5}}}, {}, SearchMethod::grid(), {}, {500000, 500000}});
    SearchOutcome o = runSearch(plan, bowl({50, 50}), threads(3));
    ASSERT_EQ(static_cast<int64_t>(o.trials.size()), plan.runCount());
    expectNumberedInOrder(o);
    for (const auto& t : o.trials) EXPECT_LE(t.setting.values[0] + t.setting.values[1], 100.0);
    // {50, 50} sums to exactly 100, so finding it as the best also shows that the limit itself is
    // allowed.
    EXPECT_EQ(o.trials[static_cast<size_t>(*o.bestTrial())].setting.values, (std::vector<double>{50, 50}));
}

TEST(SearchRunner, RandomSamplesNeverRepeatAndFollowTheSeed) {
    // A double cannot hold this seed exactly: it and bigSeed - 1 would both round to 2^64, and the
    // two searches compared below would then sample alike.
    const uint64_t bigSeed = 18446744073709551557ull;  // above 2^63
    // 300 samples out of 961 combinations are enough for repeats to be near certain if drawn
    // settings were not kept apart.
    SearchPlan a = bowlPlan(2, 30, SearchMethod::random(300, bigSeed));
    SearchOutcome one = runSearch(a, bowl({3, 4}), threads(1));
    SearchOutcome many = runSearch(a, bowl({3, 4}), threads(7));
    ASSERT_EQ(one.trials.size(), 300u);
    EXPECT_EQ(distinctSettings(one).size(), 300u);
    EXPECT_EQ(one.trials, many.trials);
    expectNumberedInOrder(one);
    SearchOutcome other = runSearch(bowlPlan(2, 30, SearchMethod::random(300, bigSeed - 1)), bowl({3, 4}), threads(2));
    EXPECT_NE(one.trials, other.trials);
    // Not the grid's order: a sample is spread over the space.
    EXPECT_NE(one.trials[1].setting.index, (std::vector<int64_t>{0, 1}));

    // Asking for more samples than combinations tries each combination once.
    SearchOutcome all = runSearch(bowlPlan(2, 4, SearchMethod::random(200, 9)), bowl({3, 4}), threads(3));
    // Values 0 to 4 on two axes make 5 × 5 = 25 combinations, well under the 200 samples asked
    // for.
    EXPECT_EQ(all.trials.size(), 25u);
    EXPECT_EQ(distinctSettings(all).size(), 25u);

    // Grids too large to number are sampled per axis, still without repeats.
    SearchPlan::Input in;
    // Five axes of 100,000 values make 10^25 combinations, far above the int64 maximum of about
    // 9.2 × 10^18, so a combination cannot be drawn as a single int64 number.
    in.method = SearchMethod::random(500, 5);
    for (const char* name : {"p0", "p1", "p2", "p3", "p4"}) {
        in.declared.push_back(param(name, 0, 1e6));
        in.space[name] = {0, 99999, 1};
    }
    SearchOutcome sparse = runSearch(SearchPlan::make(in), [](const TrialSetting&) { return TrialResult{}; }, threads(4));
    EXPECT_EQ(distinctSettings(sparse).size(), 500u);
}

TEST(SearchRunner, AdaptiveSearchesClimbTheBowlAndReproduce) {
    for (auto method : {SearchMethod::genetic(400, 11), SearchMethod::cmaes(400, 11)}) {
        SCOPED_TRACE(method.kind == SearchMethod::Kind::genetic ? "genetic" : "cmaes");
        SearchPlan plan = bowlPlan(2, 100, method);
        // The grid has 101 × 101 = 10,201 combinations against a budget of 400. A budget that
        // covered the grid would make the plan try everything, and nothing below would test
        // adapting.
        ASSERT_TRUE(plan.adapts());
        SearchOutcome o = runSearch(plan, bowl({37, 62}), threads(1));
        ASSERT_GE(o.trials.size(), 30u);
        ASSERT_LE(o.trials.size(), 400u);
        EXPECT_EQ(distinctSettings(o).size(), o.trials.size());
        expectNumberedInOrder(o);
        auto best = o.bestTrial();
        ASSERT_TRUE(best);
        const auto& top = o.trials[static_cast<size_t>(*best)];
        // Allows a miss of one step on both axes: {38, 61} against {37, 62} gives -(1 + 1) = -2.
        EXPECT_GE(*top.result.fitness, -2.0) << top.setting.values[0] << "," << top.setting.values[1];
        // Generations account for every trial, and later ones do better than the first.
        int64_t counted = 0;
        for (const auto& g : o.generations) counted += g.trials;
        EXPECT_EQ(counted, static_cast<int64_t>(o.trials.size()));
        // Must hold before front() and back() are read, and makes sure they are different
        // generations.
        ASSERT_GE(o.generations.size(), 3u);
        EXPECT_GT(*o.generations.back().bestFitness, *o.generations.front().bestFitness);
        for (const auto& t : o.trials) EXPECT_TRUE(t.setting.generation);
        // An adaptive search gives a reason for stopping, while a plain grid leaves this empty.
        ASSERT_TRUE(o.stopped);
        // Same seed, any number of threads: the same trials.
        SearchOutcome again = runSearch(plan, bowl({37, 62}), threads(6));
        // Later generations depend on earlier results, so a result that arrived in thread order
        // instead of trial order would change the settings tried from then on.
        EXPECT_EQ(o.trials, again.trials);
        EXPECT_EQ(o.generations, again.generations);
        EXPECT_EQ(o.stopped, again.stopped);
    }
}

TEST(SearchRunner, CmaesFindsTheTopOfAFourDimensionalBowl) {
    SearchPlan plan = bowlPlan(4, 50, SearchMethod::cmaes(1500, 3));
    SearchOutcome o = runSearch(plan, bowl({10, 40, 25, 3}), threads(4));
    const auto& top = o.trials[static_cast<size_t>(*o.bestTrial())];
    // One step off on each of the four axes still passes, since that gives -4.
    EXPECT_GE(*top.result.fitness, -4.0);
    // Far fewer trials than the 6.7 million combinations, and it does better than a random sample
    // of the same size.
    SearchOutcome sample = runSearch(bowlPlan(4, 50, SearchMethod::random(static_cast<int64_t>(o.trials.size()), 3)), bowl({10, 40, 25, 3}), threads(4));
    // The sample's size is the number of trials the search really ran, which may be below its
    // budget of 1500, so neither side gets more tries.
    EXPECT_GT(*top.result.fitness, *sample.trials[static_cast<size_t>(*sample.bestTrial())].result.fitness);
}

TEST(SearchRunner, AdaptiveSearchOverASmallGridTriesEverything) {
    // Only 4 × 4 = 16 combinations exist and the budget is 500, so there is nothing to adapt and
    // the whole grid is run.
    SearchPlan plan = bowlPlan(2, 3, SearchMethod::cmaes(500, 1));
    ASSERT_FALSE(plan.adapts());
    SearchOutcome o = runSearch(plan, bowl({1, 1}), threads(2));
    EXPECT_EQ(o.trials.size(), 16u);
    // The trials are still reported as one generation, unlike those of SearchMethod::grid, which
    // reports none.
    ASSERT_EQ(o.generations.size(), 1u);
    EXPECT_EQ(o.generations[0].trials, 16);
    EXPECT_EQ(o.stopped, SearchStop::exhausted);
}

TEST(SearchRunner, GeneticSearchWithinAHardBudgetStopsOnIt) {
    // 41 values on three axes make 68,921 combinations, so the budget of 45 runs out first. The
    // count must land on 45 exactly, with no generation running past it.
    SearchPlan plan = bowlPlan(3, 40, SearchMethod::genetic(45, 8));
    SearchOutcome o = runSearch(plan, bowl({5, 5, 5}), threads(3));
    EXPECT_EQ(o.trials.size(), 45u);
    EXPECT_EQ(o.stopped, SearchStop::budget);
}

// What the trials share is prepared once, on the calling thread, with the setting of the first
// trial, before any trial starts: searches of one batch and of many (the generations of an
// adaptive search), alike with and without it.
TEST(SearchRunner, PrepareComesOnceBeforeTheFirstTrialWithItsSetting) {
    struct Case {
        const char* name;
        SearchPlan plan;
    } cases[] = {{"grid", bowlPlan(2, 9, SearchMethod::grid())},
                 {"random", bowlPlan(2, 30, SearchMethod::random(40, 5))},
                 {"genetic", bowlPlan(2, 100, SearchMethod::genetic(120, 4))},
                 {"cmaes", bowlPlan(3, 50, SearchMethod::cmaes(150, 2))}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::thread::id caller = std::this_thread::get_id();
        std::atomic<int> evaluated{0};
        std::vector<TrialSetting> prepared;
        // -1 tells a prepare that never ran from one that ran with 0 trials evaluated.
        int evaluatedBefore = -1;
        SearchRunOptions options = threads(4);
        options.prepare = [&](const TrialSetting& first) {
            EXPECT_EQ(std::this_thread::get_id(), caller);
            prepared.push_back(first);
            evaluatedBefore = evaluated.load();
        };
        // One coordinate per axis, because the evaluator reads as many setting values as the
        // optimum has.
        const TrialEvaluator evaluate = bowl(std::vector<double>(c.plan.axes().size(), 3));
        SearchOutcome o = runSearch(c.plan, [&](const TrialSetting& s) {
            ++evaluated;
            return evaluate(s);
        }, options);
        // Has to stop the test here on a miss, as front() below needs an element.
        ASSERT_EQ(prepared.size(), 1u);
        EXPECT_EQ(evaluatedBefore, 0);
        ASSERT_FALSE(o.trials.empty());
        EXPECT_EQ(prepared.front(), o.trials.front().setting);
        if (c.plan.adapts()) EXPECT_GE(o.generations.size(), 2u) << "several batches, for the one call to mean something";
        // The same plan without prepare must give equal trials, so the hook may not influence the
        // settings or the results.
        SearchOutcome without = runSearch(c.plan, evaluate, threads(4));
        EXPECT_EQ(o.trials, without.trials);
    }
}

// A batch runs on as many threads as it is given, the calling thread one of them: the first
// trials wait until that many threads hold one each, so each thread that took part is seen.
TEST(SearchRunner, ABatchRunsOnItsThreadsTheCallerAmongThem) {
    struct Case {
        int64_t threads;
        size_t settings;
        // The smaller of threads and settings: 8 threads with 5 settings can use only 5.
        size_t used;  // threads that take trials
    } cases[] = {{1, 6, 1}, {2, 6, 2}, {4, 12, 4}, {8, 5, 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.threads);
        std::vector<TrialSetting> settings(c.settings);
        for (size_t i = 0; i < settings.size(); ++i) settings[i].trial = static_cast<int64_t>(i);
        // Opens once c.used threads each hold a trial. If fewer took part, they would wait here
        // without end.
        std::latch together(static_cast<std::ptrdiff_t>(c.used));
        std::mutex lock;
        std::set<std::thread::id> seen;
        auto results = evaluateBatch(settings, [&](const TrialSetting& s) {
            {
                // The lock is released before the wait on the latch. Held across it, it would keep
                // the other threads from ever arriving.
                std::lock_guard g(lock);
                seen.insert(std::this_thread::get_id());
            }
            // Only the first c.used trials count the latch down, because taking it below zero is
            // undefined. Later trials pass straight through.
            if (static_cast<size_t>(s.trial) < c.used) together.arrive_and_wait();
            TrialResult r;
            r.trades = s.trial * 10;
            return r;
        }, c.threads, {});
        EXPECT_EQ(seen.size(), c.used);
        EXPECT_EQ(seen.count(std::this_thread::get_id()), 1u);
        ASSERT_EQ(results.size(), c.settings);
        for (size_t i = 0; i < results.size(); ++i) EXPECT_EQ(results[i].trades, static_cast<int64_t>(i) * 10);
    }
}

// However the threads share out a batch, each setting is evaluated once and its result is its own.
TEST(SearchRunner, EverySettingOfABatchIsEvaluatedOnce) {
    for (int64_t n : {1, 2, 3, 8}) {
        // The sizes cover fewer settings than threads, an even split (64 over 8 threads) and
        // uneven ones (301 over 8 leaves 5).
        for (size_t size : {size_t{1}, size_t{2}, size_t{7}, size_t{64}, size_t{301}}) {
            std::vector<TrialSetting> settings(size);
            for (size_t i = 0; i < size; ++i) settings[i].trial = static_cast<int64_t>(i);
            // Atomics can be neither copied nor moved, so the vector is made at its full size and
            // never grows.
            std::vector<std::atomic<int>> times(size);
            auto results = evaluateBatch(settings, [&](const TrialSetting& s) {
                ++times[static_cast<size_t>(s.trial)];
                // Trials that take different times, later ones longer, as a grid's may.
                volatile double x = 0;
                // The volatile variable keeps the loop from being optimised away. Trial 3 takes
                // 6000 turns, trial 4 takes 8000 and trial 5 none again.
                for (int64_t k = 0; k < (s.trial % 5) * 2000; ++k) x = x + 1;
                TrialResult r;
                r.trades = s.trial * 3 + 1;
                return r;
            }, n, {});
            ASSERT_EQ(results.size(), size);
            for (size_t i = 0; i < size; ++i) {
                EXPECT_EQ(times[i].load(), 1) << n << " threads, " << size << " settings, setting " << i;
                EXPECT_EQ(results[i].trades, static_cast<int64_t>(i) * 3 + 1) << n << " threads, setting " << i;
            }
        }
    }
}

TEST(SearchRunner, FailuresAndCancellationStopTheSearch) {
    // 21 × 21 = 441 trials numbered 0 to 440, so the pairs below reach from the first two trials
    // to the last two.
    SearchPlan plan = bowlPlan(2, 20, SearchMethod::grid());
    // The failure of the lowest-numbered trial is the one reported, whatever the threads and
    // whichever of the failing trials the threads come to first.
    const std::vector<std::pair<int64_t, int64_t>> failingPairs{{150, 400}, {151, 400}, {151, 152}, {0, 1}, {439, 440}};
    for (const auto& pair : failingPairs) {
        const int64_t first = pair.first, second = pair.second;
        auto failing = [first, second](const TrialSetting& s) -> TrialResult {
            // Both trials throw, and the number in the message shows which failure came out of
            // runSearch.
            if (s.trial == first || s.trial == second) throw std::runtime_error("trial " + std::to_string(s.trial));
            return TrialResult{};
        };
        for (int64_t n : {1, 2, 5}) {
            try {
                runSearch(plan, failing, threads(n));
                ADD_FAILURE() << "no failure";
            } catch (const std::runtime_error& e) {
                EXPECT_EQ(std::string(e.what()), "trial " + std::to_string(first)) << n << " threads";
            }
        }
    }
    std::atomic<int> evaluated{0};
    SearchRunOptions o = threads(2);
    o.checkCancel = [&] {
        // A different exception type from the failures above, which must come out of runSearch as
        // it was thrown.
        if (evaluated.load() >= 100) throw std::logic_error("cancelled");
    };
    int64_t lastDone = 0;
    o.progress = [&](int64_t done, int64_t total) {
        EXPECT_EQ(total, 441);
        // Reports must rise strictly, so a repeated or late count fails even with two threads at
        // work.
        EXPECT_GT(done, lastDone);
        lastDone = done;
    };
    EXPECT_THROW(runSearch(plan, [&](const TrialSetting&) { ++evaluated; return TrialResult{}; }, o), std::logic_error);
    // The bound is the full grid rather than 100, since more trials may finish between the
    // hundredth and the next cancel check.
    EXPECT_LT(evaluated.load(), 441);
    EXPECT_GT(lastDone, 0);
}

TEST(TrialsTable, WritesValuesThatReadBackBitForBit) {
    // The space names b before a, yet a comes first in the values and the columns. Two values of a
    // and seven of b make 14 trials.
    SearchPlan::Input in{{{"b", {0.1, 0.7, 0.1}}, {"a", {1, 2, 1}}}, {}, SearchMethod::grid(), {param("a", 0, 10), param("b", 0, 1)}, {}};
    SearchPlan plan = SearchPlan::make(in);
    SearchOutcome o = runSearch(plan, [](const TrialSetting& s) {
        TrialResult r;
        // Trials 0, 3, 6 and so on have no fitness, which exercises the empty cell.
        if (s.trial % 3 != 0) r.fitness = s.values[0] * 3.3;
        r.maxDrawdown = -0.1;
        r.trades = 12;
        r.wipedOut = s.trial == 5;
        return r;
    }, threads(2));
    std::string table = trialsTable(plan, o);
    std::vector<std::string> lines;
    // Splitting relies on a newline after every row, the last included, for start to move past it.
    for (size_t start = 0; start < table.size();) {
        size_t end = table.find('\n', start);
        lines.push_back(table.substr(start, end - start));
        start = end + 1;
    }
    ASSERT_EQ(lines.size(), o.trials.size() + 1);
    EXPECT_EQ(lines[0], "trial,a,b,fitness,cagr,max_drawdown,sharpe,sortino,mar,upi,trades,exposure,wiped_out");
    EXPECT_EQ(table.back(), '\n');
    EXPECT_EQ(table.find('\r'), std::string::npos);
    // Trial 0 has no fitness, and figures that were not set appear as empty cells rather than
    // zeros.
    EXPECT_EQ(lines[1], "0,1,0.1,,,-0.1,,,,,12,,0");
    EXPECT_EQ(lines[6].substr(lines[6].size() - 2), ",1");
    // Every axis cell reads back as exactly the plan's value.
    for (size_t i = 1; i < lines.size(); ++i) {
        std::vector<std::string> cells;
        std::stringstream ss(lines[i]);
        for (std::string c; std::getline(ss, c, ',');) cells.push_back(c);
        EXPECT_EQ(std::stoll(cells[0]), static_cast<long long>(i - 1));
        for (size_t a = 0; a < 2; ++a) {
            double back = 0;
            std::from_chars(cells[1 + a].data(), cells[1 + a].data() + cells[1 + a].size(), back);
            // Comparing bits is stricter than ==, which would take -0.0 for 0.0.
            EXPECT_EQ(std::bit_cast<uint64_t>(back), std::bit_cast<uint64_t>(o.trials[i - 1].setting.values[a])) << cells[1 + a];
        }
    }
    // Adaptive searches carry the generation column.
    SearchOutcome adaptive = runSearch(bowlPlan(2, 20, SearchMethod::genetic(40, 1)), bowl({1, 2}), threads(2));
    // The plan is built again with the same arguments as the one searched, so its axes match the
    // outcome's.
    std::string header = trialsTable(bowlPlan(2, 20, SearchMethod::genetic(40, 1)), adaptive);
    EXPECT_EQ(header.substr(0, header.find('\n')), "trial,generation,a0,a1,fitness,cagr,max_drawdown,sharpe,sortino,mar,upi,trades,exposure,wiped_out");
}
