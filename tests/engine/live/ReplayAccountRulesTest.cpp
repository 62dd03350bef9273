// The replay books the account's fills through the run's own account: borrow and interest on a
// live short, a split with cash in lieu, a delisting with its haircut, a margin account's buying
// power, and the backtest's own fills replayed giving the backtest's daily figures.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>

#include "core/io/Files.h"
#include "core/records/LiveTracking.h"
#include "core/run/RunFolder.h"
#include "engine/live/LiveAccount.h"
#include "engine/live/Replay.h"
#include "tests/engine/sim/SimTestSupport.h"

using namespace qm;
using namespace qm::engine::live;
using core::Day;
using core::Money;
namespace fs = std::filesystem;

namespace {

int64_t rulesUnits(double v) { return static_cast<int64_t>(std::llround(v * 1e6)); }

// Money as the fills file writes it: "12.340000", "-0.500000".
std::string rulesMoneyText(int64_t micros) {
    const int64_t a = micros < 0 ? -micros : micros;
    char buf[48];
    std::snprintf(buf, sizeof buf, "%s%" PRId64 ".%06" PRId64, micros < 0 ? "-" : "", a / 1'000'000, a % 1'000'000);
    return buf;
}

// An account on `run` from 2024-01-01 with the given fills file rows (after the header), updated
// over `store` whose last day is `last`.
struct RulesAccount {
    fs::path root, dir;
    core::RunFolder replay;
    core::LiveTracking tracking;

    RulesAccount(const std::shared_ptr<const engine::data::OpenStore>& store, const simtest::Run& run,
                 const std::string& name, const std::string& fillRows, const Day& last) {
        root = simtest::tempDir("replay_rules_" + name);
        fs::create_directories(root / "live");
        dir = root / "live" / "a";
        makeAccount(NewAccount{dir, run.summary.outDir, std::nullopt, std::string("A"), std::string("2024-01-01")},
                    OpenDataView{last, false});
        core::writeFileAtomically(root / "fills.csv", "date,ticker,side,qty,price,commission\n" + fillRows);
        importFiles(dir, {(root / "fills.csv").string()}, OpenDataView{last, false});
        updateAccount(dir, store);
        replay = core::RunFolder::read(dir / "replay");
        tracking = core::LiveTracking::read(dir / "tracking.json");
    }
    ~RulesAccount() { fs::remove_all(root); }

    std::vector<core::EventRow> events(core::EventKind kind) const {
        std::vector<core::EventRow> out;
        for (const auto& e : replay.events)
            if (e.kind == kind) out.push_back(e);
        return out;
    }
    int64_t total(core::EventKind kind) const {
        int64_t sum = 0;
        for (const auto& e : events(kind)) sum += e.amount.micros;
        return sum;
    }
    std::vector<std::string> replayWarnings() const {
        std::vector<std::string> out;
        for (const auto& w : replay.warnings) out.push_back(w.code);
        return out;
    }
};

const std::string kIdle = simtest::strategy("  enter when close < 0");

}  // namespace

TEST(ReplayAccountRules, ALiveShortPaysBorrowAndEarnsItsRebate) {
    // 100 AAA short at 10 on 2024-01-02, covered at 10 on 2024-01-05: three nights on 1,000 of
    // stock. At 3.65 % a year each night costs 0.10; a 3.65 % rebate on the 1,000 of proceeds
    // earns as much back.
    engine::data::MarketData d;
    d.securities.push_back(simtest::security(1, "AAA", simtest::flat(8, 10)));
    auto store = simtest::makeStore(d, "replay_rules_short");
    struct Case {
        std::string name;
        core::RunSettings settings;
        double rebate, equity;
    };
    const core::Borrow borrow = core::Borrow::flat(core::Ppm{36'500});
    const std::vector<Case> cases = {
        {"borrow", {.account = core::Account::regT(), .borrow = borrow}, 0, 100000 - 0.3},
        {"borrow and rebate",
         {.account = core::Account::regT(), .shortRebate = core::Ppm{36'500}, .borrow = borrow},
         0.3,
         100000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto run = simtest::runScript(store, kIdle, c.settings, "replay_rules_short");
        ASSERT_TRUE(run.folder.fills.empty());
        RulesAccount a(store, run, "short", "2024-01-02,AAA,SELL,100,10,0\n2024-01-05,AAA,BUY,100,10,0\n", Day{2024, 1, 8});
        const auto fees = a.events(core::EventKind::borrowFee);
        ASSERT_EQ(fees.size(), 3u);
        EXPECT_EQ(fees[0].moment.day, (Day{2024, 1, 3}));
        EXPECT_EQ(fees[2].moment.day, (Day{2024, 1, 5}));
        EXPECT_EQ(a.total(core::EventKind::borrowFee), -rulesUnits(0.3));
        EXPECT_EQ(a.total(core::EventKind::shortRebate), rulesUnits(c.rebate));
        ASSERT_EQ(a.replay.trades.size(), 1u);
        EXPECT_EQ(a.replay.trades[0].direction, core::Direction::short_);
        EXPECT_EQ(a.replay.trades[0].borrowFees.micros, rulesUnits(0.3));
        EXPECT_EQ(a.replay.trades[0].pnl.micros, -rulesUnits(0.3));
        // While short: the proceeds are held beside the cash, the stock owed is marked against them.
        EXPECT_EQ(a.replay.daily[2].shortProceeds.micros, rulesUnits(1000));
        EXPECT_EQ(a.replay.daily[2].shortValue.micros, -rulesUnits(1000));
        EXPECT_EQ(a.replay.daily.back().equity.micros, rulesUnits(c.equity));
        EXPECT_EQ(a.tracking.headline.equity.micros, rulesUnits(c.equity));
        // The model side of the statement is the replay's own fees.
        bool listed = false;
        for (const auto& cat : a.tracking.statement.categories)
            if (cat.name == "borrow_fees") {
                listed = true;
                EXPECT_EQ(cat.total.model.micros, -rulesUnits(0.3));
            }
        EXPECT_TRUE(listed);
    }
}

TEST(ReplayAccountRules, ASplitDuringAHoldingPaysTheFractionInCash) {
    // AAA closes at 15 until it splits 3 for 2 on 2024-01-05, then at 10. 101 shares become 151
    // and half a share is paid out at the last close in the new basis: 15 ÷ 3 × 1 = 5.
    engine::data::MarketData d;
    std::vector<simtest::Bar> bars = simtest::flat(4, 15);
    for (const auto& b : simtest::flat(4, 10)) bars.push_back(b);
    auto s = simtest::security(1, "AAA", bars);
    engine::data::Action split;
    split.date = simtest::kDay0 + 4;
    split.kind = engine::data::ActionKind::split;
    split.num = 3;
    split.den = 2;
    s.actions = {split};
    d.securities.push_back(s);
    auto store = simtest::makeStore(d, "replay_rules_split");
    auto run = simtest::runScript(store, kIdle, {}, "replay_rules_split");
    struct Case {
        int64_t bought, after;
        double lieu;
    };
    for (const Case& c : std::vector<Case>{{100, 150, 0}, {101, 151, 5}}) {
        SCOPED_TRACE(c.bought);
        RulesAccount a(store, run, "split", "2024-01-02,AAA,BUY," + std::to_string(c.bought) + ",15,0\n", Day{2024, 1, 8});
        const auto splits = a.events(core::EventKind::split);
        ASSERT_EQ(splits.size(), 1u);
        EXPECT_EQ(splits[0].moment.day, (Day{2024, 1, 5}));
        ASSERT_TRUE(splits[0].qty);
        EXPECT_EQ(splits[0].qty->steps, c.after);
        EXPECT_EQ(a.events(core::EventKind::cashInLieu).size(), c.lieu > 0 ? 1u : 0u);
        EXPECT_EQ(a.total(core::EventKind::cashInLieu), rulesUnits(c.lieu));
        const auto& last = a.replay.daily.back();
        EXPECT_EQ(last.cash.micros, rulesUnits(100000 - 15.0 * double(c.bought) + c.lieu));
        EXPECT_EQ(last.longValue.micros, rulesUnits(10.0 * double(c.after)));
        ASSERT_EQ(a.replay.trades.size(), 1u);
        EXPECT_EQ(a.replay.trades[0].qty.steps, c.after);
    }
}

TEST(ReplayAccountRules, ADelistingClosesTheHoldingWithItsHaircut) {
    // AAA (NYSE) closes at 10, then at 8 on 2024-01-04, the day it is delisted; BBB trades on.
    // The account holds 100 AAA bought at 10.
    struct Case {
        std::string reason;
        double price;
        bool haircut;
    };
    const std::vector<Case> cases = {
        {"performance", 8 * 0.7, true},  // the NYSE group's 30 %
        {"acquisition", 8, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        engine::data::MarketData d;
        auto s = simtest::security(1, "AAA", {{10, 10, 10, 10}, {10, 10, 10, 10}, {10, 10, 10, 10}, {8, 8, 8, 8}});
        s.delisting = engine::data::Delisting{simtest::kDay0 + 3, c.reason};
        d.securities.push_back(s);
        d.securities.push_back(simtest::security(2, "BBB", simtest::flat(8, 20)));
        auto store = simtest::makeStore(d, "replay_rules_delist_" + c.reason);
        auto run = simtest::runScript(store, kIdle, {}, "replay_rules_delist");
        RulesAccount a(store, run, "delist", "2024-01-02,AAA,BUY,100,10,0\n", Day{2024, 1, 8});
        ASSERT_EQ(a.replay.fills.size(), 2u);
        const auto& out = a.replay.fills[1];
        EXPECT_EQ(out.reason, core::FillReason::delisting);
        EXPECT_EQ(out.side, core::Side::sell);
        EXPECT_EQ(out.moment.day, (Day{2024, 1, 4}));
        EXPECT_EQ(out.price.micros, rulesUnits(c.price));
        ASSERT_EQ(a.replay.trades.size(), 1u);
        EXPECT_EQ(a.replay.trades[0].flags.contains(core::TradeFlags::delistingHaircut()), c.haircut);
        EXPECT_EQ(a.replay.trades[0].pnl.micros, rulesUnits(100 * (c.price - 10)));
        ASSERT_EQ(a.events(core::EventKind::delisting).size(), 1u);
        // Flat after the delisting, through the data's last day.
        ASSERT_EQ(a.replay.daily.size(), 8u);
        EXPECT_EQ(a.replay.daily.back().longs, 0);
        EXPECT_EQ(a.replay.daily.back().equity.micros, rulesUnits(100000 - 1000 + 100 * c.price));
    }
}

TEST(ReplayAccountRules, AMarginAccountLendsWhatCashAloneCannotPay) {
    // 100,000 of cash; a buy of 150,000 (or 250,000) of AAA at 10 on 2024-01-02.
    engine::data::MarketData d;
    d.securities.push_back(simtest::security(1, "AAA", simtest::flat(8, 10)));
    auto store = simtest::makeStore(d, "replay_rules_margin");
    struct Case {
        std::string name;
        core::RunSettings settings;
        int64_t shares;
        std::vector<std::string> warnings;
        double cashNextDay;  // after a night's interest on the loan
        double buyingPower;  // at the close of the buy
    };
    const core::RunSettings regT{.account = core::Account::regT(), .marginRate = core::Ppm{365'000}};
    const std::vector<Case> cases = {
        // Reg T: equity 100,000 against an initial requirement of 75,000; the loan of 50,000
        // costs 0.1 % a night.
        {"margin", regT, 15000, {}, -50000 - 50, (100000 - 75000) / 0.5},
        // 250,000 needs 125,000 of equity.
        {"margin beyond its buying power", regT, 25000, {"MARGIN_BREACH"}, -150000 - 150, 0},
        {"cash", {.marginRate = core::Ppm{365'000}}, 15000, {"CASH_NEGATIVE"}, -50000 - 50, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto run = simtest::runScript(store, kIdle, c.settings, "replay_rules_margin");
        RulesAccount a(store, run, "margin", "2024-01-02,AAA,BUY," + std::to_string(c.shares) + ",10,0\n", Day{2024, 1, 8});
        ASSERT_EQ(a.replay.fills.size(), 1u);
        EXPECT_EQ(a.replay.fills[0].qty.steps, c.shares);  // booked in full, as the broker filled it
        EXPECT_EQ(a.tracking.account.warnings, c.warnings);
        EXPECT_EQ(a.replayWarnings(), c.warnings);
        EXPECT_EQ(a.replay.daily[1].cash.micros, -rulesUnits(10.0 * double(c.shares) - 100000));
        EXPECT_EQ(a.replay.daily[2].cash.micros, rulesUnits(c.cashNextDay));
        EXPECT_EQ(a.replay.daily[1].buyingPower.micros, rulesUnits(c.buyingPower));
        EXPECT_EQ(a.replay.daily[1].equity.micros, rulesUnits(100000));
    }
}

TEST(ReplayAccountRules, TheBacktestsOwnFillsReplayToItsDailyFigures) {
    // A margin run that holds AAA long and BBB short through cash and margin interest, borrow,
    // a short rebate, a dividend on the short and splits on both, with a commission on every
    // fill. Its own fills, imported as the account's, must come out as the same account day by day.
    // AAA splits 3 for 2 on its fourth day and BBB on its ninth; their raw prices fall with the
    // splits, so the script sees AAA near 10 and BBB at 20 throughout.
    engine::data::MarketData d;
    std::vector<simtest::Bar> aBars, bBars;
    for (int i = 0; i < 12; ++i) {
        const double o = i < 3 ? 15 + 0.3 * i : 10 + 0.2 * i;
        aBars.push_back({o, o + 0.6, o - 0.3, o + 0.15});
        const double b = i < 8 ? 30 : 20;
        bBars.push_back({b, b + 0.5, b - 0.5, b});
    }
    auto aaa = simtest::security(1, "AAA", aBars);
    engine::data::Action aSplit;
    aSplit.date = simtest::kDay0 + 3;
    aSplit.kind = engine::data::ActionKind::split;
    aSplit.num = 3;
    aSplit.den = 2;
    aaa.actions = {aSplit};
    auto bbb = simtest::security(2, "BBB", bBars);
    engine::data::Action dividend;
    dividend.date = simtest::kDay0 + 3;
    dividend.kind = engine::data::ActionKind::dividend;
    dividend.amount = simtest::px(0.25);
    engine::data::Action bSplit;
    bSplit.date = simtest::kDay0 + 8;
    bSplit.kind = engine::data::ActionKind::split;
    bSplit.num = 3;
    bSplit.den = 2;
    bbb.actions = {dividend, bSplit};
    d.securities.push_back(aaa);
    d.securities.push_back(bbb);
    auto store = simtest::makeStore(d, "replay_rules_same");
    const core::RunSettings settings{.initialCash = Money::dollars(3000),
                                     .account = core::Account::regT(),
                                     .commission = core::Commission{.perTrade = Money::dollars(1)},
                                     .cashRate = core::Ppm{20'000},
                                     .marginRate = core::Ppm{80'000},
                                     .shortRebate = core::Ppm{10'000},
                                     .borrow = core::Borrow::flat(core::Ppm{36'500})};
    auto run = simtest::runScript(
        store, simtest::strategy("  enter when close < 12\n  enter short when close > 19\n  size 301 shares\n  max bars 2"),
        settings, "replay_rules_same");
    const auto& bt = run.folder;
    // The run must exercise what it is here to check.
    auto count = [&](core::EventKind k) {
        return std::count_if(bt.events.begin(), bt.events.end(), [&](const core::EventRow& e) { return e.kind == k; });
    };
    for (auto k : {core::EventKind::cashInterest, core::EventKind::marginInterest, core::EventKind::borrowFee,
                   core::EventKind::shortRebate, core::EventKind::dividend, core::EventKind::split,
                   core::EventKind::cashInLieu})
        ASSERT_GT(count(k), 0) << core::enumText(k);
    bool shorted = false, longed = false;
    for (const auto& f : bt.fills) {
        shorted |= f.side == core::Side::short_;
        longed |= f.side == core::Side::buy;
    }
    ASSERT_TRUE(shorted && longed);

    std::string rows;
    for (const auto& f : bt.fills) {
        const bool buy = f.side == core::Side::buy || f.side == core::Side::cover;
        rows += f.moment.day.iso() + (f.security.rawValue == 1 ? ",AAA," : ",BBB,") + (buy ? "BUY," : "SELL,") +
                f.qty.decimal().text() + "," + rulesMoneyText(f.price.micros) + "," + rulesMoneyText(f.commission.micros) +
                "\n";
    }
    RulesAccount a(store, run, "same", rows, Day{2024, 1, 12});

    ASSERT_EQ(a.replay.daily.size(), bt.daily.size());
    for (size_t i = 0; i < bt.daily.size(); ++i) {
        SCOPED_TRACE(bt.daily[i].day.iso());
        EXPECT_EQ(a.replay.daily[i].equity, bt.daily[i].equity);
        EXPECT_EQ(a.replay.daily[i].cash, bt.daily[i].cash);
        EXPECT_EQ(a.replay.daily[i].shortProceeds, bt.daily[i].shortProceeds);
        EXPECT_EQ(a.replay.daily[i].maintenance, bt.daily[i].maintenance);
    }
    // The same interest, fees, dividends and splits on the same days.
    auto accountEvents = [](const std::vector<core::EventRow>& list) {
        std::vector<std::tuple<std::string, std::string, int64_t>> out;
        for (const auto& e : list)
            if (e.kind != core::EventKind::transfer)
                out.emplace_back(e.moment.day.iso(), std::string(core::enumText(e.kind)), e.amount.micros);
        return out;
    };
    EXPECT_EQ(accountEvents(a.replay.events), accountEvents(bt.events));
    ASSERT_EQ(a.replay.trades.size(), bt.trades.size());
    for (size_t i = 0; i < bt.trades.size(); ++i) {
        EXPECT_EQ(a.replay.trades[i].pnl, bt.trades[i].pnl);
        EXPECT_EQ(a.replay.trades[i].borrowFees, bt.trades[i].borrowFees);
        EXPECT_EQ(a.replay.trades[i].dividends, bt.trades[i].dividends);
    }
    // Every fill as ordered: the tracking sees no gap.
    EXPECT_EQ(a.tracking.headline.gap.micros, 0);
    EXPECT_EQ(a.tracking.execution.byStatus.at("matched"), a.tracking.execution.rows);
}
