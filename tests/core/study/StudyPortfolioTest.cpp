// How a portfolio study's flat axis names divide into strategies, weights and labels.
#include <gtest/gtest.h>

#include <cmath>

#include "core/study/StudyPortfolio.h"

using namespace qm::core;

namespace {

// The shares are in parts per million and add up to 1,000,000. The second strategy has no name, so
// tests can reach the fallback name.
StudyPortfolio twoStrategies() {
    StudyPortfolio p;
    p.strategies = {{std::string("Trend"), 600000}, {std::nullopt, 400000}};
    return p;
}

}  // namespace

TEST(StudyPortfolio, SplitsAxisNames) {
    using Split = std::optional<StudyPortfolio::AxisName>;
    // The cut falls at the first dot, so `+3.a.b` gives index 3 and name `a.b`. The part before it
    // must be a whole integer that fits. A negative index still splits, so callers must check the
    // range themselves.
    const std::vector<std::pair<std::string, Split>> cases = {
        {"0.lookback", StudyPortfolio::AxisName{0, "lookback"}},
        {"2.", StudyPortfolio::AxisName{2, ""}},
        {"-1.x", StudyPortfolio::AxisName{-1, "x"}},
        {"+3.a.b", StudyPortfolio::AxisName{3, "a.b"}},
        {"lookback", std::nullopt},
        {".x", std::nullopt},
        {"x.y", std::nullopt},
        {"1e2.x", std::nullopt},
        {"99999999999999999999.x", std::nullopt},
    };
    for (const auto& [name, expected] : cases) EXPECT_EQ(StudyPortfolio::split(name), expected) << name;
}

TEST(StudyPortfolio, DividesValuesAndWeights) {
    const StudyPortfolio p = twoStrategies();
    // `5.slow` has no strategy 5, `level` has no index and `0.weight` is a weight, so none of the
    // three reaches the divided maps.
    const auto divided = p.split(std::map<std::string, double>{{"0.lookback", 20}, {"0.weight", 40}, {"1.fast", 5}, {"5.slow", 9}, {"level", 3}});
    ASSERT_EQ(divided.size(), 2u);
    EXPECT_EQ(divided[0], (std::map<std::string, double>{{"lookback", 20}}));
    EXPECT_EQ(divided[1], (std::map<std::string, double>{{"fast", 5}}));

    // Weights on the axis are percentages: 37.5 × 10,000 = 375,000. Strategy 1 has no entry and
    // keeps its 400,000.
    EXPECT_EQ(p.weights({{"0.weight", 37.5}}), (std::vector<int64_t>{375000, 400000}));
    EXPECT_EQ(p.weights({{"1.weight", 12.3456789}}), (std::vector<int64_t>{600000, 123457}));  // rounded to the nearest
    EXPECT_EQ(p.weights({}), (std::vector<int64_t>{600000, 400000}));
    // A weight that parts per million can't hold keeps the strategy's own weight.
    for (double huge : {1e300, -1e300, 9.3e14, double(INFINITY), -double(INFINITY), double(NAN)})
        EXPECT_EQ(p.weights({{"0.weight", huge}}), (std::vector<int64_t>{600000, 400000})) << huge;
    // 9e14 × 10,000 = 9e18 still fits in 64 bits, whose limit is about 9.22e18, while the 9.3e14
    // above does not.
    EXPECT_EQ(p.weights({{"0.weight", 9e14}}), (std::vector<int64_t>{9'000'000'000'000'000'000, 400000}));
    EXPECT_EQ(StudyPortfolio::partsPerMillion(40), 400000);
    EXPECT_EQ(StudyPortfolio::partsPerMillion(-12.34567), -123457);
    EXPECT_EQ(StudyPortfolio::partsPerMillion(1e300), std::nullopt);
    EXPECT_EQ(StudyPortfolio::partsPerMillion(double(NAN)), std::nullopt);
}

TEST(StudyPortfolio, NamesAndLabels) {
    const StudyPortfolio p = twoStrategies();
    EXPECT_EQ(p.name(0), "Trend");
    EXPECT_EQ(p.name(1), "strategy 2");
    // An index past the list gets the numbered fallback, counted from one, instead of failing.
    EXPECT_EQ(p.name(7), "strategy 8");
    EXPECT_EQ(p.label("0.lookback"), "Trend \u00B7 lookback");
    EXPECT_EQ(p.label("1.weight"), "strategy 2 \u00B7 weight");
    EXPECT_EQ(p.label("lookback"), "lookback");
}

TEST(StudyPortfolio, WritesWhatItReads) {
    StudyPortfolio p = twoStrategies();
    p.mode = PortfolioMode::sleeves;
    const Json j = p.toJson();
    // An absent name is left out, not written as null.
    EXPECT_FALSE(j["strategies"][1].contains("name"));
    EXPECT_FALSE(j.contains("rebalance"));
    EXPECT_EQ(JsonIn(j).as<StudyPortfolio>(), p);
}
