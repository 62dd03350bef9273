/*
 * Reads a strategy's rebalance, adds and scale-out settings from JSON text and checks that a part
 * of the wrong shape is dropped without an error. The last steps read the same settings from a
 * whole engine config, one result per strategy.
 */
#include <gtest/gtest.h>

#include "kit/Results/StrategyDepth.h"

using namespace qm::kit;
using qm::core::parseJson;
using qm::core::Ppm;
using qm::core::RebalancePeriod;

namespace {

StrategyDepth depth(const char* text) { return StrategyDepth::of(parseJson(text)); }

TEST(StrategyDepth, ReadsLeniently) {
    auto r = depth(R"({"rebalance":{"every":"month","band":50000,"keep":20}})");
    ASSERT_TRUE(r.rebalance.has_value());
    EXPECT_EQ(r.rebalance->every, RebalancePeriod::month());
    EXPECT_EQ(r.rebalance->band, Ppm{50000});
    EXPECT_EQ(r.rebalance->keep, 20);
    // The band must be a whole number, so 0.4 is dropped.
    EXPECT_EQ(depth(R"({"rebalance":{"every":"month","band":0.4}})").rebalance->band, std::nullopt);
    auto bare = depth(R"({"rebalance":{}})");
    // An empty object still counts as a rebalance, with zero days for the missing period.
    EXPECT_EQ(bare.rebalance->every, RebalancePeriod::days(0));
    EXPECT_EQ(bare.rebalance->band, std::nullopt);
    EXPECT_EQ(bare.rebalance->keep, std::nullopt);
    EXPECT_EQ(depth(R"({"rebalance":"month"})").rebalance, std::nullopt);
    EXPECT_EQ(depth(R"({"adds":{"max":3}})").maxAdds, 3);
    EXPECT_EQ(depth(R"({"adds":{"max":"3"}})").maxAdds, std::nullopt);
    EXPECT_EQ(depth(R"({"adds":3})").maxAdds, std::nullopt);
    // A step needs its pct: the text and the entry with only at are skipped.
    auto steps = depth(R"({"scale_out":[{"pct":500000,"at":100000},{"pct":500000},"x",{"at":5}]})").scaleOut;
    EXPECT_EQ(steps, (std::vector<StrategyDepth::ScaleOut>{{Ppm{500000}, Ppm{100000}}, {Ppm{500000}, std::nullopt}}));
    // A lone object counts as one step.
    EXPECT_EQ(depth(R"({"scale_out":{"pct":250000}})").scaleOut.size(), 1u);
    EXPECT_EQ(depth(R"({"adds":{"max":1e300}})").maxAdds, std::nullopt);  // beyond 64 bits
    EXPECT_TRUE(depth("{}").isEmpty());
    // A maximum of 0 is still a setting.
    EXPECT_FALSE(depth(R"({"adds":{"max":0}})").isEmpty());

    auto config = qm::core::readJson<qm::core::EngineConfig>(
        R"({"run":{},"portfolio":{"strategies":[{"strategy":{"adds":{"max":2}}},{"strategy":{}}]}})");
    auto all = StrategyDepth::of(config);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].maxAdds, 2);
    EXPECT_TRUE(all[1].isEmpty());
    EXPECT_TRUE(StrategyDepth::of(qm::core::readJson<qm::core::EngineConfig>(R"({"run":{}})")).empty());
}

}  // namespace
