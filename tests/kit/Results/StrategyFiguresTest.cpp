// The "By strategy" section's words and figures: subtitles by mode and rebalancing, the cash
// rebalancing moved per sleeve, the bars' scale, the sign tones, the value chart's sampling and
// the correlation grid's cells, help and caption.
#include <gtest/gtest.h>

#include <QLocale>

#include "kit/Results/StrategyFigures.h"

using namespace qm;
using namespace qm::kit;
using F = StrategyFigures;

namespace {

// The amounts are in millionths. Each strategy's index equals its place in the list, which the
// event and sample tests rely on when they refer to strategies by number.
core::RunPortfolio portfolio(core::PortfolioMode mode, std::vector<int64_t> pnls) {
    core::RunPortfolio p;
    p.mode = mode;
    for (size_t i = 0; i < pnls.size(); ++i) {
        core::RunPortfolio::Strategy s;
        s.index = int64_t(i);
        s.name = "S" + std::to_string(i);
        s.pnl = core::Money{pnls[i]};
        p.strategies.push_back(s);
    }
    return p;
}

core::EventRow event(core::EventKind kind, std::optional<int64_t> strategy, int64_t micros) {
    core::EventRow e;
    e.kind = kind;
    e.strategy = strategy;
    e.amount = core::Money{micros};
    return e;
}

// Months run from 1 to 11 and days from 1 to 28, so each date is valid in any year: row 299 is day
// 20 of month 11 in 2000, and row 300 moves on to 2001.
std::vector<core::DailyRow> dailyRows(size_t n) {
    std::vector<core::DailyRow> out(n);
    for (size_t i = 0; i < n; ++i) out[i].day = core::Day{2000 + int(i / 300), 1 + int(i % 300) / 28, 1 + int(i % 28)};
    return out;
}

}  // namespace

TEST(StrategyFigures, SubtitleFollowsTheModeAndTheRebalancing) {
    // One portfolio is changed step by step, so each new subtitle can be traced to the mode or the
    // rebalance setting.
    auto shared = portfolio(core::PortfolioMode::shared, {1, 2});
    EXPECT_EQ(F::subtitle(shared), "Shared cash: what each strategy\u2019s trades made of the one account");
    auto fixed = portfolio(core::PortfolioMode::sleeves, {1, 2});
    EXPECT_EQ(F::subtitle(fixed), "Fixed sleeves: each strategy on its own share of the cash");
    auto rebalanced = fixed;
    rebalanced.rebalance = core::PortfolioRebalance{core::RebalancePeriod::days(10)};
    EXPECT_EQ(F::subtitle(rebalanced),
              "Sleeves rebalanced every 10 trading days: cash moves between them towards their weights");
    // A period with a name of its own reads as monthly, while a count of days is spelled out as
    // trading days.
    rebalanced.rebalance->every = core::RebalancePeriod::month();
    EXPECT_EQ(F::subtitle(rebalanced), "Sleeves rebalanced monthly: cash moves between them towards their weights");
}

TEST(StrategyFigures, MovedSumsTransfersIntoEachSleeve) {
    auto p = portfolio(core::PortfolioMode::sleeves, {1, 2, 3});
    // Sleeve 0 gets 5 − 1 = 4 million and sleeve 1 loses 2 million. The dividend is no transfer,
    // and the transfers with no strategy, 3 or -1 match none of the three sleeves. They must be
    // skipped before the index is used, or they would write outside the result.
    const std::vector<core::EventRow> events{
        event(core::EventKind::transfer, 0, 5'000'000),  event(core::EventKind::transfer, 1, -2'000'000),
        event(core::EventKind::transfer, 0, -1'000'000), event(core::EventKind::dividend, 2, 9'000'000),
        event(core::EventKind::transfer, std::nullopt, 7'000'000), event(core::EventKind::transfer, 3, 7'000'000),
        event(core::EventKind::transfer, -1, 7'000'000)};
    EXPECT_FALSE(F::moved(p, events)) << "no rebalance setting, no Moved column";
    p.rebalance = core::PortfolioRebalance{core::RebalancePeriod::week()};
    auto moved = F::moved(p, events);
    ASSERT_TRUE(moved);
    // Sleeve 2 appears as zero instead of being left out, so the result lines up with the
    // strategies by position.
    EXPECT_EQ(*moved, (std::vector<core::Money>{core::Money{4'000'000}, core::Money{-2'000'000}, core::Money{0}}));
    // Shared cash with a rebalance setting computes it the same way; no transfers give zeros.
    p.mode = core::PortfolioMode::shared;
    EXPECT_EQ(*F::moved(p, {}), std::vector<core::Money>(3));
}

TEST(StrategyFigures, BarsScaleByTheLargestAbsolutePnl) {
    auto p = portfolio(core::PortfolioMode::shared, {2'000'000, -8'000'000, 0});
    // The scale comes from the size of a result, not its sign: −8,000,000 outweighs 2,000,000. The
    // value is then the second argument of barFraction.
    EXPECT_EQ(F::biggest(p), 8'000'000);
    EXPECT_DOUBLE_EQ(F::barFraction(-8'000'000, 8'000'000), 1.0) << "the largest loss fills its track too";
    EXPECT_DOUBLE_EQ(F::barFraction(2'000'000, 8'000'000), 0.25);
    // With all results at zero the scale is zero too, and the fraction must be 0 and not a
    // division by zero.
    EXPECT_DOUBLE_EQ(F::barFraction(5, 0), 0.0);
    EXPECT_EQ(F::biggest(portfolio(core::PortfolioMode::shared, {})), 0);
}

TEST(StrategyFigures, ToneComesFromTheFirstCharacter) {
    EXPECT_EQ(F::tone("+$1,200"), Tone::gain);
    EXPECT_EQ(F::tone("-$5"), Tone::loss);
    // The typographic minus takes three bytes in UTF-8, so looking at the first byte for a hyphen
    // would miss it.
    EXPECT_EQ(F::tone("\u2212$5"), Tone::loss);
    EXPECT_EQ(F::tone("$0"), Tone::neutral);
    // The second argument is the tone for text that starts with no sign; without it that tone is
    // neutral. A dash for a missing value is not taken for a minus.
    EXPECT_EQ(F::tone("\u2014", Tone::missing), Tone::missing);
    EXPECT_EQ(F::tone(""), Tone::neutral);
}

TEST(StrategyFigures, ValueSamplesThinLongRunsAndSkipMissingValues) {
    struct Case {
        size_t rows;
        size_t step;
    };
    // The cases agree with a step of rows / 600, rounded down and at least 1: 599 rows keep them
    // all, 1201 take every second and 6000 every tenth. Rounding down lets the count pass 600 but
    // keeps it at 1199 or below.
    for (const Case c : {Case{599, 1}, Case{1200, 2}, Case{1201, 2}, Case{6000, 10}}) {
        auto p = portfolio(core::PortfolioMode::sleeves, {0, 0});
        const auto daily = dailyRows(c.rows);
        p.values.assign(c.rows, {core::Money{1'000'000}, core::Money{3'000'000}});
        const auto points = F::samples(p, daily);
        std::vector<int64_t> firstIds;
        for (const auto& pt : points)
            if (pt.strategy == 0) firstIds.push_back(pt.id);
        // Division rounded up, because row 0 is always sampled: 1201 rows at a step of 2 give 601
        // samples, the last one at row 1200.
        const size_t expected = (c.rows + c.step - 1) / c.step;
        ASSERT_EQ(firstIds.size(), expected) << c.rows;
        EXPECT_EQ(firstIds.front(), 0);
        EXPECT_EQ(firstIds.back(), int64_t((expected - 1) * c.step)) << c.rows;
        EXPECT_LE(firstIds.size(), 1199u);
        EXPECT_EQ(points.size(), 2 * expected);
        // Ids of the second strategy start after all rows of the first, so no two samples share
        // one. With 1201 rows the last id is 1201 + 1200 = 2401.
        EXPECT_EQ(points.back().id, int64_t(c.rows) + int64_t((expected - 1) * c.step)) << "index × rows + row";
        // Samples are in whole units: 3,000,000 millionths give 3.0.
        EXPECT_DOUBLE_EQ(points.back().value, 3.0);
    }
    // A row shorter than the strategies drops only the missing one's sample.
    auto p = portfolio(core::PortfolioMode::shared, {0, 0});
    const auto daily = dailyRows(3);
    // The middle row has no amount for the second strategy, so the first gives three samples and
    // the second two.
    p.values = {{core::Money{1}, core::Money{2}}, {core::Money{1}}, {core::Money{1}, core::Money{2}}};
    const auto points = F::samples(p, daily);
    EXPECT_EQ(points.size(), 5u);
    // Samples come strategy by strategy, so the second one is still the first strategy's, a day
    // later.
    EXPECT_EQ(points[1].day, daily[1].day);
    // The chart needs exactly one row of values per daily row, since the two are paired by
    // position. Equal counts of zero aren't enough, as the check after clear shows.
    EXPECT_TRUE(F::showsValueChart(p, 3));
    EXPECT_FALSE(F::showsValueChart(p, 4)) << "one row more than the values";
    EXPECT_FALSE(F::showsValueChart(p, 2));
    p.values.clear();
    EXPECT_FALSE(F::showsValueChart(p, 0));
    EXPECT_EQ(F::valueChartTitle(p), "What each strategy made");
    p.mode = core::PortfolioMode::sleeves;
    EXPECT_EQ(F::valueChartTitle(p), "Each sleeve\u2019s equity");
    EXPECT_EQ(F::valueChartLabel(p), "Each sleeve\u2019s equity over time");
}

TEST(StrategyFigures, CorrelationCellsHelpAndCaption) {
    // The caption takes no locale, so the comma in 2,516 depends on the default one.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    core::RunPortfolio::Correlation c;
    c.basis = "pnl_over_equity";
    c.returns = 2516;
    // The rows are uneven on purpose: the first has three entries, the second two, and the third
    // is absent. Each lookup has to check both indexes before it reads.
    c.matrix = {{1.0, 0.25, std::nullopt}, {0.25, 1.0}};
    EXPECT_FALSE(F::correlation(c, 0, 0)) << "the diagonal";
    EXPECT_EQ(F::correlation(c, 0, 1), 0.25);
    EXPECT_FALSE(F::correlation(c, 0, 2)) << "null";
    EXPECT_FALSE(F::correlation(c, 1, 2)) << "a short row";
    EXPECT_FALSE(F::correlation(c, 2, 0)) << "a missing row";
    EXPECT_EQ(F::cellHelp("A", "B", 0.25), "A and B: 0.25");
    EXPECT_EQ(F::cellHelp("A", "A", std::nullopt), "A and A: undefined");
    EXPECT_EQ(F::caption(c), "Correlation of each strategy\u2019s daily P&L over the account\u2019s equity, over 2,516 days. "
                             "Near 0 the strategies diversify each other; near 1 they rise and fall together.");
    c.basis = "";
    EXPECT_NE(F::caption(c).find("each sleeve\u2019s daily returns, over"), std::string::npos);

    // Both conditions are needed. One strategy with a matrix shows nothing, and neither do two
    // strategies without one.
    auto one = portfolio(core::PortfolioMode::shared, {1});
    one.correlation = c;
    EXPECT_FALSE(F::showsCorrelation(one)) << "one strategy has nothing to correlate";
    auto two = portfolio(core::PortfolioMode::shared, {1, 2});
    EXPECT_FALSE(F::showsCorrelation(two));
    two.correlation = c;
    EXPECT_TRUE(F::showsCorrelation(two));
}
