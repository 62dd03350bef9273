// Money by sector and industry, the account's reconciliation sentence, and the days a security is
// shown over on the chart.
#include <gtest/gtest.h>

#include "kit/Trades/SecurityGroups.h"
#include "kit/Trades/TradeRuns.h"
#include "support/TestLocales.h"

using namespace qm;
using namespace qm::kit;
using Result = core::RunBreakdown::SecurityResult;

namespace {

// Makes one security's result row at a time and checks how such rows are summed into groups, when
// the engine's own group list is used in their place, and how money is put into words. Rows carry
// counts and P&L only; the group's rates come from the sums, not from averaging rows. The first
// entry and last exit stay unset here, and the test of chart days fills them in step by step.
Result result(int64_t id, std::optional<std::string> sector, int64_t closed, int64_t wins, double pnl, int64_t open = 0) {
    Result r;
    r.id = core::SecurityID{id};
    r.ticker = "T" + std::to_string(id);
    r.sector = std::move(sector);
    r.industry = "Ind";
    r.closed = closed;
    r.wins = wins;
    r.open = open;
    r.pnl = pnl;
    return r;
}

using qmtest::english;

}  // namespace

TEST(SecurityGroups, SumsByTrimmedSectorWithUnclassifiedAndSortsByPnl) {
    // Rows 1 and 2 meet in one group once the spaces and the tab are trimmed. A missing sector and
    // a blank one both count as unclassified.
    const std::vector<Result> rows{result(1, " Tech\t", 4, 3, 100), result(2, "Tech", 2, 0, -30, 1), result(3, std::nullopt, 0, 0, 5, 2),
                                   result(4, "  ", 1, 1, 5), result(5, "Energy", 2, 1, 70)};
    const auto groups = GroupRow::summed(rows, MoneyGroup::sector, 1000.0);
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[0].name, "Energy");  // equal P&L: by name
    EXPECT_EQ(groups[1].name, "Tech");
    EXPECT_EQ(groups[1].securities, 2);
    EXPECT_EQ(groups[1].closed, 6);
    EXPECT_EQ(groups[1].open, 1);
    // The two Tech rows have 3 + 0 wins in 4 + 2 closed trades, so 3 / 6. Their P&L of 100 − 30 =
    // 70 ties with Energy.
    EXPECT_DOUBLE_EQ(*groups[1].winRate, 0.5);
    EXPECT_DOUBLE_EQ(groups[1].pnl, 70);
    // Share of the starting money: 70 / 1000.
    EXPECT_DOUBLE_EQ(*groups[1].pnlPct, 0.07);
    EXPECT_EQ(groups[2].name, "Unclassified");
    EXPECT_EQ(groups[2].securities, 2);
    // Only row 4 has a closed trade and it won, so 1 / 1; the two open trades of row 3 do not
    // lower the rate.
    EXPECT_DOUBLE_EQ(*groups[2].winRate, 1.0);
    const auto noStart = GroupRow::summed({result(3, std::nullopt, 0, 0, 5, 2)}, MoneyGroup::sector, std::nullopt);
    EXPECT_FALSE(noStart[0].winRate);  // no closed trade
    EXPECT_FALSE(noStart[0].pnlPct);
    // The helper gives each row the same industry, so the five rows fall into one group.
    EXPECT_EQ(GroupRow::summed(rows, MoneyGroup::industry, 0.0).size(), 1u);
}

TEST(SecurityGroups, EngineListUnlessAStrategyIsPicked) {
    core::RunBreakdown b;
    // Only the sector list is set. The industry list stays absent, which makes the last check fall
    // back to the rows.
    b.bySector = std::vector<core::RunBreakdown::GroupResult>{{.name = "From engine", .securities = 9, .winRate = std::nullopt, .pnl = 1, .pnlPct = std::nullopt}};
    const std::vector<Result> rows{result(1, "Tech", 1, 1, 10)};
    EXPECT_EQ(SecurityGroups::groups(b, rows, MoneyGroup::sector, std::nullopt)[0].name, "From engine");
    // Strategy 0 is a real pick, unlike no value: the engine's list is passed over and the given
    // rows are summed.
    EXPECT_EQ(SecurityGroups::groups(b, rows, MoneyGroup::sector, 0)[0].name, "Tech");
    EXPECT_EQ(SecurityGroups::groups(b, rows, MoneyGroup::industry, std::nullopt)[0].name, "Ind");
}

TEST(SecurityGroups, ReconciliationSentence) {
    // The parts add up to the end value: 100,000 + 50,000 from trades + 1,000 transferred + 1,340
    // from elsewhere = 152,340.
    EXPECT_EQ(SecurityGroups::notInTrades({100000, 152340, 1000, 50000, 1340}, core::Currency::usd(), english),
              "From $100,000 to $152,340: the trades made +$50,000, transfers came to +$1,000 and +$1,340 came from no "
              "trade (interest and rebates).");
    // With transfers and the remainder both zero, the sentence says so in place of listing zero
    // amounts.
    EXPECT_EQ(SecurityGroups::notInTrades({100000, 150000, 0, 50000, 0}, core::Currency::usd(), english),
              "From $100,000 to $150,000: the trades made +$50,000 and nothing came from outside them.");
}

TEST(SecurityGroups, ChartDaysAreInOrder) {
    Result r = result(1, "Tech", 1, 1, 1);
    r.firstEntry = test::day("2021-05-01");
    // Without a last exit the range is the single day of the first entry.
    EXPECT_EQ(SecurityGroups::chartDays(r), std::make_pair(test::day("2021-05-01"), test::day("2021-05-01")));
    r.lastExit = test::day("2021-06-01");
    EXPECT_EQ(SecurityGroups::chartDays(r), std::make_pair(test::day("2021-05-01"), test::day("2021-06-01")));
    r.lastExit = test::day("2021-04-01");  // a last exit before the first entry
    // The two days are swapped, so the range never starts after it ends.
    EXPECT_EQ(SecurityGroups::chartDays(r), std::make_pair(test::day("2021-04-01"), test::day("2021-05-01")));
}
