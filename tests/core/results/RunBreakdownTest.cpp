/*
 * Checks the record that breaks a run down into costs, rolling figures, trade shape and a number
 * of optional sections. The constants hold JSON for the required sections, and breakdown joins
 * them into one answer with room for extra keys inside costs and at the top level. Tests decode
 * such an answer and then look at what is absent, at sums and lookups worked out from it, or at
 * the path in the error message. Because the constants are shared, a changed number in one of them
 * moves the expected values of several tests.
 */
#include <gtest/gtest.h>

#include <string>

#include "Decode.h"
#include "core/results/RunBreakdown.h"

using namespace qm::core;
using qm::test::decode;
using qm::test::decodeError;
using qm::test::roundTrip;

namespace {

// The closing brace is left off on purpose: whoever uses this adds further cost keys, or nothing,
// and then closes the object. The charges add up to 100 + 20 + 5 + 3 = 128 and the receipts to 40
// + 7 + 2 = 49, which the carry test relies on.
const std::string kCosts =
    R"({"commissions":100,"borrow_fees":20,"short_dividends":5,"margin_interest":3,)"
    R"("dividends_received":40,"cash_interest":7,"short_rebate":2,"slippage_bps":4.5)";
// Each list holds one entry per date. A null marks a date without a figure, so the entries after
// it stay in line with their dates.
const std::string kRolling =
    R"({"window":252,"step":21,"dates":["2024-01-31","2024-02-29"],"ret":[0.1,null],"vol":[0.2,0.3],"sharpe":[null,1.5]})";
// Three edges bound two bins. The values outside them are counted apart, so 1 + 3 + 5 + 2 = 11
// matches the closed trades below.
const std::string kHistogram = R"({"edges":[-0.1,0,0.1],"counts":[3,5],"below":1,"above":2})";
// The second exit has no avg_return and a reason that is plain free text; both must read. The exit
// counts, 4 + 7, again make 11.
const std::string kTrades = R"({"closed_trades":11,"returns":)" + kHistogram +
                            R"(,"holding":{"edges":[],"counts":[],"below":0,"above":0},)"
                            R"("by_exit":[{"reason":"STOP","count":4,"wins":1,"avg_return":-0.02},{"reason":"whatever","count":7,"wins":5}]})";

// costsTail goes inside the costs object and extra after the trades section. Each must be empty or
// begin with a comma.
std::string breakdown(const std::string& costsTail, const std::string& extra = "") {
    return R"({"costs":)" + kCosts + costsTail + R"(},"rolling":)" + kRolling + R"(,"trades":)" + kTrades + extra + "}";
}

// A complete entry with the optional keys left out. `bars_held` stands just before `first_entry`,
// and the refusal test depends on that order when it cuts the text there.
const std::string kSecurity =
    R"({"id":42,"ticker":"ABC","closed":3,"open":1,"wins":2,"pnl":150.5,"pnl_open":-10,)"
    R"("commissions":4,"borrow_fees":0,"dividends":1.5,"bars_held":30,"first_entry":"2024-01-02"})";

}  // namespace

TEST(RunBreakdown, AnswerWithTheThreeRequiredSectionsAloneDecodes) {
    auto b = decode<RunBreakdown>(breakdown(""));
    EXPECT_EQ(b.costs.commissions, 100);
    EXPECT_FALSE(b.costs.carry);
    ASSERT_TRUE(b.rolling);
    EXPECT_FALSE(b.rollingSkipped);
    EXPECT_EQ(b.rolling->dates.size(), 2u);
    EXPECT_EQ(b.rolling->ret[0], 0.1);
    // The null keeps its place in the list as an absent value and is not dropped.
    EXPECT_FALSE(b.rolling->ret[1]);
    EXPECT_FALSE(b.rolling->benchmarkRet);
    EXPECT_EQ(b.trades.closedTrades, 11);
    EXPECT_EQ(b.trades.returns.counts, (std::vector<int64_t>{3, 5}));
    EXPECT_EQ(b.trades.returns.binCount(), 2u);
    // With no edges the count has to be 0; an unsigned size minus one would wrap round to a huge
    // number.
    EXPECT_EQ(b.trades.holding.binCount(), 0u);
    EXPECT_FALSE(b.trades.byExit[1].avgReturn);
    EXPECT_EQ(b.trades.byExit[1].reason, "whatever");
    EXPECT_FALSE(b.tradeOrder);
    EXPECT_FALSE(b.tries);
    EXPECT_FALSE(b.bySecurity);
    EXPECT_FALSE(b.drawdowns);
    EXPECT_FALSE(b.when);
}

TEST(RunBreakdown, CarryAddsToPaidOrEarnedBySign) {
    struct Case {
        std::string carry;
        double paid;
        double earned;
    };
    // A negative carry is added to what was paid as a positive amount: 128 + 120.5 = 248.5. A
    // positive one goes to what was earned: 49 + 80 = 129. Absent, null and 0 leave both sums as
    // they were.
    const Case cases[] = {
        {"", 128, 49},
        {R"(,"carry":null)", 128, 49},
        {R"(,"carry":-120.5)", 248.5, 49},
        {R"(,"carry":80)", 128, 129},
        {R"(,"carry":0)", 128, 49},
    };
    for (const auto& c : cases) {
        auto b = decode<RunBreakdown>(breakdown(c.carry));
        EXPECT_DOUBLE_EQ(b.costs.paid(), c.paid) << c.carry;
        EXPECT_DOUBLE_EQ(b.costs.earned(), c.earned) << c.carry;
    }
}

TEST(RunBreakdown, OptionalSectionsAndSkipReasons) {
    // A section may be null with a reason beside it, and a key the record does not know,
    // `rolling_extra`, is passed over.
    auto b = decode<RunBreakdown>(breakdown(
        "", R"(,"trade_order":null,"trade_order_skipped":"too few trades","tries":{"script":"a.qlm","data":"Sample","status":"ok","tries":3,"logged":true,)"
            R"("by_kind":{"run":2,"preview":1,"search":0,"walkforward":0},"sharpe_tries":3,"dsr_skipped":"too few"},)"
            R"("benchmark":{"days":250},"rolling_extra":true,"drawdowns":[{"peak":"2024-01-02","bottom":"2024-02-01",)"
            R"("depth":-0.12,"to_bottom_days":30,"length_days":60}])"));
    EXPECT_FALSE(b.tradeOrder);
    EXPECT_EQ(b.tradeOrderSkipped, "too few trades");
    ASSERT_TRUE(b.tries);
    EXPECT_EQ(b.tries->byKind.previews, 1);
    // The verdict is notEnough even though the status is ok and three tries are counted; the
    // answer gives a reason in `dsr_skipped` in place of a figure.
    EXPECT_EQ(b.tries->verdict(), LuckVerdict::notEnough);
    ASSERT_TRUE(b.benchmark);
    EXPECT_EQ(b.benchmark->days, 250);
    EXPECT_FALSE(b.benchmark->alpha);
    EXPECT_FALSE(b.benchmark->downCapture);
    ASSERT_TRUE(b.drawdowns);
    // A fall that has not been made good has neither a recovery date nor a number of days to it.
    EXPECT_FALSE((*b.drawdowns)[0].recovered);
    EXPECT_FALSE((*b.drawdowns)[0].toRecoverDays);
}

TEST(RunBreakdown, RefusalsNameTheKeyPath) {
    struct Case {
        std::string json;
        std::string error;
    };
    // The path names each key on the way down, with list positions counted from 0. The `bars_held`
    // row cuts the shared security text before that key and puts `first_entry` back, so a single
    // key is missing. An `id` of 1.5 is reported ahead of the keys that entry also lacks. State
    // names are matched by case, so `Held` fails where `held` reads, and a doubtful trade that
    // gives `security` in place of `id` is refused.
    const Case cases[] = {
        {R"({"costs":)" + kCosts + R"(},"rolling":)" + kRolling + "}", "missing key `trades`"},
        {R"({"costs":null,"rolling":)" + kRolling + R"(,"trades":)" + kTrades + "}",
         "costs: expected a value, found null"},
        {breakdown(R"(,"carry":"1")"), "costs.carry: expected a number, found a string"},
        {breakdown("", R"(,"by_security":[)" + kSecurity.substr(0, kSecurity.find(R"(,"bars_held")")) +
                           R"(,"first_entry":"2024-01-02"}])"),
         "by_security.0: missing key `bars_held`"},
        {breakdown("", R"(,"by_security":[{"id":1.5}])"), "by_security.0.id: expected a whole number, found 1.5"},
        {breakdown("", R"(,"drawdowns":[{"peak":"2024-1-02","bottom":"2024-02-01","depth":-0.1,"to_bottom_days":1,"length_days":1}])"),
         "drawdowns.0.peak: `2024-1-02` is not a YYYY-MM-DD date"},
        {breakdown("", R"(,"when":{"condition":"c","note":"n","states":[{"state":"Held","days":0,"trades":0,"closed":0,"pnl":0}]})"),
         "when.states.0.state: unknown value `Held`"},
        {breakdown("", R"(,"doubtful":{"best":3,"best_doubtful":1,"line":"l","trades":[{"trade_id":7,"security":1234,)"
                       R"("entry":"2024-01-02","pnl":-15.5,"findings":[]}]})"),
         "doubtful.trades.0: missing key `id`"},
        {breakdown("", R"(,"trade_order":{"trades":3})"), "trade_order: missing key `paths`"},
    };
    for (const auto& c : cases) EXPECT_EQ(decodeError<RunBreakdown>(c.json), "" + c.error) << c.json;
}

// A rolling list shorter than its dates costs the rolling figures alone: they are left out with
// the reason, and costs, trade shape and falls stand.
TEST(RunBreakdown, ARollingListShorterThanItsDatesLeavesOnlyTheRollingFiguresOut) {
    // Added so that the loop can show an optional section surviving next to the dropped rolling
    // figures.
    const std::string falls =
        R"(,"drawdowns":[{"peak":"2024-01-02","bottom":"2024-02-01","depth":-0.1,"to_bottom_days":1,"length_days":1}])";
    struct Case {
        std::string list, shortened, reason;
    };
    // list is text that must occur exactly as written in the rolling constant, and shortened takes
    // its place. The last row leaves sharpe whole and adds a benchmark list of one value, so an
    // optional list is held to the same length rule.
    const std::vector<Case> cases{
        {R"("ret":[0.1,null])", R"("ret":[])", R"("ret" holds 0 values for 2 dates)"},
        {R"("vol":[0.2,0.3])", R"("vol":[0.2])", R"("vol" holds 1 values for 2 dates)"},
        {R"("sharpe":[null,1.5])", R"("sharpe":[null])", R"("sharpe" holds 1 values for 2 dates)"},
        {R"("sharpe":[null,1.5])", R"("sharpe":[null,1.5],"benchmark_ret":[0.1])",
         R"("benchmark_ret" holds 1 values for 2 dates)"},
    };
    for (const auto& c : cases) {
        std::string json = breakdown("", falls);
        // If the text were not found, replace would throw out_of_range, so a changed constant
        // cannot let a row pass unaltered.
        json.replace(json.find(c.list), c.list.size(), c.shortened);
        auto b = decode<RunBreakdown>(json);
        EXPECT_FALSE(b.rolling) << json;
        EXPECT_EQ(b.rollingSkipped, "The rolling figures are left out: " + c.reason + ".");
        EXPECT_EQ(b.costs.commissions, 100);
        EXPECT_EQ(b.trades.closedTrades, 11);
        ASSERT_TRUE(b.drawdowns);
        EXPECT_EQ(b.drawdowns->size(), 1u);
        // The written form has the reason but no rolling figures, and it must still read back as
        // the same record.
        EXPECT_EQ(roundTrip(b), b);
    }
    // Alone, the rolling record still refuses such a list; a "rolling" missing without a reason
    // is still missing.
    EXPECT_EQ(decodeError<RunBreakdown::Rolling>(R"({"window":1,"step":1,"dates":["2024-01-31"],"ret":[],"vol":[1],"sharpe":[1]})"),
              "ret: holds 0 values for 1 dates");
    EXPECT_EQ(decodeError<RunBreakdown>(R"({"costs":)" + kCosts + R"(},"trades":)" + kTrades + "}"),
              "missing key `rolling`");
}

TEST(RunBreakdown, SecurityResultOptionalFieldsAndStrategyRows) {
    // The strategies are listed as 1 and then 0, with rows only for 0, so that a lookup by list
    // position would give a different result from a lookup by strategy number.
    auto b = decode<RunBreakdown>(breakdown(
        "", R"(,"by_security":[)" + kSecurity + R"(],"by_strategy_security":[{"strategy":1,"securities":[]},)"
                R"({"strategy":0,"securities":[)" + kSecurity + "]}]"));
    const auto& s = (*b.bySecurity)[0];
    EXPECT_EQ(s.id, SecurityID{42});
    EXPECT_FALSE(s.name);
    EXPECT_FALSE(s.sector);
    EXPECT_FALSE(s.industry);
    EXPECT_FALSE(s.winRate);
    EXPECT_FALSE(s.pnlPct);
    EXPECT_FALSE(s.lastExit);
    EXPECT_EQ(s.firstEntry, (Day{2024, 1, 2}));

    // No strategy means the rows of the whole run. Strategy 0 finds its row in the second entry,
    // strategy 1 is listed with no rows, and the unlisted 5 gives an empty result and not an
    // error.
    EXPECT_EQ(b.securityRows(std::nullopt).size(), 1u);
    EXPECT_EQ(b.securityRows(0).size(), 1u);
    EXPECT_TRUE(b.securityRows(1).empty());
    EXPECT_TRUE(b.securityRows(5).empty());
}

TEST(RunBreakdown, DoubtfulTradeReadsItsSecurityFromId) {
    auto b = decode<RunBreakdown>(breakdown(
        "", R"(,"doubtful":{"best":3,"best_doubtful":1,"line":"1 of the 3 best trades is doubtful",)"
            R"("trades":[{"trade_id":7,"id":1234,"entry":"2024-01-02","pnl":-15.5,)"
            R"("findings":[{"code":"SPIKE","date":"2024-01-05"}]}]})"));
    const auto& t = b.doubtful->trades[0];
    EXPECT_EQ(t.tradeID, 7);
    // The JSON key is `id` while the field is called security. `trade_id` is a separate number, 7
    // here against 1234.
    EXPECT_EQ(t.security, SecurityID{1234});
    EXPECT_FALSE(t.strategy);
    EXPECT_FALSE(t.exit);
    EXPECT_EQ(t.findings[0].code, "SPIKE");
}

TEST(RunBreakdown, FindingsByTradeKeepStrategiesApartAndPoolRepeats) {
    auto b = decode<RunBreakdown>(breakdown(
        "", R"(,"doubtful":{"best":0,"best_doubtful":0,"line":"",)"
            R"("trades":[{"trade_id":7,"strategy":0,"id":1,"entry":"2024-01-02","pnl":1,"findings":[{"code":"A","date":"2024-01-03"}]},)"
            R"({"trade_id":7,"strategy":1,"id":2,"entry":"2024-01-02","pnl":1,"findings":[{"code":"B","date":"2024-01-04"}]},)"
            R"({"trade_id":7,"id":1,"entry":"2024-01-02","pnl":1,"findings":[{"code":"C","date":"2024-01-05"}]}]})"));
    // Findings are grouped by strategy and trade id together, since trade 7 occurs under both
    // strategies. The third trade names no strategy and is counted under 0, so its finding C joins
    // A.
    auto byTrade = b.doubtful->findingsByTrade();
    ASSERT_EQ(byTrade.size(), 2u);
    const auto& first = byTrade.at({0, 7});
    // Findings of the same trade are kept in the order they were listed.
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[0].code, "A");
    EXPECT_EQ(first[1].code, "C");
    ASSERT_EQ(byTrade.at({1, 7}).size(), 1u);
    EXPECT_EQ(byTrade.at({1, 7})[0].code, "B");
}

TEST(RunBreakdown, ConditionStateWithOnlyRequiredKeys) {
    auto b = decode<RunBreakdown>(breakdown(
        "", R"(,"when":{"condition":"close > avg","note":"n",)"
            R"("states":[{"state":"not_held","days":0,"trades":0,"closed":0,"pnl":0}]})"));
    const auto& s = b.when->states[0];
    // The JSON spells it not_held. The figures below stay absent and do not become 0, which would
    // read as a real result.
    EXPECT_EQ(s.state, ConditionState::notHeld);
    EXPECT_FALSE(s.growth);
    EXPECT_FALSE(s.benchmarkGrowth);
    EXPECT_FALSE(s.sharpe);
    EXPECT_FALSE(s.maxDrawdown);
    EXPECT_FALSE(s.exposure);
    EXPECT_FALSE(s.winRate);
}

TEST(RunBreakdown, WrittenRecordReadsBackEqual) {
    // The seed is the largest unsigned 64-bit value, 2^64 - 1. Passing it through a double or a
    // signed integer would change it, so this guards both the reading and the writing of it.
    auto b = decode<RunBreakdown>(breakdown(
        R"(,"carry":-3)",
        R"(,"trade_order":{"trades":10,"paths":1000,"seed":18446744073709551615,)"
        R"("as_traded":{"max_drawdown":-0.3,"losing_streak":4},)"
        R"("max_drawdown":{"mean":-0.2,"q05":-0.25,"q25":-0.22,"q50":-0.2,"q75":-0.18,"q95":-0.1},)"
        R"("losing_streak":{"mean":3,"q05":1,"q25":2,"q50":3,"q75":4,"q95":6}},)"
        R"("by_security":[)" + kSecurity + R"(],"by_sector":[{"name":"Tech","securities":2,"closed":1,"open":0,"wins":1,"pnl":3,"pnl_open":0}],)"
        R"("not_in_trades":{"start":1000,"end":1100,"transfers":0,"trades":90,"rest":10},)"
        R"("concentration":{"closed_trades":10,"best":2,"pnl":90,"best_pnl":80,"share":0.89,"line":"l"},)"
        R"("when":{"condition":"c","note":"n","states":[{"state":"held","days":3,"growth":0.1,"trades":1,"closed":1,"pnl":2}]})"));
    EXPECT_EQ(roundTrip(b), b);
    EXPECT_EQ(b.tradeOrder->seed, 18446744073709551615ull);
    // The fall as traded, -0.3, lies below even the 5% figure of the shuffles, -0.25. Falls are
    // negative, so deeper means smaller.
    EXPECT_TRUE(b.tradeOrder->deeperThanShuffles());
}
