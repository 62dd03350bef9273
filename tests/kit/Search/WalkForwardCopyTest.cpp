// The walk-forward verdict's sentences and its chance meter's scale.
#include <gtest/gtest.h>

#include <cmath>

#include "kit/Search/WalkForwardCopy.h"
#include "support/TestLocales.h"

using namespace qm;
using kit::WalkForwardCopy;

namespace {
using qmtest::english;
}

// Each sentence is nullopt until the record holds something to say, so callers must handle its
// absence.
TEST(WalkForwardCopy, SentencesFromTheLuckRecord) {
    core::WalkForwardLuck luck;
    EXPECT_EQ(WalkForwardCopy::sharpeTest(luck, english), std::nullopt);
    EXPECT_EQ(WalkForwardCopy::keptFitness(luck, english), std::nullopt);

    luck.deflatedSharpeSkipped = "fewer than 30 out-of-sample days";
    EXPECT_EQ(WalkForwardCopy::sharpeTest(luck, english), "No Sharpe test: fewer than 30 out-of-sample days.");
    core::DeflatedSharpe d;
    d.dsr = 0.97;
    // The reason for skipping is still set, but a present statistic takes precedence over it.
    luck.deflatedSharpe = d;
    EXPECT_EQ(WalkForwardCopy::sharpeTest(luck, english),
              "There is a 97.0% chance its true Sharpe is above zero. The whole walk-forward counts as one trial, so nothing is deflated.");
    luck.efficiency = 0.62;
    EXPECT_EQ(WalkForwardCopy::keptFitness(luck, english), "Out of sample it kept 62% of its winners\u2019 in-sample Sharpe. Both are means over the folds; the Out "
              "of Sample tab measures the folds\u2019 trading joined into one.");
    // The fitness changes both the name in the sentence and its ending: the pointer to the Out of
    // Sample tab gives way to kMeanOfFolds.
    luck.fitness = core::SearchFitness::preset(core::SearchFitness::Preset::totalReturn);
    EXPECT_EQ(WalkForwardCopy::keptFitness(luck, english), "Out of sample it kept 62% of its winners\u2019 in-sample Total return. " +
                  std::string(WalkForwardCopy::kMeanOfFolds));
}

// The scale is logarithmic in the remaining doubt: -log10(1 - chance) / 2, held between 0 and 1. A
// chance of 0.95 leaves 0.05, whose 1.30103 halves to about 0.6505; 0.99 gives exactly the full 1,
// and 0.9999 would give 2 but is capped.
TEST(WalkForwardCopy, MeterScaleZonesAndCap) {
    EXPECT_EQ(WalkForwardCopy::meterPosition(0), 0);
    EXPECT_EQ(WalkForwardCopy::meterPosition(-1), 0);
    // NaN has to land on the empty end, as it would otherwise pass through the arithmetic into the
    // meter's position.
    EXPECT_EQ(WalkForwardCopy::meterPosition(std::nan("")), 0);
    EXPECT_EQ(WalkForwardCopy::meterPosition(0.5), 0.15051499783199063);
    EXPECT_EQ(WalkForwardCopy::meterPosition(0.95), 0.6505149978319905);
    EXPECT_EQ(WalkForwardCopy::meterPosition(0.99), 1.0);
    EXPECT_EQ(WalkForwardCopy::meterPosition(0.9999), 1.0);
}
