// The Deflated Sharpe ratio and the probability of backtest overfitting.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <vector>

#include "engine/stats/DeflatedSharpe.h"
#include "engine/stats/Normal.h"
#include "engine/stats/Overfitting.h"
#include "engine/stats/ReturnFitness.h"
#include "engine/stats/Sampling.h"

using namespace qm::engine::stats;
using qm::core::SearchFitness;

namespace {

// Noise in [-spread, spread), fixed by the seed.
std::vector<double> noise(SplitMix64& rng, size_t n, double spread, double drift = 0) {
    std::vector<double> v(n);
    for (auto& x : v) x = drift + spread * (2 * rng.unit() - 1);
    return v;
}

}  // namespace

TEST(Normal, QuantileInvertsTheDistribution) {
    for (double p : {1e-9, 0.001, 0.02425, 0.3, 0.5, 0.8, 0.975, 0.999999})
        EXPECT_NEAR(normalCdf(normalQuantile(p)), p, 1e-14 + 1e-12 * p) << p;
    EXPECT_NEAR(normalQuantile(0.975), 1.959963984540054, 1e-13);
    EXPECT_EQ(normalQuantile(0.5), 0);
    EXPECT_TRUE(std::isnan(normalQuantile(1.5)));
}

TEST(DeflatedSharpe, ThePublishedNumericalExample) {
    // 100 independent trials over 1,250 daily returns (250 a year); the best has an annualised
    // Sharpe of 2.5, the trials' annualised Sharpe ratios vary by 0.5, skew -3, kurtosis 10.
    const double sr0 = expectedMaxSharpe(0.5 / 250, 100);
    EXPECT_NEAR(sr0, 0.1132, 5e-5);
    EXPECT_NEAR(sr0 * std::sqrt(250.0), 1.7894, 5e-4);
    auto t = sharpeTest(2.5 / std::sqrt(250.0), sr0, 1250, -3, 10);
    ASSERT_TRUE(t);
    EXPECT_NEAR(t->probability, 0.9004, 1e-4);
    EXPECT_NEAR(t->z, 1.2838, 1e-4);
}

TEST(DeflatedSharpe, OverEveryTryOfASeries) {
    SplitMix64 rng(5);
    const auto returns = noise(rng, 500, 0.01, 0.001);
    const std::vector<double> sharpes = {0.02, 0.05, 0.08, 0.11};

    // One trial: nothing to deflate, the test is against a Sharpe of zero.
    DeflatedSharpeInput one;
    one.returns = returns;
    one.trials = 1;
    auto a = deflatedSharpe(one);
    ASSERT_TRUE(a.value);
    EXPECT_EQ(a.value->expectedMaxSharpe, 0);
    EXPECT_EQ(a.value->trialsLabel, "1 trial");
    EXPECT_EQ(a.value->observations, 500);
    auto same = sharpeTest(a.value->sharpe, 0, 500, a.value->skew, a.value->kurtosis);
    EXPECT_DOUBLE_EQ(a.value->dsr, same->probability);
    // Uniform noise: no skew to speak of, kurtosis near 1.8.
    EXPECT_NEAR(a.value->skew, 0, 0.2);
    EXPECT_NEAR(a.value->kurtosis, 1.8, 0.15);

    // Forty trials whose Sharpe ratios spread: the bar rises and the probability falls.
    DeflatedSharpeInput many = one;
    many.trials = 40;
    many.trialSharpes = sharpes;
    auto b = deflatedSharpe(many);
    ASSERT_TRUE(b.value);
    EXPECT_NEAR(b.value->sharpeVariance, 0.0015, 1e-12);
    EXPECT_EQ(b.value->effectiveTrials, 40);
    EXPECT_DOUBLE_EQ(b.value->expectedMaxSharpe, expectedMaxSharpe(0.0015, 40));
    EXPECT_LT(b.value->dsr, a.value->dsr);
    EXPECT_EQ(b.value->trialsLabel, "40 trials");
    EXPECT_FALSE(b.value->averageCorrelation);

    // Correlated trials count as fewer.
    many.averageCorrelation = 0.5;
    auto c = deflatedSharpe(many);
    EXPECT_DOUBLE_EQ(c.value->effectiveTrials, 20.5);
    EXPECT_EQ(c.value->averageCorrelation, 0.5);
    EXPECT_EQ(c.value->trialsLabel, "40 trials (about 21 independent)");
    EXPECT_GT(c.value->dsr, b.value->dsr);
    EXPECT_LT(c.value->dsr, a.value->dsr);

    // Too few returns to measure a Sharpe ratio.
    const std::vector<double> flat = {0.01, 0.01, 0.01};
    one.returns = flat;
    auto d = deflatedSharpe(one);
    EXPECT_FALSE(d.value);
    EXPECT_EQ(d.skipped, "it needs at least two returns that vary");

    EXPECT_EQ(trialsLabel(1250, 1250), "1,250 trials");
    EXPECT_EQ(effectiveTrials(10, -0.3), 10);
    EXPECT_EQ(effectiveTrials(10, 1), 1);
}

TEST(DeflatedSharpe, VerdictWords) {
    const std::vector<std::pair<std::optional<double>, const char*>> cases = {
        {std::nullopt, "Not enough to tell"}, {0.4999, "Probably luck"}, {0.5, "Can\u2019t tell"},
        {0.9499, "Can\u2019t tell"},          {0.95, "Probably not luck"},
    };
    for (const auto& [dsr, title] : cases) EXPECT_EQ(luckVerdictTitle(luckVerdict(dsr)), title);
}

TEST(ReturnFitness, MeasuresOfAShortSeries) {
    const std::vector<double> r = {0.1, -0.2, 0.25};  // 1 → 1.1 → 0.88 → 1.1
    auto m = returnMeasures(r, 3);
    EXPECT_NEAR(m.at("total_return"), 0.1, 1e-12);
    EXPECT_NEAR(m.at("cagr"), 0.1, 1e-12);  // three periods of a three-period year
    EXPECT_NEAR(m.at("max_drawdown"), 0.2, 1e-12);
    EXPECT_NEAR(m.at("mar"), 0.5, 1e-12);
    EXPECT_NEAR(m.at("ulcer"), std::sqrt(400.0 / 4), 1e-9);
    EXPECT_NEAR(*returnFitness(SearchFitness::formula("cagr / max_drawdown * 2"), r, 3), 1.0, 1e-12);
    EXPECT_FALSE(returnFitness(SearchFitness::preset(SearchFitness::Preset::sortino), std::vector<double>{0.1, 0.2}, 3));
}

TEST(Overfitting, BestInSampleAlwaysWorstOutOfSampleGivesOne) {
    // Every configuration ends at the same growth, so whatever gains one half of the history
    // gives back in the other: the best half is always followed by the worst.
    const int64_t configs = 8, periods = 200;
    SplitMix64 rng(11);
    std::vector<double> m;
    for (int64_t c = 0; c < configs; ++c) {
        auto logs = noise(rng, periods, 0.02);
        double total = 0;
        for (double x : logs) total += x;
        for (double x : logs) m.push_back(std::exp(x - total / periods) - 1);
    }
    OverfittingInput in;
    in.returns = m;
    in.configurations = configs;
    in.periods = periods;
    in.fitness = SearchFitness::preset(SearchFitness::Preset::totalReturn);
    auto o = backtestOverfitting(in);
    ASSERT_TRUE(o.value);
    EXPECT_EQ(o.value->blocks, 10);
    EXPECT_EQ(o.value->splits, 252);
    EXPECT_EQ(o.value->configurations, 8);
    EXPECT_EQ(o.value->periods, 200);
    EXPECT_EQ(o.value->pbo, 1);
    // Always ranked last of eight: a relative rank of 1/9.
    EXPECT_NEAR(o.value->lambda.q95, std::log(1.0 / 8), 1e-12);
    EXPECT_NEAR(o.value->lambda.mean, std::log(1.0 / 8), 1e-12);
    // The picked half gave back its gain, save where every configuration lost in sample.
    EXPECT_GT(o.value->outOfSampleLoss, 0.9);
    EXPECT_LT(*o.value->isOosSlope, -0.5);
    EXPECT_EQ(o.value->fitness, in.fitness);
}

TEST(Overfitting, OneTrulyBetterConfigurationGivesNearZero) {
    const int64_t configs = 30, periods = 400;
    SplitMix64 rng(3);
    std::vector<double> m;
    for (int64_t c = 0; c < configs; ++c) {
        auto row = noise(rng, periods, 0.01, c == 17 ? 0.004 : 0);
        m.insert(m.end(), row.begin(), row.end());
    }
    OverfittingInput in;
    in.returns = m;
    in.configurations = configs;
    in.periods = periods;
    auto o = backtestOverfitting(in);
    ASSERT_TRUE(o.value);
    EXPECT_EQ(o.value->pbo, 0);
    EXPECT_EQ(o.value->outOfSampleLoss, 0);
    EXPECT_NEAR(o.value->lambda.q50, std::log(30.0 / 1), 1e-12);  // first of thirty
    EXPECT_GT(*o.value->meanOutOfSampleFitness, 0);
}

TEST(Overfitting, PureNoiseGivesAboutAHalf) {
    double sum = 0;
    const int repeats = 8;
    for (int k = 0; k < repeats; ++k) {
        SplitMix64 rng(100 + k);
        const int64_t configs = 20, periods = 300;
        auto m = noise(rng, static_cast<size_t>(configs * periods), 0.01);
        OverfittingInput in;
        in.returns = m;
        in.configurations = configs;
        in.periods = periods;
        auto o = backtestOverfitting(in);
        ASSERT_TRUE(o.value);
        sum += o.value->pbo;
    }
    EXPECT_NEAR(sum / repeats, 0.5, 0.15);
}

TEST(Overfitting, ShortHistoriesAndSkips) {
    std::vector<double> m = {0.01, -0.02, 0.03, 0.00, 0.02, -0.01, 0.01, 0.01, -0.03, 0.02, 0.0, 0.01};
    OverfittingInput in;
    in.returns = m;
    in.configurations = 2;
    in.periods = 6;
    in.fitness = SearchFitness::preset(SearchFitness::Preset::totalReturn);
    auto o = backtestOverfitting(in);
    ASSERT_TRUE(o.value);
    EXPECT_EQ(o.value->blocks, 6);
    EXPECT_EQ(o.value->splits, 20);  // three of six one-period blocks

    in.configurations = 1;
    in.periods = 12;
    o = backtestOverfitting(in);
    EXPECT_FALSE(o.value);
    EXPECT_EQ(o.skipped, "it needs at least two configurations");

    in.configurations = 3;
    EXPECT_THROW(backtestOverfitting(in), std::invalid_argument);

    in.configurations = 2;
    in.periods = 6;
    in.cancelled = [] { return true; };
    o = backtestOverfitting(in);
    EXPECT_TRUE(o.cancelled);
    EXPECT_FALSE(o.value);
}

TEST(Overfitting, CancelIsHeededWithinASplit) {
    // Two blocks give two splits; each ranks 300 configurations on both halves. The question is
    // asked before the work and after every 64 configurations, so a cancel set while a split
    // runs is seen before the split ends, and the answer of an uncancelled pass is unchanged.
    const int64_t configs = 300, periods = 60;
    SplitMix64 rng(21);
    const auto m = noise(rng, static_cast<size_t>(configs * periods), 0.01, 0.0002);
    OverfittingInput in;
    in.returns = m;
    in.configurations = configs;
    in.periods = periods;
    in.blocks = 2;
    const auto plain = backtestOverfitting(in);
    ASSERT_TRUE(plain.value);
    ASSERT_EQ(plain.value->splits, 2);

    int asked = 0;
    in.cancelled = [&asked] {
        ++asked;
        return false;
    };
    const auto watched = backtestOverfitting(in);
    EXPECT_EQ(watched.value, plain.value);
    EXPECT_FALSE(watched.cancelled);
    // Per split: 5 questions ranking in sample (0, 64, …, 256) and 4 more out of sample.
    EXPECT_EQ(asked, 2 * 9);

    // Set before: nothing is measured. Set at the third question: the first split stops midway.
    for (int from : {1, 3}) {
        asked = 0;
        in.cancelled = [&asked, from] { return ++asked >= from; };
        const auto o = backtestOverfitting(in);
        EXPECT_TRUE(o.cancelled) << from;
        EXPECT_FALSE(o.value) << from;
        EXPECT_EQ(asked, from) << "asked again after the cancel was seen";
    }
}

TEST(Overfitting, SplitsMeasuredSideBySideGiveTheSameRecord) {
    // Noise with a drifting row, and a history where only the first block moves: every split
    // without it in sample has no fitness to pick by and is left out, the others count.
    SplitMix64 rng(31);
    const auto drifting = [&] {
        auto m = noise(rng, 40 * 240, 0.01);
        for (size_t p = 0; p < 240; ++p) m[7 * 240 + p] += 0.001;
        return m;
    }();
    std::vector<double> firstBlockOnly(5 * 40, 0.0);
    for (size_t c = 0; c < 5; ++c)
        for (size_t p = 0; p < 10; ++p) firstBlockOnly[c * 40 + p] = 0.01 * (2 * rng.unit() - 1);
    struct Case {
        const char* name;
        const std::vector<double>& returns;
        int64_t configurations, periods, blocks;
        const char* fitness;
    };
    const Case cases[] = {
        {"noise, sharpe", drifting, 40, 240, 16, "sharpe"},
        {"noise, mar", drifting, 40, 240, 12, "mar"},
        {"noise, total return", drifting, 40, 240, 10, "total_return"},
        {"noise, a formula", drifting, 40, 240, 8, "volatility + max_drawdown * 2 - ulcer / 100"},
        {"first block only", firstBlockOnly, 5, 40, 4, "sharpe"},
    };
    for (const auto& c : cases) {
        OverfittingInput in;
        in.returns = c.returns;
        in.configurations = c.configurations;
        in.periods = c.periods;
        in.blocks = c.blocks;
        in.fitness = SearchFitness::fromText(c.fitness);
        const auto alone = backtestOverfitting(in);
        ASSERT_TRUE(alone.value) << c.name;
        for (int64_t threads : {2, 3, 8}) {
            in.threads = threads;
            const auto beside = backtestOverfitting(in);
            EXPECT_FALSE(beside.cancelled) << c.name << " on " << threads;
            // Equal to the last bit: the splits are gathered in the same order.
            EXPECT_EQ(beside.value, alone.value) << c.name << " on " << threads;
        }
    }
    // Left out, the splits without the moving block in sample: 3 of the 6 choices of 2 of 4 blocks.
    OverfittingInput in;
    in.returns = firstBlockOnly;
    in.configurations = 5;
    in.periods = 40;
    in.blocks = 4;
    in.threads = 3;
    EXPECT_EQ(backtestOverfitting(in).value->splits, 3);

    // No split with a fitness: the same reason on any number of threads.
    const std::vector<double> still(4 * 40, 0.0);
    in.returns = still;
    in.configurations = 4;
    for (int64_t threads : {1, 4}) {
        in.threads = threads;
        const auto o = backtestOverfitting(in);
        EXPECT_FALSE(o.value) << threads;
        EXPECT_EQ(o.skipped, "no configuration had a fitness in any half of the history") << threads;
    }
}

TEST(Overfitting, CancelStopsEverySideBySideThread) {
    const int64_t configs = 200, periods = 160;
    SplitMix64 rng(5);
    const auto m = noise(rng, static_cast<size_t>(configs * periods), 0.01);
    OverfittingInput in;
    in.returns = m;
    in.configurations = configs;
    in.periods = periods;
    in.blocks = 8;  // 70 splits, each asking 4 times ranking in sample and 3 more out of sample
    in.threads = 4;
    for (int from : {1, 9, 150}) {
        std::atomic<int> asked{0};
        in.cancelled = [&asked, from] { return ++asked >= from; };
        const auto o = backtestOverfitting(in);
        EXPECT_TRUE(o.cancelled) << from;
        EXPECT_FALSE(o.value) << from;
        // Once the answer is yes, each of the other three threads asks at most once more (a whole
        // pass asks 490 times).
        EXPECT_LE(asked.load(), from + 3) << from;
    }
    std::atomic<int> asked{0};
    in.cancelled = [&asked] {
        ++asked;
        return false;
    };
    const auto o = backtestOverfitting(in);
    EXPECT_FALSE(o.cancelled);
    ASSERT_TRUE(o.value);
    EXPECT_EQ(o.value->splits, 70);
    EXPECT_EQ(asked.load(), 70 * 7);
}

TEST(ReturnFitness, RunsMeasureAsTheSeriesTheyMake) {
    SplitMix64 rng(8);
    const auto a = noise(rng, 40, 0.02, 0.001), b = noise(rng, 25, 0.03), c = noise(rng, 30, 0.01, -0.002);
    std::vector<double> whole(a);
    whole.insert(whole.end(), b.begin(), b.end());
    whole.insert(whole.end(), c.begin(), c.end());
    const std::span<const double> runs[] = {a, b, c};
    const auto joined = ReturnFitnessMeter::join(
        ReturnFitnessMeter::join(ReturnFitnessMeter::piece(a), ReturnFitnessMeter::piece(b)), ReturnFitnessMeter::piece(c));
    for (const char* text : {"sharpe", "sortino", "cagr", "mar", "upi", "total_return",
                             "volatility + max_drawdown * 2 - ulcer / 100"}) {
        const auto f = SearchFitness::fromText(text);
        const auto expected = returnFitness(f, whole, 252);
        ASSERT_TRUE(expected) << text;
        EXPECT_NEAR(*ReturnFitnessMeter(f, 252).fitness(joined, runs), *expected, 1e-12 * (1 + std::fabs(*expected)))
            << text;
    }
    EXPECT_FALSE(returnFitness(SearchFitness::formula("sharpe / 0"), whole, 252));
}

TEST(DeflatedSharpe, AverageCorrelationOfASampleOfTrials) {
    SplitMix64 rng(4);
    const auto x = noise(rng, 50, 0.01);
    std::vector<double> m;
    for (double v : x) m.push_back(v);               // x
    for (double v : x) m.push_back(2 * v + 0.001);   // moves with x
    for (double v : x) m.push_back(-v);              // against x
    for (size_t t = 0; t < x.size(); ++t) m.push_back(0.0);  // flat: in no pair
    auto c = correlationSample(m, 4, 50);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->sampled, 4);
    EXPECT_EQ(c->pairs, 3);
    EXPECT_NEAR(c->average, -1.0 / 3, 1e-12);

    // At most two sampled, spread through the list: the first and the third.
    c = correlationSample(m, 4, 50, 2);
    EXPECT_EQ(c->sampled, 2);
    EXPECT_NEAR(c->average, -1, 1e-12);

    std::vector<double> lone(x);
    EXPECT_FALSE(correlationSample(lone, 1, 50));
}
