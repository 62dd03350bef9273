// Runs on intraday bars, worked out by hand: 30-minute bars at 09:30, 10:00, 10:30 and 11:00 over
// three sessions (Monday 2024-01-01 to Wednesday), the NYSE session 09:30-11:30 wide enough for
// four bars.
#include <gtest/gtest.h>

#include <set>

#include "core/io/Files.h"
#include "engine/lang/Checker.h"
#include "engine/lang/Plan.h"
#include "engine/out/Orders.h"
#include "engine/serve/ServeError.h"
#include "engine/sim/BarSteps.h"
#include "tests/engine/sim/SimTestSupport.h"

using namespace simtest;
using namespace qm;
namespace data = qm::engine::data;

namespace {

constexpr int kBarMinutes = 30;
constexpr int kMinuteOf[4] = {570, 600, 630, 660};

// Bar i of the run is session i / 4, bar i % 4; the steps in `skip` have no bar.
data::SecurityData barsOf(int64_t id, const std::string& ticker, const std::vector<Bar>& bars, const std::set<int>& skip = {}) {
    data::SecurityData s;
    s.id = id;
    s.name = ticker + " Inc";
    s.exchange = "NYSE";
    s.tickers.push_back({ticker, kDay0, std::nullopt});
    for (size_t i = 0; i < bars.size(); ++i) {
        if (skip.count(static_cast<int>(i))) continue;
        s.addBar(kDay0 + static_cast<DayNumber>(i / 4), px(bars[i].o), px(bars[i].h), px(bars[i].l), px(bars[i].c), bars[i].v);
        s.minute.push_back(static_cast<int16_t>(kMinuteOf[i % 4]));
    }
    return s;
}

std::shared_ptr<const data::OpenStore> intradayStore(std::vector<data::SecurityData> secs, const std::string& name) {
    data::MarketData d;
    d.securities = std::move(secs);
    d.barMinutes = kBarMinutes;
    d.sessions.push_back({"NYSE", 570, 690});
    return makeStore(d, "intraday_" + name);
}

// Bar i opens at 10 + i and closes at 10.5 + i.
std::vector<Bar> risingFrom(size_t n, double base = 10) {
    std::vector<Bar> b;
    for (size_t i = 0; i < n; ++i) {
        const double o = base + static_cast<double>(i);
        b.push_back({o, o + 0.75, o - 0.25, o + 0.5});
    }
    return b;
}

std::string momentText(int bar) {
    const int m = kMinuteOf[bar % 4];
    char t[32];
    std::snprintf(t, sizeof t, " %02d:%02d", m / 60, m % 60);
    return data::dayOf(kDay0 + bar / 4).iso() + t;
}

const int64_t kCash = px(100000);

}  // namespace

TEST(SimIntraday, StepsAreEveryBarMomentInTimeOrder) {
    // Security 0 has bars at 09:30 and 10:30 of day 0; security 1 at 10:00 of day 0 and 09:30 of
    // day 2; day 1 has no bar at all.
    const std::vector<DayNumber> days = {100, 101, 102};
    const std::vector<DayNumber> d0 = {100, 100, 103}, d1 = {100, 102};
    const std::vector<int16_t> m0 = {570, 630, 570}, m1 = {600, 570};
    const std::vector<int64_t> z3(3, 0), z2(2, 0);
    std::vector<data::BarColumns> bars(2);
    bars[0].date = d0;
    bars[0].minute = m0;
    bars[0].open = bars[0].high = bars[0].low = bars[0].close = bars[0].volume = z3;
    bars[1].date = d1;
    bars[1].minute = m1;
    bars[1].open = bars[1].high = bars[1].low = bars[1].close = bars[1].volume = z2;
    // Day 103 lies outside the run.
    const std::vector<std::pair<size_t, size_t>> spans = {{0, 3}, {0, 2}};
    const engine::sim::BarSteps s = engine::sim::barSteps(days, bars, spans);
    ASSERT_EQ(s.size(), 5u);
    EXPECT_EQ(s.day, (std::vector<DayNumber>{100, 100, 100, 101, 102}));
    EXPECT_EQ(s.minute, (std::vector<int>{570, 600, 630, -1, 570}));
    EXPECT_EQ(s.first, (std::vector<uint8_t>{1, 0, 0, 1, 1}));
    EXPECT_EQ(s.last, (std::vector<uint8_t>{0, 0, 1, 1, 1}));
    EXPECT_EQ(s.start, (std::vector<uint32_t>{0, 1, 2, 3, 3, 4}));
    using Item = std::pair<int, int32_t>;
    EXPECT_EQ(std::vector<Item>(s.items.begin(), s.items.end()), (std::vector<Item>{{0, 0}, {1, 0}, {0, 1}, {1, 1}}));
    // A rebalance decided per day lands on each day's last step.
    const std::vector<uint8_t> perDay = {1, 0, 1};
    EXPECT_EQ(engine::sim::onLastSteps(s, days, perDay), (std::vector<uint8_t>{0, 0, 1, 0, 1}));
}

// Entries fill at the next bar, holding periods count bars across sessions, fills carry their
// time, and daily.csv keeps one row per session at its last bar's marks.
TEST(SimIntraday, NextBarEntriesBarsHeldAndDailyRows) {
    auto store = intradayStore({barsOf(1, "AAA", risingFrom(12))}, "next_bar");
    const std::string script = strategy("  enter when close < 10.6\n  size 100 shares\n  max bars 4");
    auto r = runScript(store, script, {}, "intraday_next_bar");

    ASSERT_TRUE(r.folder.manifest.barMinutes);
    EXPECT_EQ(*r.folder.manifest.barMinutes, kBarMinutes);
    ASSERT_EQ(r.folder.fills.size(), 2u);
    // The only signal is the close of bar 0: the entry fills at bar 1's open (11), the fourth
    // counted bar (bar 4, the next session's first) orders the exit at bar 5's open (15).
    EXPECT_EQ(r.folder.fills[0].moment.iso(), momentText(1));
    EXPECT_EQ(r.folder.fills[0].price.micros, px(11));
    EXPECT_EQ(r.folder.fills[1].moment.iso(), momentText(5));
    EXPECT_EQ(r.folder.fills[1].price.micros, px(15));
    EXPECT_EQ(r.folder.fills[1].reason, core::FillReason::timeExit);
    ASSERT_EQ(r.folder.trades.size(), 1u);
    const auto& t = r.folder.trades[0];
    EXPECT_EQ(t.entry.iso(), momentText(1));
    ASSERT_TRUE(t.exit);
    EXPECT_EQ(t.exit->iso(), momentText(5));
    EXPECT_EQ(t.barsHeld, 4);
    EXPECT_EQ(t.pnl.micros, px(400));

    // One daily row per session. Session 0 ends holding 100 shares marked at bar 3's close (13.5).
    ASSERT_EQ(r.folder.daily.size(), 3u);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(r.folder.daily[static_cast<size_t>(k)].day, data::dayOf(kDay0 + k));
    EXPECT_EQ(r.folder.daily[0].cash.micros, kCash - px(1100));
    EXPECT_EQ(r.folder.daily[0].longValue.micros, px(1350));
    EXPECT_EQ(r.folder.daily[0].equity.micros, kCash + px(250));
    EXPECT_EQ(r.folder.daily[0].longs, 1);
    EXPECT_EQ(r.folder.daily[1].equity.micros, kCash + px(400));
    EXPECT_EQ(r.folder.daily[1].longs, 0);
    EXPECT_EQ(r.folder.daily[2].equity.micros, kCash + px(400));
    // Every statistic reads the daily equity.
    ASSERT_TRUE(r.folder.metrics);
    EXPECT_EQ(r.folder.metrics->days, 3);
    EXPECT_EQ(r.folder.metrics->endEquity.micros, kCash + px(400));

    // The same inputs give the same files, byte for byte.
    auto again = runScript(store, script, {}, "intraday_next_bar_again");
    for (const char* f : {"fills.csv", "trades.csv", "daily.csv", "orders.csv", "events.csv", "manifest.json"})
        EXPECT_EQ(core::readFile(fs::path(again.summary.outDir) / f), core::readFile(fs::path(r.summary.outDir) / f)) << f;
    const std::string fills = core::readFile(fs::path(r.summary.outDir) / "fills.csv");
    EXPECT_NE(fills.find("," + momentText(1) + ",1,BUY,"), std::string::npos) << fills;

    // What each line did is told per session: one member a day, and the entry signals of every
    // bar (here bars 0 and 9, the last session's second).
    std::vector<Bar> twice = risingFrom(12);
    twice[9] = {10, 10, 10, 10};
    core::RunParams withLines;
    withLines.strategy.source = script;
    withLines.lineStats = true;
    withLines.outDir = tempDir("intraday_lines").string();
    engine::sim::runJob(withLines, intradayStore({barsOf(1, "AAA", twice)}, "lines"));
    const auto lined = core::RunFolder::read(withLines.outDir);
    ASSERT_TRUE(lined.lines);
    EXPECT_EQ(lined.lines->days, 3);
    EXPECT_EQ(lined.lines->memberDays, 3);
    bool sawEntry = false;
    for (const auto& l : lined.lines->lines) {
        if (l.statement == core::LineResults::Statement::universe) {
            ASSERT_TRUE(l.members);
            EXPECT_EQ(l.members->max, 1);
        }
        if (l.statement == core::LineResults::Statement::entry || l.statement == core::LineResults::Statement::enterLong) {
            sawEntry = true;
            EXPECT_EQ(l.entrySignals, std::optional<int64_t>(2));
        }
    }
    EXPECT_TRUE(sawEntry);

    // An intraday run has no orders for the next session.
    try {
        engine::out::nextOrders(r.summary.outDir, store);
        ADD_FAILURE() << "orders of an intraday run";
    } catch (const engine::ServeError& e) {
        EXPECT_EQ(e.code().rawValue, "INTRADAY_NO_ORDERS");
    }
}

// A stop is worked inside the bar: bar 2 trades down through it without gapping.
TEST(SimIntraday, StopInsideABar) {
    std::vector<Bar> bars(12, Bar{11, 11, 11, 11});
    bars[0] = {10, 10, 10, 10};
    bars[1] = {11, 11.2, 10.8, 11};
    bars[2] = {10.5, 10.8, 9.5, 10.7};
    auto store = intradayStore({barsOf(1, "AAA", bars)}, "stop");
    auto r = runScript(store, strategy("  enter when close < 10.6\n  size 100 shares\n  stop 10%"), {}, "intraday_stop");
    ASSERT_EQ(r.folder.trades.size(), 1u);
    const auto& t = r.folder.trades[0];
    ASSERT_TRUE(t.exit);
    EXPECT_EQ(*t.exitReason, core::FillReason::stop);
    EXPECT_EQ(t.exit->iso(), momentText(2));
    EXPECT_EQ(t.exitPrice->micros, px(9.9));
    EXPECT_EQ(t.pnl.micros, px(-110));
    EXPECT_EQ(t.barsHeld, 1);
}

// `flat at close`: AAA exits at the close of the session's last bar; BBB has no bar then and
// exits at its next bar's open, the next session's first.
TEST(SimIntraday, FlatAtCloseAndTheNextOpen) {
    std::vector<Bar> a = risingFrom(12, 20), b = risingFrom(12, 30);
    a[0] = b[0] = {10, 10, 10, 10};
    auto store = intradayStore({barsOf(1, "AAA", a), barsOf(2, "BBB", b, {3})}, "flat");
    auto r = runScript(store, strategy("  enter when close < 10.6\n  size 100 shares\n  flat at close"), {}, "intraday_flat");
    ASSERT_EQ(r.folder.trades.size(), 2u);
    for (const auto& t : r.folder.trades) {
        ASSERT_TRUE(t.exit);
        EXPECT_EQ(*t.exitReason, core::FillReason::sessionClose);
        EXPECT_EQ(t.entry.iso(), momentText(1));
    }
    const auto& ta = r.folder.trades[0].security.rawValue == 1 ? r.folder.trades[0] : r.folder.trades[1];
    const auto& tb = r.folder.trades[0].security.rawValue == 1 ? r.folder.trades[1] : r.folder.trades[0];
    EXPECT_EQ(ta.exit->iso(), momentText(3));
    EXPECT_EQ(ta.exitPrice->micros, px(23.5));
    EXPECT_EQ(tb.exit->iso(), momentText(4));
    EXPECT_EQ(tb.exitPrice->micros, px(34));
    // Session 0 closes holding BBB at its last close (bar 2: 32.5).
    ASSERT_EQ(r.folder.daily.size(), 3u);
    EXPECT_EQ(r.folder.daily[0].cash.micros, kCash - px(2100) - px(3100) + px(2350));
    EXPECT_EQ(r.folder.daily[0].longValue.micros, px(3250));
    EXPECT_EQ(r.folder.daily[1].longs, 0);
    EXPECT_EQ(r.folder.daily[1].equity.micros, kCash + px(250 + 300));
    for (const auto& f : r.folder.fills) {
        if (f.reason == core::FillReason::sessionClose) {
            EXPECT_EQ(f.qty.steps, 100);
        }
    }
}

// A dividend is paid at the session's first bar, and the daily row of that session shows it.
TEST(SimIntraday, DividendAtTheSessionsFirstBar) {
    auto sec = barsOf(1, "AAA", std::vector<Bar>(12, Bar{10, 10, 10, 10}));
    data::Action div;
    div.date = kDay0 + 1;
    div.kind = data::ActionKind::dividend;
    div.amount = px(0.5);
    sec.actions.push_back(div);
    auto store = intradayStore({sec}, "dividend");
    auto r = runScript(store, strategy("  enter when close < 10.6\n  size 100 shares"), {}, "intraday_dividend");
    ASSERT_EQ(r.folder.fills.size(), 1u);
    EXPECT_EQ(r.folder.fills[0].moment.iso(), momentText(1));
    size_t dividends = 0;
    for (const auto& e : r.folder.events) {
        if (e.kind != core::EventKind::dividend) continue;
        ++dividends;
        EXPECT_EQ(e.moment.iso(), momentText(4));
        EXPECT_EQ(e.amount.micros, px(50));
    }
    EXPECT_EQ(dividends, 1u);
    ASSERT_EQ(r.folder.daily.size(), 3u);
    EXPECT_EQ(r.folder.daily[0].cash.micros, kCash - px(1000));
    EXPECT_EQ(r.folder.daily[1].cash.micros, kCash - px(1000) + px(50));
    EXPECT_EQ(r.folder.daily[1].equity.micros, kCash + px(50));
}

// Stepped a session at a time, an intraday run gives what the whole run gives, and the account
// between sessions is the one the daily row shows.
TEST(SimIntraday, SteppedSessionBySession) {
    auto store = intradayStore({barsOf(1, "AAA", risingFrom(12))}, "stepped");
    const std::string source = strategy("  enter when close < 10.6\n  size 100 shares\n  max bars 4");
    const engine::lang::Analysis analysis = engine::lang::analyse(source);
    const engine::lang::Plan plan = engine::lang::Plan::compile(analysis, {});
    const engine::sim::SimResult whole = engine::sim::simulate(*store, analysis, plan, {});
    engine::sim::SimStepper stepper(*store, analysis, plan, {});
    ASSERT_EQ(stepper.days().size(), 3u);
    std::vector<int64_t> equities;
    while (!stepper.done()) {
        stepper.step();
        equities.push_back(stepper.equity());
    }
    const engine::sim::SimResult stepped = stepper.finish();
    ASSERT_EQ(whole.daily.size(), 3u);
    EXPECT_EQ(stepped.daily, whole.daily);
    EXPECT_EQ(stepped.fills, whole.fills);
    EXPECT_EQ(stepped.trades, whole.trades);
    EXPECT_EQ(stepped.orders, whole.orders);
    ASSERT_EQ(equities.size(), 3u);
    for (size_t k = 0; k < 3; ++k) EXPECT_EQ(equities[k], whole.daily[k].equity.micros);
}
