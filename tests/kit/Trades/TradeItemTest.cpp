// Trade items made from a run's rows: tickers of the entry day, keys, flags, returns, summaries,
// excursion points and the words of exit reasons.
#include <gtest/gtest.h>

#include <cmath>

#include "kit/Trades/TradeItem.h"
#include "kit/Trades/TradeRuns.h"

using namespace qm;
using namespace qm::kit;
using test::TradeSpec;

// Builds runs from short trade specs, turns their rows into items and checks everything a trade
// list reads from them. An item joins its row with the rest of the run: the securities give ticker
// and name, the portfolio the strategy's name, and the events a merger's cash. The return on entry
// feeds both the sort key and the excursion points, so a trade without a usable notional is
// missing from the points and sorts below the others. Summaries and filters work on the plain
// rows.
TEST(TradeItem, TickerIsTheOneOfTheEntryDayOrTheId) {
    // Trades 1 and 2 hold the same security a year apart, which shows that the ticker is looked up
    // for the entry day and not taken from today.
    auto run = test::tradeRun({
        test::trade({.id = 1, .security = 10, .entry = "2021-06-01"}),
        test::trade({.id = 2, .security = 10, .entry = "2022-06-01"}),
        test::trade({.id = 3, .security = 99, .entry = "2021-06-01"}),
        test::trade({.id = 4, .security = 30, .entry = "2021-06-01"}),
    });
    auto items = TradeItem::all(run);
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[0].ticker, "AA");
    EXPECT_EQ(items[1].ticker, "AAX");
    EXPECT_EQ(items[0].name, "Alpha Corp");
    // Unknown security: the id, no name, no exchange.
    EXPECT_EQ(items[2].ticker, "#99");
    EXPECT_FALSE(items[2].name);
    EXPECT_FALSE(items[2].exchange);
    // Known, but no ticker yet on the entry day: the id, with the name and exchange.
    EXPECT_EQ(items[3].ticker, "#30");
    EXPECT_EQ(items[3].name, "Gamma");
    ASSERT_TRUE(items[3].exchange);
    EXPECT_EQ(items[3].exchange->name(), "NYSE");
}

TEST(TradeItem, KeysStrategiesAndNames) {
    auto run = test::tradeRun({
        test::trade({.id = 7}),
        test::trade({.id = 7, .strategy = 2}),
        test::trade({.id = 8, .strategy = 5}),
    });
    run.portfolio = core::RunPortfolio{};
    // The strategy is found by its index, not its place: this is the first entry in the list, yet
    // it names strategy 2.
    run.portfolio->strategies.push_back({.index = 2, .name = "Momentum"});
    auto items = TradeItem::all(run);
    // Without a strategy the key is the plain trade number and the strategy reads as −1.
    EXPECT_EQ(items[0].id(), 7);
    EXPECT_EQ(items[0].strategy(), -1);
    EXPECT_EQ(items[0].strategyName, "");
    // Two trades numbered 7 get different keys, since the strategy is placed from bit 48 up.
    EXPECT_EQ(items[1].id(), (int64_t(2) << 48) | 7);
    EXPECT_EQ(items[1].strategyName, "Momentum");
    EXPECT_EQ(items[2].strategyName, "");  // no such strategy in the portfolio
    EXPECT_EQ(items[0].side(), "LONG");
}

TEST(TradeItem, FlagsDecodeInCaseOrderIgnoringUnknownBits) {
    EXPECT_EQ(TradeFlagInfo::decode(core::TradeFlags{1 | 16}), (std::vector{TradeFlag::corporateAction, TradeFlag::rolled}));
    // Four bits are set but two flags come back, in the order of the enumeration and not in the
    // order written here.
    EXPECT_EQ(TradeFlagInfo::decode(core::TradeFlags{32 | 4 | 64 | 1024}),
              (std::vector{TradeFlag::approximateFill, TradeFlag::rateAssumed}));
    EXPECT_TRUE(TradeFlagInfo::decode(core::TradeFlags{0}).empty());
    // A flag's bit and the decoding must undo each other for each flag.
    for (TradeFlag f : TradeFlagInfo::allCases) EXPECT_EQ(TradeFlagInfo::decode(core::TradeFlags{TradeFlagInfo::bit(f)}), std::vector{f});
    EXPECT_EQ(TradeFlagInfo::title(TradeFlag::rateAssumed), "Assumed rate");
    EXPECT_EQ(TradeFlagInfo::explanation(TradeFlag::delistingHaircut),
              "Closed at delisting at the last close less the run\u2019s delisting haircut.");
}

TEST(TradeItem, ReturnOnEntryNeedsANotionalAndTheAccountCurrency) {
    core::TradeRow t = test::trade({.pnl = 50, .entryPrice = 100, .qty = 10});
    EXPECT_DOUBLE_EQ(entryNotional(t), 1000);
    // The notional is 100 × 10 = 1000, so a P&L of 50 is 5%.
    EXPECT_DOUBLE_EQ(*returnOnEntry(t), 0.05);
    core::TradeRow shortTrade = test::trade({.pnl = -20, .direction = core::Direction::short_, .qty = -10});
    EXPECT_DOUBLE_EQ(*returnOnEntry(shortTrade), -0.02);  // notional is unsigned
    core::TradeRow future = t;
    future.pointValue = 50;
    // The point value multiplies the notional: 100 × 10 × 50 = 50,000, and 50 / 50,000 = 0.001.
    EXPECT_DOUBLE_EQ(*returnOnEntry(future), 0.001);

    struct Case { const char* what; core::TradeRow row; };
    // Four copies of a trade that has a return; each then loses one thing the return needs, so
    // each case fails for one reason.
    core::TradeRow foreign = t, noQty = t, noPrice = t, noPoint = t;
    foreign.foreign = true;
    noQty.qty.steps = 0;
    noPrice.entryPrice.micros = 0;
    noPoint.pointValue = 0;
    for (const Case& c : {Case{"foreign", foreign}, Case{"no quantity", noQty}, Case{"no price", noPrice}, Case{"no point value", noPoint}}) {
        EXPECT_FALSE(returnOnEntry(c.row)) << c.what;
        TradeItem item(c.row, test::tradeRun({}));
        // Minus infinity stands for no return, so such trades sort below every real loss.
        EXPECT_EQ(item.returnSortKey(), -std::numeric_limits<double>::infinity()) << c.what;
        EXPECT_TRUE(TradeExcursion::of({item}).empty()) << c.what;
    }
}

TEST(TradeItem, SortKeysPutOpenTradesLast) {
    auto run = test::tradeRun({test::trade({.id = 1}), test::trade({.id = 2, .exit = "2021-03-04", .reason = core::FillReason::stop})});
    auto items = TradeItem::all(run);
    // A day in the far future, and below the largest possible price, put open trades after closed
    // ones in ascending order.
    EXPECT_EQ(items[0].exitSortKey().day, test::day("9999-12-31"));
    EXPECT_FALSE(items[0].exitSortKey().minute);
    EXPECT_EQ(items[0].exitPriceSortKey(), std::numeric_limits<int64_t>::max());
    // An open trade has no reason, and the empty text sorts before any words.
    EXPECT_EQ(items[0].exitReasonSortKey(), "");
    EXPECT_EQ(items[1].exitSortKey().day, test::day("2021-03-04"));
    EXPECT_EQ(items[1].exitReasonSortKey(), "Stop loss");
}

TEST(TradeItem, SummaryCountsOpenWinnersAndTotal) {
    EXPECT_EQ(TradeSummary::of(std::vector<core::TradeRow>{}), TradeSummary());
    EXPECT_EQ(TradeSummary::of(std::vector<core::TradeRow>{}).winRate, std::nullopt);
    // Open trades count and add their P&L, 5 − 3 = 2, but give no win rate: there is no closed
    // trade to divide by.
    std::vector<core::TradeRow> onlyOpen{test::trade({.pnl = 5}), test::trade({.pnl = -3})};
    auto s = TradeSummary::of(onlyOpen);
    EXPECT_EQ(s.count, 2);
    EXPECT_EQ(s.open, 2);
    EXPECT_FALSE(s.winRate);
    EXPECT_EQ(s.pnl.micros, 2'000'000);

    std::vector<core::TradeRow> mixed{
        test::trade({.exit = "2021-03-02", .pnl = 10}), test::trade({.exit = "2021-03-02", .pnl = 0}),
        test::trade({.exit = "2021-03-02", .pnl = -4}), test::trade({.pnl = 100}),  // open winner: not counted as won
    };
    s = TradeSummary::of(mixed);
    EXPECT_EQ(s.count, 4);
    EXPECT_EQ(s.open, 1);
    // Three trades are closed and one of them gained. A P&L of zero is not a win but still counts
    // in the divisor.
    EXPECT_DOUBLE_EQ(*s.winRate, 1.0 / 3.0);
    // The total includes the open trade: 10 + 0 − 4 + 100 = 106.
    EXPECT_EQ(s.pnl.micros, 106'000'000);
}

TEST(TradeItem, ExcursionsOfClosedTradesInOrder) {
    auto run = test::tradeRun({
        test::trade({.id = 1, .exit = "2021-03-05", .pnl = 100}),
        test::trade({.id = 2, .pnl = 10}),  // open
        test::trade({.id = 3, .exit = "2021-03-05", .pnl = -50, .strategy = 1}),
    });
    auto points = TradeExcursion::of(TradeItem::all(run));
    // The open trade is left out and the others keep their order.
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[0].id, 1);
    EXPECT_DOUBLE_EQ(points[0].ret, 0.1);
    EXPECT_DOUBLE_EQ(points[0].mae, -0.05);
    EXPECT_DOUBLE_EQ(points[0].mfe, 0.1);
    // Points use the key with the strategy in it, so they can be matched to their items.
    EXPECT_EQ(points[1].id, (int64_t(1) << 48) | 3);
    EXPECT_DOUBLE_EQ(points[1].ret, -0.05);
}

TEST(TradeItem, FiltersBySideAndResult) {
    auto win = test::trade({.pnl = 5});
    auto loss = test::trade({.pnl = -5, .direction = core::Direction::short_});
    // A result of zero belongs to neither winners nor losers. The other two trades have no exit,
    // so these filters go by P&L whether or not a trade is closed.
    auto flat = test::trade({.exit = "2021-03-03", .pnl = 0});
    struct Case { TradeFilter f; bool win, loss, flat; };
    for (auto c : {Case{TradeFilter::all, true, true, true}, Case{TradeFilter::long_, true, false, true},
                   Case{TradeFilter::short_, false, true, false}, Case{TradeFilter::winners, true, false, false},
                   Case{TradeFilter::losers, false, true, false}}) {
        EXPECT_EQ(TradeFilterInfo::includes(c.f, win), c.win) << TradeFilterInfo::rawValue(c.f);
        EXPECT_EQ(TradeFilterInfo::includes(c.f, loss), c.loss) << TradeFilterInfo::rawValue(c.f);
        EXPECT_EQ(TradeFilterInfo::includes(c.f, flat), c.flat) << TradeFilterInfo::rawValue(c.f);
        // The text form must lead back to the same filter.
        EXPECT_EQ(TradeFilterInfo::fromRaw(TradeFilterInfo::rawValue(c.f)), c.f);
    }
    // Letter case matters: a capital letter is enough for the name to be refused.
    EXPECT_FALSE(TradeFilterInfo::fromRaw("Long"));
    EXPECT_EQ(TradeFilterInfo::title(TradeFilter::winners), "Winners");
}

TEST(TradeItem, ExitWordsNameEveryReason) {
    EXPECT_EQ(exitWords(core::FillReason::stop), "Stop loss");
    EXPECT_EQ(exitWords(core::FillReason::trim), "Sold to rebalance");
    EXPECT_EQ(exitWords(core::FillReason::sessionClose), "Flat at close");
    // Goes through the whole table of reasons, so one added there without words fails here.
    for (const auto& [reason, code] : core::EnumText<core::FillReason>::values) EXPECT_FALSE(exitWords(reason).empty()) << code;
}

TEST(TradeItem, AListGrowingPastOneLargeBlockKeepsItsItems) {
    // From the heap's small blocks to large ones and back: every block goes back the way it came.
    TradeItems items;
    // Enough items to fill three times 4 MiB, whatever the size of one item.
    const size_t count = 3 * (size_t(4) << 20) / sizeof(TradeItem);
    for (size_t i = 0; i < count; ++i) {
        TradeItem item;
        item.trade.tradeID = int64_t(i);
        item.ticker = "T" + std::to_string(i % 1000);
        // Nothing is reserved, so the list has to move to larger blocks again and again while it
        // grows.
        items.push_back(std::move(item));
    }
    // Samples the list: a step of 997 covers its whole length and meets changing tickers.
    for (size_t i = 0; i < count; i += 997) {
        EXPECT_EQ(items[i].tradeID(), int64_t(i));
        EXPECT_EQ(items[i].ticker, "T" + std::to_string(i % 1000));
    }
    items.resize(10);
    // Asks the list to give up its large block for one that fits ten items.
    items.shrink_to_fit();
    EXPECT_EQ(items.back().tradeID(), 9);
}

namespace {

// A trade bought (or shorted) 100 at 10 that a cash merger of 11 a share closed on 2021-03-09 at
// the last trade of 9, as the engine writes it: the fill at 9, the cash beyond it as the event.
struct MergerCase {
    const char* name;
    core::Direction direction = core::Direction::long_;
    double entry = 10;
    double pnl = 100;  // quantity × (11 − entry) × side
    // The trade holds security 10. With any other number here the event belongs to someone else
    // and must add nothing.
    int64_t eventSecurity = 10;
    // Absent by default, as on the trade itself; a value makes the event belong to a strategy the
    // trade is not part of.
    std::optional<int64_t> eventStrategy = std::nullopt;
    double eventAmount = 200;  // side × 100 × (11 − 9)
    core::FillReason reason = core::FillReason::corporateAction;
    bool foreign = false;
    double cash = 0;                     // the item's action cash
    std::optional<double> deal = std::nullopt;  // the item's deal price
};

}  // namespace

TEST(TradeItem, CashOfAMergerGivesTheDealsValuePerShare) {
    const std::vector<MergerCase> cases = {
        {.name = "long", .cash = 200, .deal = 11},
        {.name = "short", .direction = core::Direction::short_, .entry = 12, .pnl = 100, .eventAmount = -200, .cash = -200, .deal = 11},
        {.name = "another security's merger", .eventSecurity = 20},
        {.name = "another strategy's merger", .eventStrategy = 3},
        {.name = "closed by its own exit that day", .reason = core::FillReason::exitSignal},
        {.name = "a stock merger", .pnl = -100, .eventAmount = 0},
        {.name = "prices in another currency", .foreign = true, .cash = 200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto row = test::trade({.id = 1, .security = 10, .entry = "2021-03-01", .exit = "2021-03-09", .pnl = c.pnl,
                                .reason = c.reason, .direction = c.direction, .entryPrice = c.entry, .qty = 100});
        // Set after the row is made, because the engine's exit price is the last trade and not the
        // deal's 11.
        row.exitPrice = core::Money{9'000'000};
        row.foreign = c.foreign;
        auto run = test::tradeRun({row});
        // An event of the same day with money but of another kind. It stands first in the list, so
        // taking the day's first event would give 5 and not the merger's cash.
        core::EventRow interest;
        interest.moment = core::Moment{test::day("2021-03-09"), std::nullopt};
        interest.kind = core::EventKind::cashInterest;
        interest.amount = core::Money{5'000'000};
        core::EventRow close;
        close.seq = 1;
        close.moment = interest.moment;
        close.kind = core::EventKind::corporateActionClose;
        close.security = core::SecurityID{c.eventSecurity};
        close.strategy = c.eventStrategy;
        // Dollars to millionths: 200 becomes 200,000,000, and the short's −200 keeps its sign.
        close.amount = core::Money{int64_t(c.eventAmount * 1e6)};
        close.qty = core::Quantity{100, 0};
        run.events = {interest, close};

        const TradeItem item(run.trades[0], run);
        EXPECT_EQ(item.actionCash.micros, int64_t(c.cash * 1e6));
        // The deal price is the last trade plus the cash per share on the trade's side: 9 + 200 /
        // 100 = 11 for the long, 9 + (−1) × (−200) / 100 = 11 for the short. A foreign price keeps
        // the cash but gets no deal price.
        ASSERT_EQ(item.dealPrice.has_value(), c.deal.has_value());
        if (c.deal) {
            EXPECT_EQ(item.dealPrice->micros, int64_t(*c.deal * 1e6));
            // The price shown gives the trade's P&L: quantity × (exit − entry), on the trade's side.
            const double side = c.direction == core::Direction::long_ ? 1 : -1;
            // For the short that is 100 × (11 − 12) × −1 = 100.
            EXPECT_DOUBLE_EQ(100 * (double(item.exitValue()->micros) - double(row.entryPrice.micros)) * side / 1e6, c.pnl);
        } else {
            // Without a deal price the value shown is the row's own exit price.
            EXPECT_EQ(item.exitValue(), row.exitPrice);
        }
    }
}
