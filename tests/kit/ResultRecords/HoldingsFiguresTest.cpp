/*
 * Checks the figures derived from a day's holdings: the invested sum, the exposures, and each
 * position's quantity, currency and settlement. The two helpers build JSON text and parse it into
 * Holdings, so the tests also cover how absent and null fields are read.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/json/Json.h"
#include "kit/Results/HoldingsFigures.h"

using namespace qm::core;
using qm::kit::HoldingsFigures;

namespace {

// `value` is pasted in as a bare JSON number, and `extra` must bring its own leading comma.
std::string position(const std::string& value, const std::string& extra = "") {
    return R"({"id":3,"ticker":"X","name":"X","kind":"future","side":"LONG","quantity":1500,"entry":"2024-03-05",)"
           R"("cost":1,"close":1,"value":)" + value + R"(,"open_pnl":0,"bars_held":1)" + extra + "}";
}

// `positions` is a whole JSON array. The default amounts give round ratios: 150 to 100 is a gross
// exposure of 1.5, and 50 to 100 a net one of 0.5.
Holdings holdings(const std::string& positions, const std::string& equity = "100000000000",
                  const std::string& gross = "150000000000", const std::string& net = "50000000000") {
    return readJson<Holdings>(R"({"date":"2024-03-05","first":"2020-01-02","last":"2024-12-31","currency":"USD","positions":)" +
                              positions + R"(,"cash":0,"short_proceeds":0,"equity":)" + equity + R"(,"gross":)" + gross +
                              R"(,"net":)" + net + "}");
}

}  // namespace

TEST(HoldingsFigures, InvestedLeavesOutSettledPositions) {
    struct Case {
        std::string positions;
        int64_t invested;
    };
    // A position without the settled field counts as open. In the last row 2,000,000,000 -
    // 500,000,000 gives 1,500,000,000, and the settled 7 is left out.
    const Case cases[] = {
        {"[]", 0},
        {"[" + position("2000000000", R"(,"settled":true)") + "]", 0},
        {"[" + position("2000000000", R"(,"settled":false)") + "]", 2000000000},
        {"[" + position("2000000000") + "]", 2000000000},
        {"[" + position("2000000000") + "," + position("-500000000") + "," + position("7", R"(,"settled":true)") + "]",
         1500000000},
    };
    for (const auto& c : cases) EXPECT_EQ(HoldingsFigures::invested(holdings(c.positions)), Money{c.invested}) << c.positions;
    // The first value is the largest int64, so adding 1 would overflow; the sum is then absent
    // rather than wrapped.
    EXPECT_EQ(HoldingsFigures::invested(holdings("[" + position("9223372036854775807") + "," + position("1") + "]")),
              std::nullopt);
}

TEST(HoldingsFigures, ExposuresNeedPositiveEquity) {
    auto h = holdings("[]");
    EXPECT_DOUBLE_EQ(*HoldingsFigures::grossExposure(h), 1.5);
    EXPECT_DOUBLE_EQ(*HoldingsFigures::netExposure(h), 0.5);
    // Zero or negative equity gives no ratio at all.
    for (std::string equity : {"0", "-1"}) {
        auto zero = holdings("[]", equity);
        EXPECT_FALSE(HoldingsFigures::grossExposure(zero)) << equity;
        EXPECT_FALSE(HoldingsFigures::netExposure(zero)) << equity;
    }
}

TEST(HoldingsFigures, PositionQuantityCurrencyAndSettlement) {
    // With one decimal, 1500 means 150.0 units; without the field it means 1500. A missing
    // currency reads as US dollars, and a null settled as not settled.
    auto h = holdings("[" + position("1", R"(,"decimals":1,"currency":"EUR","settled":null)") + "," + position("1") + "]");
    EXPECT_EQ(HoldingsFigures::quantity(h.positions[0]), (Quantity{1500, 1}));
    EXPECT_DOUBLE_EQ(HoldingsFigures::quantity(h.positions[0]).units(), 150.0);
    EXPECT_EQ(HoldingsFigures::quantity(h.positions[1]), (Quantity{1500, 0}));
    EXPECT_EQ(HoldingsFigures::priceCurrency(h.positions[0]).rawValue(), "EUR");
    EXPECT_EQ(HoldingsFigures::priceCurrency(h.positions[1]), Currency::usd());
    EXPECT_FALSE(HoldingsFigures::isSettled(h.positions[0]));
}
