/*
 * Checks how percentile spreads become chart ranges, tick labels and sentences, with much of the
 * weight on input that is disordered, missing or too large. The spread helper builds the
 * percentiles for both the range tests and the replay texts. wholeNumber guards the step from
 * double to integer, and the replay texts show a dash for the same kinds of value that it refuses.
 * The texts read the default QLocale, which the whole process shares, so a test that depends on it
 * sets it before its first check.
 */
#include <gtest/gtest.h>

#include <QLocale>
#include <cmath>
#include <limits>

#include "kit/Results/ReplayTexts.h"
#include "kit/Results/SpreadScale.h"
#include "kit/Results/WholeNumber.h"

using namespace qm::kit;
using qm::core::Distribution;

namespace {

// Neither sorts nor checks its arguments, so the tests can pass percentiles that are out of order,
// NaN or infinite.
Distribution spread(double q05, double q25, double q50, double q75, double q95) {
    Distribution d;
    d.q05 = q05;
    d.q25 = q25;
    d.q50 = q50;
    d.q75 = q75;
    d.q95 = q95;
    return d;
}

// The bounds come out of floating-point sums, so they are compared within 1e-12 rather than
// exactly.
void expectRange(ClosedRange got, double lo, double hi) {
    EXPECT_NEAR(got.lower, lo, 1e-12);
    EXPECT_NEAR(got.upper, hi, 1e-12);
}

}  // namespace

// The margin on each side is 8% of the span, but at least 0.005 for percentages and 0.05 for
// ratios. The minimum keeps a spread of equal values from having no width: 0.1 becomes 0.095 to
// 0.105, and 2 becomes 1.95 to 2.05.
TEST(SpreadScale, Domains) {
    expectRange(SpreadScale::domain(spread(0.1, 0.1, 0.1, 0.1, 0.1), std::nullopt, true), 0.095, 0.105);
    expectRange(SpreadScale::domain(spread(2, 2, 2, 2, 2), std::nullopt, false), 1.95, 2.05);
    // A run value below the 5th percentile widens the low end, with 8 % of the span as margin.
    expectRange(SpreadScale::domain(spread(0, 0.2, 0.5, 0.8, 1), -1.0, false), -1.16, 1.16);
    // 8% of the span of 0.4 is 0.032, more than the 0.005 minimum, so the range is 0.1 - 0.032 to
    // 0.5 + 0.032.
    expectRange(SpreadScale::domain(spread(0.1, 0.2, 0.3, 0.4, 0.5), std::nullopt, true), 0.068, 0.532);
}

// The range runs from the smallest to the largest finite value, whatever their order, and falls
// back to 0...1 when none is left or the span overflows.
TEST(SpreadScale, DisorderedOrNonFinitePercentilesStillGiveARange) {
    const double nan = std::nan(""), inf = INFINITY;
    struct Case {
        Distribution dist;
        std::optional<double> actual;
        double lo, hi;
    };
    // These are ratios, so the minimum margin of 0.05 applies: 0.1 to 0.5 spans 0.4, whose 8% is
    // only 0.032, which gives 0.05 to 0.55. With q05 missing, the low end comes from q25: 0.2 -
    // 0.05 = 0.15.
    const Case cases[] = {
        {spread(0.5, 0.2, 0.3, 0.4, 0.1), std::nullopt, 0.05, 0.55},  // 5th above 95th
        {spread(nan, 0.2, 0.3, 0.4, 0.6), std::nullopt, 0.15, 0.65},  // q05 missing
        {spread(-inf, nan, nan, nan, inf), 3.0, 2.95, 3.05},                        // only the run value
        {spread(nan, nan, nan, nan, nan), std::nullopt, 0, 1},                      // nothing finite
        {spread(nan, nan, nan, nan, nan), nan, 0, 1},
        {spread(-1e308, 0, 0, 0, 1e308), std::nullopt, 0, 1},  // a span that overflows
    };
    for (const Case& c : cases) {
        const ClosedRange d = SpreadScale::domain(c.dist, c.actual, false);
        // Strictly below: a range without width couldn't place a value between its ends.
        EXPECT_TRUE(std::isfinite(d.lower) && std::isfinite(d.upper) && d.lower < d.upper);
        EXPECT_NEAR(d.lower, c.lo, 1e-12);
        EXPECT_NEAR(d.upper, c.hi, 1e-12);
        EXPECT_FALSE(SpreadScale::ticks(d).empty());
    }
}

// Colour by sign applies only when the second argument asks for it; otherwise a loss stays
// neutral. NaN counts as missing, just like an empty value. Tick labels carry only the decimals
// each one needs, so 12.5% may stand beside 10%.
TEST(SpreadScale, TonesLabelsAndSpokenValue) {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(SpreadScale::tone(-0.12, true), Tone::loss);
    EXPECT_EQ(SpreadScale::tone(0.02, true), Tone::gain);
    EXPECT_EQ(SpreadScale::tone(0.0, true), Tone::neutral);
    EXPECT_EQ(SpreadScale::tone(std::nullopt, true), Tone::missing);
    EXPECT_EQ(SpreadScale::tone(std::nan(""), true), Tone::missing);
    EXPECT_EQ(SpreadScale::tone(-0.12, false), Tone::neutral);
    EXPECT_EQ(SpreadScale::tickLabels({-0.1, -0.05, 0, 0.05}, true), (std::vector<std::string>{"-10%", "-5%", "0%", "5%"}));
    EXPECT_EQ(SpreadScale::tickLabels({0.1, 0.125, 0.15}, true), (std::vector<std::string>{"10%", "12.5%", "15%"}));
    EXPECT_EQ(SpreadScale::tickLabels({0.5, 1, 1.25}, false), (std::vector<std::string>{"0.5", "1", "1.25"}));
    // A formatter of the test's own, so the spoken text is checked for its order and wording, not
    // for the number format.
    auto fmt = [](std::optional<double> v) {
        if (!v) return std::string("\u2014");
        char b[32];
        std::snprintf(b, sizeof b, "%.2f", *v);
        return std::string(b);
    };
    const Distribution d = spread(0.12, 0.3, 0.45, 0.6, 0.8);
    // The name is put in lower case because it stands in the middle of the sentence. Without a run
    // value, as below, that part is left out and no dash is spoken.
    EXPECT_EQ(SpreadScale::spoken(d, 0.85, "This run", fmt), "5% 0.12, median 0.45, 95% 0.80, this run 0.85");
    EXPECT_EQ(SpreadScale::spoken(d, std::nullopt, "This run", fmt), "5% 0.12, median 0.45, 95% 0.80");
}

// Cuts toward zero, so -4.9 gives -4. Converting a double that doesn't fit int64_t is undefined
// behaviour in C++, so the range has to be checked before the cast.
TEST(WholeNumber, RangeChecked) {
    EXPECT_EQ(wholeNumber(4.9), 4);
    EXPECT_EQ(wholeNumber(-4.9), -4);
    // The limits aren't symmetric: -2^63 is the lowest int64_t and fits, while 2^63 is one above
    // the highest. That highest value has no exact double and rounds up to 2^63, so the upper
    // check must exclude its bound.
    EXPECT_EQ(wholeNumber(-9223372036854775808.0), std::numeric_limits<int64_t>::min());
    EXPECT_EQ(wholeNumber(9223372036854775808.0), std::nullopt);
    EXPECT_EQ(wholeNumber(1e300), std::nullopt);
    EXPECT_EQ(wholeNumber(-1e19), std::nullopt);
    EXPECT_EQ(wholeNumber(std::nan("")), std::nullopt);
    EXPECT_EQ(wholeNumber(INFINITY), std::nullopt);
}

// Part of a day is cut off, not rounded: 4.9 gives 4. A length that doesn't fit prints a bare dash
// on its own, while the subtitle keeps "days" after it.
TEST(ReplayTexts, MeanBlockAndSubtitle) {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(ReplayTexts::meanBlock(4.9), "4 days");
    EXPECT_EQ(ReplayTexts::meanBlock(1e300), "\u2014");
    EXPECT_EQ(ReplayTexts::meanBlock(std::nan("")), "\u2014");
    qm::core::MonteCarlo mc;
    mc.paths = 1000;
    mc.meanBlock = 4.9;
    EXPECT_EQ(ReplayTexts::monteCarloSubtitle(mc),
              "1,000 replays of this run\u2019s daily returns in other orders, in blocks of about 4 days");
    mc.meanBlock = -1e20;
    EXPECT_EQ(ReplayTexts::monteCarloSubtitle(mc),
              "1,000 replays of this run\u2019s daily returns in other orders, in blocks of about \u2014 days");
}

// The inputs are parts per million, so one unit is 0.0001%. Four decimals show each value exactly,
// and trailing zeros are dropped.
TEST(ReplayTexts, PercentsAndWeights) {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(ReplayTexts::percent({300'000}), "30%");
    EXPECT_EQ(ReplayTexts::percent({25'000}), "2.5%");
    EXPECT_EQ(ReplayTexts::percent({1'250}), "0.125%");
    EXPECT_EQ(ReplayTexts::percent({333'333}), "33.3333%");
    // Only the first two entries are usable, and 399999.9 is cut to 399999. Text, null and numbers
    // outside int64_t are left out without failing; the last one is 2^64 - 1, which fits only an
    // unsigned integer.
    const auto weights = qm::core::Json::parse(R"([600000, 399999.9, "x", null, 1e300, -1e300, 18446744073709551615])");
    EXPECT_EQ(ReplayTexts::weightTexts(weights), (std::vector<std::string>{"60%", "39.9999%"}));
    EXPECT_TRUE(ReplayTexts::weightTexts(qm::core::Json::object()).empty());
}

TEST(ReplayTexts, MonteCarloHeadlineAndTradeOrder) {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    qm::core::MonteCarlo mc;
    mc.cagr = spread(0.021, 0.05, 0.08, 0.11, 0.143);
    mc.maxDrawdown = spread(-0.412, -0.3, -0.22, -0.18, -0.121);
    // CAGR from the 5th to the 95th percentile; the fall from the shallower (95th) to the deeper.
    EXPECT_EQ(ReplayTexts::monteCarloSummary(mc),
              "In 90% of the replays, CAGR was between +2.1% and +14.3%, and the worst fall between -12.1% and -41.2%.");
    // A missing percentile puts a dash in its own place, and the rest of the sentence stands.
    mc.cagr.q95 = std::nan("");
    EXPECT_NE(ReplayTexts::monteCarloSummary(mc).find("and \u2014, and"), std::string::npos);

    qm::core::TradeOrder order;
    order.trades = 1234;
    order.paths = 1000;
    order.maxDrawdown = spread(-0.25, -0.2, -0.15, -0.1, -0.05);
    EXPECT_EQ(ReplayTexts::tradeOrderSubtitle(order),
              "The 1,234 closed trades one after another, each as a share of the equity it started from, in 1,000 other "
              "orders: sequence risk, drawdown only");
    const std::string head = "Every order ends at the same equity, so only the drawdowns differ. ";
    struct Case {
        double asTraded;
        bool deeper;
    } cases[] = {{-0.30, true}, {-0.25, false}, {-0.20, false}};
    // The bound is q05, -0.25, and the comparison is strict: -0.30 is deeper, but a fall of
    // exactly -0.25 is not. The two outcomes also end differently, so the note about streaks of
    // days must appear only when the fall wasn't deeper.
    for (const auto& c : cases) {
        order.asTraded.maxDrawdown = c.asTraded;
        const std::string note = ReplayTexts::tradeOrderNote(order);
        EXPECT_TRUE(note.starts_with(head)) << note;
        EXPECT_EQ(note.find("As traded, the fall was deeper than in 95% of the orders") != std::string::npos, c.deeper)
            << c.asTraded;
        EXPECT_EQ(note.ends_with("the Monte Carlo above keeps streaks of days together."), !c.deeper) << c.asTraded;
    }

    // A median can lie halfway between two counts, so 7.5 keeps its decimal while 7.0 prints as 7.
    // Missing streaks show the shorter en dash, not the em dash used for the other figures.
    EXPECT_EQ(ReplayTexts::streak(7.0), "7");
    EXPECT_EQ(ReplayTexts::streak(7.5), "7.5");
    EXPECT_EQ(ReplayTexts::streak(std::nullopt), "\u2013");
    EXPECT_EQ(ReplayTexts::streak(INFINITY), "\u2013");
}
