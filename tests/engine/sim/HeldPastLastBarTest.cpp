// A held security whose bars stop without a delisting: the position stays at its last close, keeps
// its slot in the position limits every day, counts the sessions it is held, stays an open trade,
// and the run names the security and its last bar. Beside it, a security whose bars start late and
// one with a long gap while held.
#include <gtest/gtest.h>

#include "core/messages/params/WalkForwardParams.h"
#include "engine/live/LiveAccount.h"
#include "engine/live/Replay.h"
#include "engine/study/SearchJob.h"
#include "tests/engine/sim/PortfolioTestSupport.h"
#include "tests/engine/sim/SimTestSupport.h"

using namespace simtest;
using namespace qm;
namespace data = qm::engine::data;

namespace {

// Bars rising by one a day from `first`, each with its open, high, low and close alike.
std::vector<Bar> rising(size_t n, double first) {
    std::vector<Bar> bars;
    for (size_t i = 0; i < n; ++i) {
        const double p = first + static_cast<double>(i);
        bars.push_back({p, p, p, p});
    }
    return bars;
}

std::vector<core::RunWarning> warningsOf(const core::RunFolder& f, const std::string& code) {
    return rowsWhere(f.warnings, [&](const core::RunWarning& w) { return w.code == code; });
}

// Every order's status for the security, in order.
std::vector<core::OrderStatus> orderStatuses(const core::RunFolder& f, int64_t id) {
    std::vector<core::OrderStatus> out;
    for (const auto& o : f.orders)
        if (o.security.rawValue == id) out.push_back(o.status);
    return out;
}

// AAA's bars end on day 5, BBB's go on to day 11.
std::vector<data::SecurityData> aaaEndsOnDay5() { return {security(1, "AAA", rising(6, 10)), security(2, "BBB", rising(12, 20))}; }

// AAA (security 1) is one open trade with `barsHeld`, and the run names it with its last bar.
void expectHeldAndNamed(const core::RunFolder& f, int64_t barsHeld, DayNumber lastBar) {
    auto held = rowsWhere(f.trades, [](const core::TradeRow& t) { return t.security.rawValue == 1; });
    ASSERT_EQ(held.size(), 1u);
    EXPECT_TRUE(held[0].isOpen());
    EXPECT_EQ(held[0].barsHeld, barsHeld);
    auto ended = warningsOf(f, "DATA_ENDS_WHILE_HELD");
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(ended[0].date, data::dayOf(lastBar));
    EXPECT_EQ(ended[0].security, held[0].security);
}

}  // namespace

// AAA, the cheapest and so the first ranked, is bought at day 1's open; its bars end at day 2's
// close (10, 11, 12) with no delisting, just as its time exit is ordered. BBB, ordered at that
// close for the slot the exit was to free, can't be bought at day 3's open: AAA is still held. By
// the slot count of the script's limit or by its sector's, the book never holds more than it may.
TEST(SimHeldPastLastBar, KeepsItsSlotCountsItsSessionsAndIsNamed) {
    struct Case {
        std::string name;
        std::string limit;
    };
    const std::vector<Case> cases = {
        {"max positions", "  max 1 positions"},
        {"max positions per sector", "  max positions 1 per sector"},
    };
    data::MarketData d;
    auto aaa = security(1, "AAA", rising(3, 10));
    aaa.sector = "Tech";
    auto bbb = security(2, "BBB", rising(12, 20));
    bbb.sector = "Tech";
    auto ccc = security(3, "CCC", rising(12, 40));
    ccc.sector = "Energy";
    d.securities = {aaa, bbb, ccc};
    auto store = makeStore(d, "held_past_last_bar");
    // Each case on its own: a failed assertion ends only its case.
    auto check = [&](const Case& c) {
        auto r = runScript(store, strategy("  enter when close > 0\n  rank by -close\n  size 100 shares\n" + c.limit + "\n  max bars 2"),
                           core::RunSettings{}, "held_past_last_bar");
        ASSERT_EQ(r.folder.daily.size(), 12u);
        // No BBB: its entry is refused at the open it was due, and no later close finds a free slot.
        EXPECT_TRUE(rowsWhere(r.folder.trades, [](const core::TradeRow& t) { return t.security.rawValue == 2; }).empty());
        EXPECT_EQ(orderStatuses(r.folder, 2), std::vector<core::OrderStatus>{core::OrderStatus::cancelled});
        // With one slot the book holds AAA alone on every day; by sector, AAA for Tech and at most
        // CCC beside it.
        for (size_t k = 1; k < r.folder.daily.size(); ++k) {
            SCOPED_TRACE(k);
            if (c.name == "max positions") EXPECT_EQ(r.folder.daily[k].longs, 1);
            else EXPECT_LE(r.folder.daily[k].longs, 2);
        }
        // AAA's trade is open, held from day 1 through day 11, marked at its last close of 12.
        auto held = rowsWhere(r.folder.trades, [](const core::TradeRow& t) { return t.security.rawValue == 1; });
        ASSERT_EQ(held.size(), 1u);
        EXPECT_TRUE(held[0].isOpen());
        EXPECT_FALSE(held[0].exitReason.has_value());
        EXPECT_EQ(held[0].entry.day, data::dayOf(kDay0 + 1));
        EXPECT_EQ(held[0].barsHeld, 11);
        EXPECT_EQ(held[0].pnl.micros, px(100 * (12 - 11)));
        // The warning names AAA and the day of its last bar, the first Wednesday of 2024.
        auto ended = warningsOf(r.folder, "DATA_ENDS_WHILE_HELD");
        ASSERT_EQ(ended.size(), 1u);
        EXPECT_EQ(ended[0].date, data::dayOf(kDay0 + 2));
        EXPECT_EQ(ended[0].security, held[0].security);
        EXPECT_EQ(ended[0].message, "AAA has no bars after 2024-01-03: its position is held at that close to the end of the run");
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        check(c);
    }
}

// A walk-forward's joined out-of-sample run holds AAA from its first day (the cheapest, never
// sold) past its last bar on day 45, inside the second fold: the joined run counts the sessions
// it is held, keeps BBB out of the one slot, and names AAA.
TEST(SimHeldPastLastBar, TheJoinedRunOfAWalkForwardNamesIt) {
    data::MarketData d;
    d.securities = {security(1, "AAA", rising(46, 10)), security(2, "BBB", rising(80, 100))};
    auto store = makeStore(d, "walk_past_last_bar");
    core::WalkForwardParams w;
    w.search.source = strategy("  param lvl = 0 in 0..1 step 1\n  enter when close > lvl\n  rank by -close\n  size 100 shares\n"
                               "  max 1 positions");
    w.search.space["lvl"] = core::SearchRange{0, 1, 1};
    w.search.outDir = tempDir("walk_past_last_bar").string();
    w.search.threads = 1;
    w.scheme = core::WalkForwardScheme::rolling;
    w.isDays = 20;
    w.oosDays = 20;
    qm::engine::study::walkForwardJob(w, store);
    const auto oos = core::RunFolder::read(fs::path(w.search.outDir) / "oos");
    ASSERT_FALSE(oos.daily.empty());
    EXPECT_EQ(data::dayNumber(oos.daily.front().day), kDay0 + 20);
    for (size_t k = 1; k < oos.daily.size(); ++k) EXPECT_EQ(oos.daily[k].longs, 1) << oos.daily[k].day.iso();
    EXPECT_TRUE(rowsWhere(oos.trades, [](const core::TradeRow& t) { return t.security.rawValue == 2; }).empty());
    expectHeldAndNamed(oos, static_cast<int64_t>(oos.daily.size()) - 1, kDay0 + 45);  // bought at the second day's open
}

// A portfolio in sleeves and in shared cash: the sleeve holding AAA past its last bar on day 5
// counts its sessions, and the portfolio's run names AAA.
TEST(SimHeldPastLastBar, APortfolioNamesASleevesHolding) {
    data::MarketData d;
    d.securities = aaaEndsOnDay5();
    auto store = makeStore(d, "portfolio_past_last_bar");
    for (auto mode : {core::PortfolioMode::sleeves, core::PortfolioMode::shared}) {
        SCOPED_TRACE(static_cast<int>(mode));
        core::PortfolioRun pf;
        pf.mode = mode;
        pf.strategies = {pfsim::member(pfsim::onlyIn("AAA", "  enter when close > 0\n  size 100 shares"), 500'000, "A"),
                         pfsim::member(pfsim::onlyIn("BBB", "  enter when close > 0\n  size 100 shares\n  max bars 2"), 500'000, "B")};
        core::RunParams p;
        p.strategy.portfolio = pf;
        p.config = core::RunParams::Config::ofRun(pfsim::cashOf(50'000));
        p.outDir = tempDir("portfolio_past_last_bar").string();
        qm::engine::sim::runJob(p, store);
        const auto folder = core::RunFolder::read(p.outDir);
        expectHeldAndNamed(folder, 11, kDay0 + 5);
    }
}

// A live account bought AAA on day 1; AAA's bars end on day 5. The replay of its fills holds AAA
// to its end, counting the sessions, and names it.
TEST(SimHeldPastLastBar, ALiveReplayNamesAHoldingWhoseBarsEnd) {
    namespace live = qm::engine::live;
    data::MarketData d;
    d.securities = aaaEndsOnDay5();
    auto store = makeStore(d, "live_past_last_bar");
    const fs::path root = tempDir("live_past_last_bar");
    core::RunParams source;
    source.strategy.source = strategy("  enter when close > 0\n  size 100 shares\n  max bars 2");
    source.outDir = (root / "source").string();
    ASSERT_EQ(qm::engine::sim::runJob(source, store).status.type, core::RunStatus::Kind::completed);
    fs::create_directories(root / "live");
    const fs::path account = root / "live" / "acct";
    const live::OpenDataView view{.lastDay = core::Day{2024, 1, 12}, .sealed = false, .nextSession = std::nullopt};
    live::makeAccount(live::NewAccount{account, root / "source", std::nullopt, std::string("Ended"), std::string("2024-01-01")}, view);
    core::writeFileAtomically(root / "fills.csv", "date,ticker,side,qty,price,commission\n2024-01-02,AAA,BUY,100,11,0\n");
    ASSERT_EQ(live::importFiles(account, {(root / "fills.csv").string()}, view).fills, 1);
    live::updateAccount(account, store);
    const auto replay = core::RunFolder::read(account / "replay");
    expectHeldAndNamed(replay, 11, kDay0 + 5);
}

// A position held to the run's end in a security whose bars reach it, one sold before its bars
// end (AAA signals on days 0 and 1 only, and is sold at day 3's open), and one whose bars end after
// the run's period are not named.
TEST(SimHeldPastLastBar, NamesOnlyPositionsHeldPastTheirLastBar) {
    struct Case {
        std::string name;
        size_t aaaBars;
        std::string rules;
        core::RunSettings settings;
        bool named;
    };
    const std::vector<Case> cases = {
        {"bars to the run's end", 12, "  enter when close > 0", {}, false},
        {"sold before its bars end", 7, "  enter when close < 12\n  max bars 2", {}, false},
        {"bars end after the period", 6, "  enter when close > 0", {.end = data::dayOf(kDay0 + 4)}, false},
        {"bars end inside the period", 6, "  enter when close > 0", {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        data::MarketData d;
        d.securities = {security(1, "AAA", rising(c.aaaBars, 10)), security(2, "BBB", rising(12, 20))};
        auto store = makeStore(d, "named_or_not");
        auto r = runScript(store, strategy(c.rules + "\n  rank by -close\n  size 100 shares\n  max 1 positions"), c.settings,
                           "named_or_not");
        EXPECT_EQ(warningsOf(r.folder, "DATA_ENDS_WHILE_HELD").size(), c.named ? 1u : 0u);
    }
}

// GAP, held from day 1, has no bars on days 3 to 9: its time exit, ordered at day 2's close, waits
// for day 10's open. LATE's bars begin on day 4. FULL, ordered at day 2's close for the slot the
// exit was to free, is refused at day 3's open, and while GAP waits neither FULL nor LATE is
// bought. Through the gap GAP's bars held count its bars (the script's `max bars` counts bars), it
// is sold at day 10's open, and nothing is named: its bars go on, and LATE holds nothing before
// its first bar.
TEST(SimHeldPastLastBar, AGapWhileHeldKeepsTheSlotAndALateStartHoldsNothingBeforeItsBars) {
    data::MarketData d;
    data::SecurityData gapped = security(1, "GAP", {});
    const auto full = rising(16, 10);
    for (size_t i = 0; i < full.size(); ++i)
        if (i < 3 || i >= 10)
            gapped.addBar(kDay0 + static_cast<DayNumber>(i), px(full[i].o), px(full[i].h), px(full[i].l), px(full[i].c), full[i].v);
    d.securities = {gapped, security(2, "LATE", rising(12, 15), kDay0 + 4), security(3, "FULL", rising(16, 40))};
    auto store = makeStore(d, "gap_and_late");
    auto r = runScript(store, strategy("  enter when close > 0\n  rank by -close\n  size 100 shares\n  max 1 positions\n  max bars 2"),
                       core::RunSettings{}, "gap_and_late");
    ASSERT_EQ(r.folder.daily.size(), 16u);
    for (size_t k = 1; k < r.folder.daily.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(r.folder.daily[k].longs, k == 10 ? 0 : 1);  // sold at day 10's open, bought again at day 11's
    }
    auto gapTrades = rowsWhere(r.folder.trades, [](const core::TradeRow& t) { return t.security.rawValue == 1; });
    ASSERT_FALSE(gapTrades.empty());
    EXPECT_EQ(gapTrades[0].entry.day, data::dayOf(kDay0 + 1));
    ASSERT_TRUE(gapTrades[0].exit.has_value());
    EXPECT_EQ(gapTrades[0].exit->day, data::dayOf(kDay0 + 10));
    EXPECT_EQ(gapTrades[0].barsHeld, 2);
    EXPECT_EQ(gapTrades[0].exitReason, core::FillReason::timeExit);
    // FULL's order of day 2 is refused; nothing is bought again before GAP is sold.
    auto fullOrders = rowsWhere(r.folder.orders, [](const core::OrderRow& o) { return o.security.rawValue == 3; });
    ASSERT_FALSE(fullOrders.empty());
    EXPECT_EQ(fullOrders[0].createdAt.day, data::dayOf(kDay0 + 2));
    EXPECT_EQ(fullOrders[0].status, core::OrderStatus::cancelled);
    for (const auto& t : r.folder.trades)
        if (t.security.rawValue != 1) EXPECT_GT(t.entry.day, data::dayOf(kDay0 + 10)) << t.security.rawValue;
    EXPECT_TRUE(warningsOf(r.folder, "DATA_ENDS_WHILE_HELD").empty());
}
