/*
 * Decodes the results of the robustness checks from JSON and compares members, derived figures and
 * error texts. Helper functions build a valid answer around the pieces a test passes in as raw
 * JSON, and decode or decodeError then gives the object or the message. A message starts with the
 * path to the member at fault, such as "random.sharpe", and is compared in full. Round trips check
 * that what is written reads back as an equal object.
 */
#include <gtest/gtest.h>

#include <string>

#include "Decode.h"
#include "core/results/CapacityTest.h"
#include "core/results/RandomEntries.h"
#include "core/results/RealityCheck.h"
#include "core/results/StressTests.h"
#include "core/results/TradeOrder.h"

using namespace qm::core;
using qm::test::decode;
using qm::test::decodeError;
using qm::test::roundTrip;
using qm::test::written;

namespace {

const std::string kDist = R"({"mean":0.5,"q05":0.1,"q25":0.3,"q50":0.5,"q75":0.7,"q95":0.9})";
const std::string kSummary = R"({"dist":)" + kDist + R"(,"undefined":2})";
// The trades summary has a count of undefined runs but no dist: the distribution is optional and
// the count is not.
const std::string kSpread = R"({"sharpe":)" + kSummary + R"(,"cagr":)" + kSummary + R"(,"max_drawdown":)" + kSummary +
                            R"(,"exposure":)" + kSummary + R"(,"trades":{"undefined":0}})";

// The seed is pasted in without quotes, so a test can pass a negative or fractional number. The
// tail follows the run object and has to begin with a comma.
std::string randomEntries(const std::string& seed, const std::string& tail = "") {
    return R"({"runs":500,"seed":)" + seed +
           R"(,"period":{"from":"2020-01-02","to":"2024-12-31"},"strategies":[{"strategy":0,)"
           R"("long":{"eligible":100,"entries":10,"rate":0.1},"short":{"eligible":0,"entries":0,"rate":0}}],)"
           R"("run":{"sharpe":1.2,"trades":40})" + tail + "}";
}

// asTraded is a whole JSON object, which lets a test drop or spoil one of its figures. Both
// distributions are the same kDist.
std::string tradeOrder(const std::string& asTraded, const std::string& seed = "7") {
    return R"({"trades":40,"paths":1000,"seed":)" + seed + R"(,"as_traded":)" + asTraded + R"(,"max_drawdown":)" + kDist +
           R"(,"losing_streak":)" + kDist + "}";
}

}  // namespace

TEST(RandomEntries, DecodesTheAnswer) {
    // The key "extra" is unknown and has to be ignored.
    auto r = decode<RandomEntries>(randomEntries("42", R"(,"random":)" + kSpread + R"(,"beaten":0.97,"p":0.03,"extra":1)"));
    EXPECT_EQ(r.runs, 500);
    EXPECT_EQ(r.period.to, (Day{2024, 12, 31}));
    EXPECT_EQ(r.run.sharpe, 1.2);
    EXPECT_FALSE(r.run.cagr);
    ASSERT_TRUE(r.random);
    EXPECT_EQ(r.random->maxDrawdown.undefined, 2);
    EXPECT_FALSE(r.random->trades.dist);
    EXPECT_EQ(r.p, 0.03);
    EXPECT_FALSE(r.notEnough);
    EXPECT_EQ(roundTrip(r), r);
}

TEST(RandomEntries, SeedsAndRequiredKeys) {
    // The largest unsigned 64-bit value, 2^64 - 1. A signed 64-bit integer can't hold it and a
    // double would round it, so the seed must not pass through either.
    EXPECT_EQ(decode<RandomEntries>(randomEntries("18446744073709551615")).seed, 18446744073709551615ull);
    EXPECT_EQ(decodeError<RandomEntries>(randomEntries("-1")), "seed: number -1 is out of range");
    EXPECT_EQ(decodeError<RandomEntries>(randomEntries("1.5")), "seed: expected a whole number, found 1.5");
    // The random object also lacks cagr and the other figures, yet the message is about sharpe: a
    // member is read to its end before the next key is looked for.
    EXPECT_EQ(decodeError<RandomEntries>(randomEntries("1", R"(,"random":{"sharpe":{"dist":)" + kDist + "}}")),
              "random.sharpe: missing key `undefined`");
    EXPECT_EQ(decodeError<RandomEntries>(
                  R"({"runs":1,"seed":1,"period":{"from":"2020-01-02","to":"2024-13-01"},"strategies":[],"run":{}})"),
              "period.to: `2024-13-01` is not a YYYY-MM-DD date");
    // A null random counts as absent, and an empty run object gives Figures with nothing set.
    auto empty = decode<RandomEntries>(R"({"runs":1,"seed":1,"period":{"from":"2020-01-02","to":"2020-01-03"},"strategies":[],"run":{},"random":null})");
    EXPECT_EQ(empty.run, RandomEntries::Figures{});
    EXPECT_FALSE(empty.random);
}

// The rate is the sum of entries over the sum of eligible, across strategies and both sides. The
// rates given in the JSON are not averaged.
TEST(RandomEntries, RatePoolsEverySideByItsCounts) {
    struct Case {
        std::string strategies;
        std::optional<double> rate;
    };
    const std::string zero = R"({"eligible":0,"entries":0,"rate":0})";
    // With nothing eligible there is no rate at all, while 50 eligible and no entries give a real
    // 0. In the last case 10 of 100 and 3 of 300 make 13 / 400 = 0.0325; the mean of the two long
    // rates would be 0.055.
    const Case cases[] = {
        {"[]", std::nullopt},
        {R"([{"strategy":0,"long":)" + zero + R"(,"short":)" + zero + "}]", std::nullopt},
        {R"([{"strategy":0,"long":{"eligible":50,"entries":0,"rate":0},"short":)" + zero + "}]", 0.0},
        {R"([{"strategy":0,"long":{"eligible":100,"entries":10,"rate":0.1},"short":)" + zero +
             R"(},{"strategy":1,"long":{"eligible":300,"entries":3,"rate":0.01},"short":)" + zero + "}]",
         13.0 / 400.0},
    };
    for (const auto& c : cases) {
        auto r = decode<RandomEntries>(R"({"runs":1,"seed":1,"period":{"from":"2020-01-02","to":"2020-01-03"},"strategies":)" +
                                       c.strategies + R"(,"run":{}})");
        EXPECT_EQ(r.rate(), c.rate) << c.strategies;
    }
}

TEST(RealityCheck, DecodesAndWritesEveryKeyInItsOrder) {
    // The keys stand in another order here than in the text expected from written below, which
    // shows that the output order is the writer's own and not that of the input.
    const std::string json =
        R"({"p":0.04,"count":12,"resamples":2000,"mean_block":10.5,"seed":9,"trials":50,"best_trial":7,)"
        R"("best_sharpe":1.8,"benchmark_sharpe":0.6,"benchmark":{"id":7}})";
    auto r = decode<RealityCheck>(json);
    EXPECT_EQ(r.bestTrial, 7);
    EXPECT_FALSE(r.benchmark.ticker);
    // Without a ticker the name falls back to the id.
    EXPECT_EQ(r.benchmarkName(), "id 7");
    // A missing ticker is left out of the output rather than written as null.
    EXPECT_EQ(written(r),
              R"({"p":0.04,"count":12,"resamples":2000,"seed":9,"trials":50,"benchmark":{"id":7},"mean_block":10.5,)"
              R"("best_trial":7,"best_sharpe":1.8,"benchmark_sharpe":0.6})");
    EXPECT_EQ(roundTrip(r), r);

    r.benchmark.ticker = "";
    EXPECT_EQ(r.benchmarkName(), "");
    r.benchmark.ticker = "SPY";
    EXPECT_EQ(r.benchmarkName(), "SPY");
    EXPECT_EQ(roundTrip(r), r);

    std::string noCount = json;
    // The 11 characters include the comma after the value, so the JSON stays well formed.
    noCount.erase(noCount.find(R"("count":12,)"), 11);
    EXPECT_EQ(decodeError<RealityCheck>(noCount), "missing key `count`");
    std::string negativeSeed = json;
    negativeSeed.replace(negativeSeed.find(R"("seed":9)"), 8, R"("seed":-9)");
    EXPECT_EQ(decodeError<RealityCheck>(negativeSeed), "seed: number -9 is out of range");
}

TEST(TradeOrder, DecodesAndRefusesMissingFigures) {
    auto t = decode<TradeOrder>(tradeOrder(R"({"max_drawdown":-0.3,"losing_streak":5})", "18446744073709551615"));
    EXPECT_EQ(t.asTraded.losingStreak, 5);
    EXPECT_EQ(t.seed, 18446744073709551615ull);
    EXPECT_EQ(decodeError<TradeOrder>(tradeOrder(R"({"max_drawdown":-0.3})")), "as_traded: missing key `losing_streak`");
    EXPECT_EQ(decodeError<TradeOrder>(tradeOrder(R"({"max_drawdown":-0.3,"losing_streak":2.5})")),
              "as_traded.losing_streak: expected a whole number, found 2.5");
    EXPECT_EQ(decodeError<TradeOrder>(tradeOrder(R"({"max_drawdown":-0.3,"losing_streak":1})", "-1")),
              "seed: number -1 is out of range");
    std::string noQ95 = tradeOrder(R"({"max_drawdown":-0.3,"losing_streak":1})");
    // The same ending occurs in both distributions. The first match is in max_drawdown, which is
    // why the message names that one.
    noQ95.replace(noQ95.find(R"(,"q95":0.9})"), 11, "}");
    EXPECT_EQ(decodeError<TradeOrder>(noQ95), "max_drawdown: missing key `q95`");
}

TEST(TradeOrder, DeeperThanTheShufflesBelowTheirFifthPercentile) {
    auto t = decode<TradeOrder>(tradeOrder(R"({"max_drawdown":-0.3,"losing_streak":5})"));
    // Drawdowns are negative here, so deeper means smaller: -0.3 lies below -0.25 and counts as
    // deeper, -0.20 does not. kDist has positive values, hence the figure set by hand.
    t.maxDrawdown.q05 = -0.25;
    EXPECT_TRUE(t.deeperThanShuffles());
    t.asTraded.maxDrawdown = -0.20;
    EXPECT_FALSE(t.deeperThanShuffles());
    auto other = t;
    // One changed quantile in a nested distribution is enough to make two results unequal.
    other.losingStreak.q75 += 1;
    EXPECT_FALSE(other == t);
}

namespace {
// Builds an answer with the late test fixed as an empty object; the other three tests are passed
// in as raw JSON.
std::string stress(const std::string& costs, const std::string& missed, const std::string& starts) {
    return R"({"runs":200,"seed":3,"period":{"from":"2020-01-02","to":"2024-12-31"},"run":{"sharpe":1,"cagr":0.1},)"
           R"("costs":)" + costs + R"(,"late":{},"missed":)" + missed + R"(,"starts":)" + starts + "}";
}
}  // namespace

TEST(StressTests, DecodesEveryTest) {
    // The starts summary has no trades key, which kSpread has, so it is spelled out here from four
    // summaries.
    auto s = decode<StressTests>(stress(
        R"({"run":{"sharpe":0.8},"reason":null})",
        R"({"rate":0.2,"entries":[3,4],"summary":)" + kSpread + R"(,"runs":[{"sharpe":0.9},{}]})",
        R"({"shifts":20,"from":"2020-01-02","common":"2020-02-03","run":{"cagr":0.09},)"
        R"("summary":{"sharpe":)" + kSummary + R"(,"cagr":)" + kSummary + R"(,"max_drawdown":)" + kSummary +
            R"(,"exposure":)" + kSummary + R"(},"runs":[{"sharpe":1}]})"));
    EXPECT_EQ(s.costs.run->sharpe, 0.8);
    EXPECT_FALSE(s.costs.reason);
    // An empty object is a valid test in which nothing is set.
    EXPECT_EQ(s.late, StressTests::Single{});
    EXPECT_EQ(s.missed.entries, (std::vector<int64_t>{3, 4}));
    // The second run is an empty object and still counts, so runs keep their positions.
    EXPECT_EQ(s.missed.runs->size(), 2u);
    EXPECT_EQ(s.starts.common, (Day{2020, 2, 3}));
    EXPECT_EQ(s.starts.summary->exposure.undefined, 2);
    EXPECT_EQ(roundTrip(s), s);
}

TEST(StressTests, RefusesMissingTestsAndIncompleteSpreads) {
    // A test may be empty, as the full answer shows with late, but its key has to be there.
    std::string noLate = stress("{}", "{}", "{}");
    noLate.erase(noLate.find(R"(,"late":{})"), 10);
    EXPECT_EQ(decodeError<StressTests>(noLate), "missing key `late`");
    // Null doesn't stand in for an empty object where a test is required.
    EXPECT_EQ(decodeError<StressTests>(stress("null", "{}", "{}")), "costs: expected a value, found null");
    EXPECT_EQ(decodeError<StressTests>(stress("{}", "{}", R"({"summary":{"sharpe":)" + kSummary + "}}")),
              "starts.summary: missing key `cagr`");
    // The sharpe summary passes without a dist, so the first thing missed is the next key, cagr.
    EXPECT_EQ(decodeError<StressTests>(stress("{}", R"({"summary":{"sharpe":{"undefined":1}}})", "{}")),
              "missed.summary: missing key `cagr`");
}

TEST(CapacityTest, DecodesScalesAndRefusesAnUnknownCap) {
    // Stops right after the cap key, so each case goes on with the quoted cap and the rest of the
    // object.
    const std::string head = R"({"period":{"from":"2020-01-02","to":"2024-12-31"},"cap":)";
    const std::string scale =
        R"({"scale":10,"initial_cash":1000000000000,"run":{"sharpe":0.9},"cut":null,"volume":{},"over_volume":3})";
    auto c = decode<CapacityTest>(head + R"("test","volume_cap":10000,"run":{},"scales":[)" + scale + "]}");
    EXPECT_EQ(c.cap, CapacityCap::test);
    // The cap is a whole number of millionths: 10000 / 1,000,000 = 0.01, or 1 %.
    EXPECT_EQ(c.volumeCap, Ppm{10000});
    EXPECT_DOUBLE_EQ(c.volumeCap.asFraction(), 0.01);
    EXPECT_EQ(c.scales[0].initialCash, Money{1000000000000});
    EXPECT_FALSE(c.scales[0].cut);
    EXPECT_FALSE(c.scales[0].volume.median);
    EXPECT_FALSE(c.scales[0].volume.p90);
    EXPECT_EQ(c.scales[0].overVolume, 3);
    EXPECT_EQ(roundTrip(c), c);

    // An empty list of scales is accepted.
    EXPECT_TRUE(decode<CapacityTest>(head + R"("run","volume_cap":5000,"run":{},"scales":[]})").scales.empty());
    EXPECT_EQ(decodeError<CapacityTest>(head + R"("Run","volume_cap":5000,"run":{},"scales":[]})"),
              "cap: unknown value `Run`");
    EXPECT_EQ(decodeError<CapacityTest>(head + R"("run","volume_cap":5000,"run":{},"scales":[{"scale":1}]})"),
              "scales.0: missing key `initial_cash`");
    // A fraction such as 0.5 is refused rather than rounded, since the cap has to be given in
    // whole millionths.
    EXPECT_EQ(decodeError<CapacityTest>(head + R"("run","volume_cap":0.5,"run":{},"scales":[]})"),
              "volume_cap: expected a whole number, found 0.5");
}
