/*
 * Checks the verdicts drawn from p-values and their exact titles. RandomVerdicts sorts p into
 * better, can't tell or no better, with a fourth verdict for no p at all; RealityVerdicts knows
 * only better and not clearly better. Records read from JSON show which of their fields count.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "core/json/Json.h"
#include "core/results/RandomEntries.h"
#include "core/results/RealityCheck.h"
#include "kit/Results/RandomVerdict.h"
#include "kit/Results/RealityVerdict.h"

using namespace qm::kit;

namespace {
const double kNaN = std::numeric_limits<double>::quiet_NaN();
}

TEST(RandomVerdict, ThresholdsAndTheirEdges) {
    struct Case {
        std::optional<double> p;
        RandomVerdict verdict;
    };
    // Both limits belong to the lower side: 0.05 is still better and 0.5 still can't tell, and
    // nextafter gives the very next double above, where the verdict changes. NaN fails comparisons
    // with both limits and ends as can't tell, whereas a missing p is not enough.
    const Case cases[] = {
        {std::nullopt, RandomVerdict::notEnough},
        {-0.1, RandomVerdict::better},
        {0.0, RandomVerdict::better},
        {0.05, RandomVerdict::better},
        {std::nextafter(0.05, 1.0), RandomVerdict::cantTell},
        {0.3, RandomVerdict::cantTell},
        {0.5, RandomVerdict::cantTell},
        {std::nextafter(0.5, 1.0), RandomVerdict::noBetter},
        {1.0, RandomVerdict::noBetter},
        {kNaN, RandomVerdict::cantTell},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RandomVerdicts::of(c.p), c.verdict) << (c.p ? std::to_string(*c.p) : std::string("none"));
}

TEST(RandomVerdict, TheRecordsVerdictLooksAtPAlone) {
    auto withReason = qm::core::readJson<qm::core::RandomEntries>(
        R"({"runs":0,"seed":1,"period":{"from":"2020-01-02","to":"2020-01-03"},"strategies":[],"run":{},"not_enough":"too few trades"})");
    EXPECT_EQ(RandomVerdicts::of(withReason), RandomVerdict::notEnough);
    // not_enough still holds its text from the JSON, yet p decides once it is set.
    withReason.p = 0.01;
    withReason.beaten = 0.1;
    EXPECT_EQ(RandomVerdicts::of(withReason), RandomVerdict::better);
}

TEST(RandomVerdict, Titles) {
    EXPECT_EQ(RandomVerdicts::title(RandomVerdict::better), "Better than random entries");
    EXPECT_EQ(RandomVerdicts::title(RandomVerdict::noBetter), "No better than random entries");
    EXPECT_EQ(RandomVerdicts::title(RandomVerdict::cantTell), "Can\xE2\x80\x99t tell");
    EXPECT_EQ(RandomVerdicts::title(RandomVerdict::notEnough), "Not enough to tell");
}

TEST(RealityVerdict, ThresholdAndTitles) {
    EXPECT_EQ(RealityVerdicts::of(0.05), RealityVerdict::better);
    EXPECT_EQ(RealityVerdicts::of(-1), RealityVerdict::better);
    EXPECT_EQ(RealityVerdicts::of(std::nextafter(0.05, 1.0)), RealityVerdict::notClearly);
    // NaN isn't at or below 0.05, so it never earns the better verdict.
    EXPECT_EQ(RealityVerdicts::of(kNaN), RealityVerdict::notClearly);

    EXPECT_EQ(RealityVerdicts::title(RealityVerdict::better), "Better than the benchmark");
    EXPECT_EQ(RealityVerdicts::title(RealityVerdict::notClearly), "Not clearly better than the benchmark");
    EXPECT_EQ(RealityVerdicts::title(RealityVerdict::better, "SPY"), "Better than SPY");
    // An empty name is used as given; "the benchmark" stands in when no name is passed.
    EXPECT_EQ(RealityVerdicts::title(RealityVerdict::notClearly, ""), "Not clearly better than ");
    // The name is put in as it is, even when it holds the phrase itself.
    EXPECT_EQ(RealityVerdicts::title(RealityVerdict::better, "the benchmark index"), "Better than the benchmark index");
}

TEST(RealityVerdict, TitleNamesTheCheckedBenchmark) {
    auto r = qm::core::readJson<qm::core::RealityCheck>(
        R"({"p":0.2,"count":1,"resamples":10,"mean_block":5,"seed":1,"trials":3,"best_trial":0,"best_sharpe":1,"benchmark_sharpe":0.5,"benchmark":{"id":7}})");
    // The benchmark has an id but no ticker, so the title names it by id. The empty ticker set
    // below counts as a ticker and leaves the name blank.
    EXPECT_EQ(RealityVerdicts::title(r), "Not clearly better than id 7");
    r.p = 0.01;
    EXPECT_EQ(RealityVerdicts::title(r), "Better than id 7");
    r.benchmark.ticker = "";
    EXPECT_EQ(RealityVerdicts::title(r), "Better than ");
}
