// Matching a live account's fills against the backtest's, day by day, worked out by hand.
#include <gtest/gtest.h>

#include "engine/live/Replay.h"

using namespace qm::engine::live;
using qm::core::Day;
using qm::core::MatchRow;
using qm::core::Money;
using Status = MatchRow::Status;

namespace {

// Session 0 is 2024-01-01, so session 3 is 2024-01-04.
Day day(int i) { return Day{2024, 1, 1 + i}; }

// Sessions 0..5.
std::vector<Day> sessions() {
    std::vector<Day> s;
    // The last session bounds how long an unmade sell can run late: one due on day 3 and still
    // open on day 5 is 5 - 3 = 2 late.
    for (int i = 0; i <= 5; ++i) s.push_back(day(i));
    return s;
}

// Rounds to the nearest micro instead of truncating, since a decimal such as 0.666667 times 1e6
// may fall just below 666667 in binary.
int64_t units(double v) { return static_cast<int64_t>(std::llround(v * 1e6)); }

// The value is the total for the fill, not a price a share: 100 shares at 11.02 are passed as
// 1102. The account's own trades keep order 0, as only the backtest's side has orders.
SideTrades trade(int d, int64_t security, bool buy, int64_t steps, double value, double commission, int64_t order = 0) {
    return {day(d), security, buy, steps, 0, Money{units(value)}, Money{units(commission)}, order};
}

// A positive price gap means the account did worse, whichever side it traded. Buying for 1102
// instead of 1100 gives 2, and selling for 1250 instead of 1300 gives 50.
struct Expected {
    int day;
    int64_t security;
    bool buy;
    Status status;
    int64_t late;
    int64_t matched;
    double priceGap, commissionGap, missedValue, extraValue;
};

void expectRows(const std::vector<MatchRow>& rows, const std::vector<Expected>& want) {
    // A different row count ends the helper here, before the loop could index past the shorter
    // list.
    ASSERT_EQ(rows.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE("row " + std::to_string(i));
        const auto& r = rows[i];
        const auto& w = want[i];
        EXPECT_EQ(r.line, static_cast<int64_t>(i) + 2);
        EXPECT_EQ(r.day, day(w.day));
        EXPECT_EQ(r.security.rawValue, w.security);
        EXPECT_EQ(r.buySide, w.buy);
        EXPECT_EQ(r.status, w.status);
        EXPECT_EQ(r.late, w.late);
        EXPECT_EQ(r.matched.steps, w.matched);
        EXPECT_EQ(r.priceGap.micros, units(w.priceGap));
        EXPECT_EQ(r.commissionGap.micros, units(w.commissionGap));
        EXPECT_EQ(r.missedValue.micros, units(w.missedValue));
        EXPECT_EQ(r.extraValue.micros, units(w.extraValue));
    }
}

}  // namespace

TEST(ReplayMatch, EachStatusByHand) {
    struct Case {
        std::string name;
        std::vector<SideTrades> model, mine;
        std::vector<Expected> rows;
    };
    // Price gaps cover only the matched shares: selling 150 for 1965 is 13.10 a share, so the 100
    // ordered fetch 1310 against 1300 (gap -10) and the other 50 are 655 extra. Commission gaps
    // compare the whole fees, so a missed trade saves its 1. A sell with no fill on its due day
    // may be met later, and its row then takes the later day; a buy is not carried, nor is a sell
    // already partly filled on its due day.
    const std::vector<Case> cases = {
        {"on time, 2 cents a share worse",
         {trade(1, 1, true, 100, 1100, 1, 7)},
         {trade(1, 1, true, 100, 1102, 1.5)},
         {{1, 1, true, Status::matched, 0, 100, 2, 0.5, 0, 0}}},
        {"smaller",
         {trade(1, 1, true, 100, 1100, 1)},
         {trade(1, 1, true, 40, 440, 1)},
         {{1, 1, true, Status::partial, 0, 40, 0, 0, 660, 0}}},
        {"a larger sell at a better price",
         {trade(2, 1, false, 100, 1300, 1)},
         {trade(2, 1, false, 150, 1965, 1)},
         {{2, 1, false, Status::over, 0, 100, -10, 0, 0, 655}}},
        {"a third of an order, rounded to the micro",
         {trade(1, 1, true, 3, 100, 0)},
         {trade(1, 1, true, 1, 34, 0)},
         {{1, 1, true, Status::partial, 0, 1, 0.666667, 0, 66.666667, 0}}},
        {"missed buy",
         {trade(1, 1, true, 100, 1100, 1)},
         {},
         {{1, 1, true, Status::missed, 0, 0, 0, -1, 1100, 0}}},
        {"a sell made two sessions late, for less",
         {trade(1, 1, true, 100, 1100, 1), trade(3, 1, false, 100, 1300, 1)},
         {trade(1, 1, true, 100, 1100, 1), trade(5, 1, false, 100, 1250, 1)},
         {{1, 1, true, Status::matched, 0, 100, 0, 0, 0, 0}, {5, 1, false, Status::late, 2, 100, 50, 0, 0, 0}}},
        {"a sell still due at the last session",
         {trade(1, 1, true, 100, 1100, 1), trade(3, 1, false, 100, 1300, 1)},
         {trade(1, 1, true, 100, 1100, 1)},
         {{1, 1, true, Status::matched, 0, 100, 0, 0, 0, 0}, {3, 1, false, Status::carried, 2, 0, 0, -1, 1300, 0}}},
        {"a sell of what the account never bought is missed",
         {trade(1, 1, true, 100, 1100, 1), trade(3, 1, false, 100, 1300, 1)},
         {},
         {{1, 1, true, Status::missed, 0, 0, 0, -1, 1100, 0}, {3, 1, false, Status::missed, 0, 0, 0, -1, 1300, 0}}},
        {"not ordered",
         {},
         {trade(2, 2, true, 10, 200, 0)},
         {{2, 2, true, Status::extra, 0, 0, 0, 0, 0, 200}}},
        {"a sell on the due day and a later one: the later one is extra",
         {trade(1, 1, true, 100, 1100, 0), trade(2, 1, false, 100, 1200, 0)},
         {trade(1, 1, true, 100, 1100, 0), trade(2, 1, false, 60, 720, 0), trade(4, 1, false, 40, 500, 0)},
         {{1, 1, true, Status::matched, 0, 100, 0, 0, 0, 0},
          {2, 1, false, Status::partial, 0, 60, 0, 0, 480, 0},
          {4, 1, false, Status::extra, 0, 0, 0, 0, 0, 500}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expectRows(matchTrades(c.model, c.mine, sessions()), c.rows);
    }
}

TEST(ReplayMatch, FillsOfOneDaySideAndSecuritySumIntoOneRowWithTheFirstOrder) {
    // The model's 60 and 40 shares become one order of 100 for 1100, and the account's two fills
    // become 100 for 552 + 550 = 1102.
    auto rows = matchTrades({trade(1, 1, true, 60, 660, 1, 9), trade(1, 1, true, 40, 440, 1, 4)},
                            {trade(1, 1, true, 50, 552, 1), trade(1, 1, true, 50, 550, 1)}, sessions());
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].status, Status::matched);
    // The lowest order number is kept, not the one listed first: 9 precedes 4 in the input.
    EXPECT_EQ(rows[0].order, 4);
    EXPECT_EQ(rows[0].modelQty.steps, 100);
    EXPECT_EQ(rows[0].value.micros, units(1102));
    EXPECT_EQ(rows[0].priceGap.micros, units(2));
    // The file form: upper-case statuses, every field an integer.
    EXPECT_EQ(MatchRow::toBytes(rows),
              std::string(MatchRow::header)
                  .append("\n2024-01-02,1,BUY,MATCHED,0,4,100,1100000000,2000000,100,1102000000,2000000,100,2000000,0,0,0\n"));
}

TEST(ReplayMatch, ExecutionSumsTheRows) {
    // Security 1 is bought on time (gap 2, commission 0.50 more) and sold two sessions late (gap
    // 50). Security 2 is bought as ordered and its sell of 1200 is still due at the end. Security
    // 3 is a missed buy of 500 and security 4 an unordered buy of 200.
    auto rows = matchTrades(
        {trade(1, 1, true, 100, 1100, 1), trade(3, 1, false, 100, 1300, 1), trade(1, 2, true, 100, 1100, 1),
         trade(4, 2, false, 100, 1200, 1), trade(2, 3, true, 50, 500, 1)},
        {trade(1, 1, true, 100, 1102, 1.5), trade(5, 1, false, 100, 1250, 1), trade(1, 2, true, 100, 1100, 1),
         trade(2, 4, true, 10, 200, 0)},
        sessions());
    auto e = executionOf(rows);
    EXPECT_EQ(e.rows, 6);
    // Statuses with no rows are still listed, with a count of 0.
    const std::map<std::string, int64_t> byStatus = {{"matched", 2}, {"partial", 0}, {"over", 0}, {"missed", 1},
                                                     {"carried", 1}, {"late", 1},    {"extra", 1}};
    EXPECT_EQ(e.byStatus, byStatus);
    EXPECT_EQ(e.priceGap.micros, units(52));
    // 0.50 more on the first buy, less 1 for the carried sell and 1 for the missed buy.
    EXPECT_EQ(e.commissionGap.micros, units(-1.5));
    EXPECT_EQ(e.missedValue.micros, units(1700));
    EXPECT_EQ(e.extraValue.micros, units(200));
    EXPECT_EQ(e.lateFills, 1);
    EXPECT_EQ(e.lateDaysMax, 2);
    EXPECT_EQ(e.sellsStillDue, 1);
    ASSERT_TRUE(e.priceGapBps);
    // The divisor is the model value of the shares that were matched, 1100 + 1300 + 1100 = 3500,
    // which comes to about 148.6 basis points. Missed and extra values stay out of it.
    EXPECT_NEAR(*e.priceGapBps, 52.0 / 3500.0 * 1e4, 1e-9);

    // With nothing matched there is no value to divide by, so the figure is absent rather than 0.
    EXPECT_FALSE(executionOf({}).priceGapBps);
}
