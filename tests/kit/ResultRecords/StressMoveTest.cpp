/*
 * Turns a stress test record into moves: for a chosen figure, the value each test gives beside the
 * base it is compared with. stress() builds the record from JSON pieces, StressMove::of picks the
 * figure out in the order costs, late, missed, starts, and domain() gives the range that a set of
 * moves and the run's value span, with a margin. Costs and late take their value from one rerun,
 * missed and starts from a summary of many runs.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "core/json/Json.h"
#include "kit/Results/StressMove.h"

using namespace qm::core;
using qm::kit::StressMetric;
using qm::kit::StressMetrics;
using qm::kit::StressMove;
using MoveTest = StressMove::Test;

namespace {

const std::string kDist = R"({"mean":0.5,"q05":0.1,"q25":0.3,"q50":0.45,"q75":0.7,"q95":0.9})";
const std::string kWith = R"({"dist":)" + kDist + R"(,"undefined":0})";
const std::string kWithout = R"({"undefined":3})";

// Only sharpe varies, so a test can give it a distribution or leave it undefined while the other
// figures stay filled.
std::string spread(const std::string& sharpe) {
    return R"({"sharpe":)" + sharpe + R"(,"cagr":)" + kWith + R"(,"max_drawdown":)" + kWith + R"(,"exposure":)" + kWith +
           R"(,"trades":)" + kWith + "}";
}
// The same without trades, for the summary under starts.
std::string windowSpread(const std::string& sharpe) {
    return R"({"sharpe":)" + sharpe + R"(,"cagr":)" + kWith + R"(,"max_drawdown":)" + kWith + R"(,"exposure":)" + kWith + "}";
}

// Each argument is pasted in as raw JSON; "{}" is a test with neither result nor reason.
StressTests stress(const std::string& run, const std::string& costs, const std::string& late, const std::string& missed,
                   const std::string& starts) {
    return readJson<StressTests>(R"({"runs":200,"seed":3,"period":{"from":"2020-01-02","to":"2024-12-31"},"run":)" + run +
                                 R"(,"costs":)" + costs + R"(,"late":)" + late + R"(,"missed":)" + missed +
                                 R"(,"starts":)" + starts + "}");
}

}  // namespace

TEST(StressMetric, RawValuesAndFigures) {
    // Raw values use the enum's own spelling, not the JSON key max_drawdown.
    EXPECT_EQ(StressMetrics::fromRawValue("maxDrawdown"), StressMetric::maxDrawdown);
    EXPECT_EQ(StressMetrics::fromRawValue("max_drawdown"), std::nullopt);
    EXPECT_EQ(StressMetrics::rawValue(StressMetric::cagr), "cagr");
    RandomEntries::Figures f;
    f.cagr = 0.1;
    f.maxDrawdown = -0.2;
    EXPECT_EQ(StressMetrics::of(StressMetric::cagr, f), 0.1);
    EXPECT_EQ(StressMetrics::of(StressMetric::maxDrawdown, f), -0.2);
    EXPECT_EQ(StressMetrics::of(StressMetric::sharpe, f), std::nullopt);
}

TEST(StressMove, FourMovesInTheirOrder) {
    auto s = stress(R"({"sharpe":1.0})", R"({"run":{"sharpe":0.8},"reason":"ignored"})", R"({"run":{"sharpe":0.7}})",
                    R"({"summary":)" + spread(kWith) + R"(,"runs":[{"sharpe":0.4},{},{"sharpe":0.6}]})",
                    R"({"run":{"sharpe":0.95},"summary":)" + windowSpread(kWith) + R"(,"runs":[{"sharpe":0.2}]})");
    auto moves = StressMove::of(s, StressMetric::sharpe);
    ASSERT_EQ(moves.size(), 4u);
    EXPECT_EQ(moves[0].test, MoveTest::costs);
    EXPECT_EQ(moves[0].value, 0.8);
    EXPECT_EQ(moves[0].base, 1.0);
    // The rerun gave a figure, so the reason beside it is dropped.
    EXPECT_FALSE(moves[0].reason);
    EXPECT_FALSE(moves[0].spread);
    EXPECT_TRUE(moves[0].runs.empty());
    EXPECT_EQ(moves[1].test, MoveTest::late);
    EXPECT_EQ(moves[2].test, MoveTest::missed);
    // The value is the median, 0.45, not the mean, 0.5. The middle one of the three runs has no
    // sharpe and is left out of runs.
    EXPECT_EQ(moves[2].value, 0.45);
    EXPECT_EQ(moves[2].spread->q95, 0.9);
    EXPECT_EQ(moves[2].runs, (std::vector<double>{0.4, 0.6}));
    EXPECT_EQ(moves[3].test, MoveTest::starts);
    // Starts compares with its own run's 0.95, not with the 1.0 that the costs move uses.
    EXPECT_EQ(moves[3].base, 0.95);
    EXPECT_EQ(moves[3].runs, (std::vector<double>{0.2}));
}

TEST(StressMove, SkippedAndMissingTests) {
    // Costs gives neither figure nor reason: no move, late comes first.
    auto a = stress(R"({"sharpe":1.0})", "{}", R"({"reason":"no later bars"})", "{}", "{}");
    auto moves = StressMove::of(a, StressMetric::sharpe);
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0].test, MoveTest::late);
    EXPECT_EQ(moves[0].reason, "no later bars");
    EXPECT_FALSE(moves[0].value);
    EXPECT_EQ(moves[0].base, 1.0);

    // A rerun without the chosen figure: a move with no value and no reason.
    auto b = stress(R"({"sharpe":1.0})", R"({"run":{"cagr":0.1}})", "{}", "{}", "{}");
    moves = StressMove::of(b, StressMetric::sharpe);
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_FALSE(moves[0].value);
    EXPECT_FALSE(moves[0].reason);

    // A summary whose chosen figure has no distribution: no move without a reason, a move with one.
    auto c = stress(R"({"sharpe":1.0})", "{}", "{}", R"({"summary":)" + spread(kWithout) + R"(,"runs":[{"sharpe":0.3},{}]})", "{}");
    // The 0.3 in runs isn't enough for a move by itself.
    EXPECT_TRUE(StressMove::of(c, StressMetric::sharpe).empty());
    auto d = stress(R"({"sharpe":1.0})", "{}", "{}",
                    R"({"summary":)" + spread(kWithout) + R"(,"runs":[{"sharpe":0.3},{}],"reason":"all undefined"})", "{}");
    moves = StressMove::of(d, StressMetric::sharpe);
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0].test, MoveTest::missed);
    EXPECT_FALSE(moves[0].value);
    EXPECT_FALSE(moves[0].spread);
    EXPECT_EQ(moves[0].reason, "all undefined");
    EXPECT_EQ(moves[0].runs, (std::vector<double>{0.3}));
}

TEST(StressMove, BasesComeFromTheRunExceptForStarts) {
    auto withoutOwn = stress(R"({"cagr":0.1})", R"({"run":{"sharpe":0.8}})", "{}", "{}",
                             R"({"summary":)" + windowSpread(kWith) + "}");
    auto moves = StressMove::of(withoutOwn, StressMetric::sharpe);
    ASSERT_EQ(moves.size(), 2u);
    // The main run has only cagr. Without a sharpe the base stays empty, but the move is still
    // made.
    EXPECT_FALSE(moves[0].base);
    EXPECT_FALSE(moves[1].base);  // the starts test has no run of its own

    auto startsOwn = stress(R"({"cagr":0.1})", "{}", "{}", "{}",
                            R"({"run":{"sharpe":0.7},"summary":)" + windowSpread(kWith) + "}");
    moves = StressMove::of(startsOwn, StressMetric::sharpe);
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0].base, 0.7);
}

TEST(StressMove, Domain) {
    struct Case {
        std::string name;
        std::vector<StressMove> moves;
        std::optional<double> run;
        double lo;
        double hi;
    };
    auto value = [](double v) {
        StressMove m;
        m.value = v;
        return m;
    };
    StressMove withSpread;
    withSpread.spread = Distribution{100, -0.5, 50, 60, 70, 0.5};  // mean, q25, q75 do not widen
    withSpread.runs = {0.2};
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The margin is 5% of the span on each side: 0.10 to 0.30 spans 0.20, so 0.01 gives 0.09 to
    // 0.31, and -0.5 to 0.5 widens to 0.55 each way. A single value has no span and gets 1% of its
    // size, 2.0 giving 1.98 to 2.02; 0 has no size either and gets 1 each way. With no value at
    // all the range is 0 to 1.
    const Case cases[] = {
        {"nothing", {}, std::nullopt, 0, 1},
        {"run 0 alone", {}, 0.0, -1, 1},
        {"run 2 alone", {}, 2.0, 1.98, 2.02},
        {"run -2 alone", {}, -2.0, -2.02, -1.98},
        {"two values", {value(0.10), value(0.30)}, std::nullopt, 0.09, 0.31},
        {"not a number adds nothing", {value(nan), value(0.30)}, 0.10, 0.09, 0.31},
        {"spread ends", {withSpread}, std::nullopt, -0.55, 0.55},
    };
    for (const auto& c : cases) {
        auto [lo, hi] = StressMove::domain(c.moves, c.run);
        // The margin is computed in floating point, so the ends are compared with a tiny
        // tolerance.
        EXPECT_NEAR(lo, c.lo, 1e-12) << c.name;
        EXPECT_NEAR(hi, c.hi, 1e-12) << c.name;
    }
}
