// The joined out-of-sample run of a walk-forward is one account over every fold: each fold's
// winning setting trades from that fold's first day, and a position opened under one fold's rules
// is still held when the next fold starts and is then managed by that fold's rules.
#include <gtest/gtest.h>

#include "core/run/RunFolder.h"
#include "engine/sim/Simulation.h"
#include "engine/study/SearchJob.h"
#include "engine/study/StudySubject.h"
#include "tests/engine/sim/SimTestSupport.h"
#include "tests/engine/study/StudyJobTestSupport.h"

namespace {

namespace core = qm::core;
namespace sim = qm::engine::sim;
namespace study = qm::engine::study;
using simtest::Bar;
using simtest::kDay0;
using simtest::px;

// Buys 100 shares when the close is under `buy_below`, sells on a close over `sell_above` or at
// the stop.
const std::string kCarryScript =
    "language 1\n"
    "strategy \"Carry\" {\n"
    "  universe all\n"
    "  enter long when close < buy_below\n"
    "  exit when close > sell_above\n"
    "  size 100 shares\n"
    "  stop stop_pct%\n"
    "  param buy_below = 11 in 0..100 step 1\n"
    "  param sell_above = 15 in 0..100 step 1\n"
    "  param stop_pct = 50 in 1..90 step 1\n"
    "}\n";

core::Day dayAt(int i) { return core::Day::fromDaysSinceEpoch(kDay0 + i); }

Bar at(double p) { return Bar{p, p, p, p}; }

// 60 days of one stock (closes; open, high and low equal the close unless noted):
//   0: 20; 1-2: 10; 3-4: 15; 5-6: 18; 7-20: 20        a 14 exit earns 5 a share, a 16 exit 8
//   21-22: 10; 23-24: 15; 25-44: 12 (day 42: low 8)    a 14 exit earns 5, a 16 holder 2
//   45-46: 15; 47-59: 12
std::vector<Bar> carryBars() {
    std::vector<Bar> b;
    auto add = [&](int n, double p) { b.insert(b.end(), static_cast<size_t>(n), at(p)); };
    add(1, 20), add(2, 10), add(2, 15), add(2, 18), add(14, 20);
    add(2, 10), add(2, 15), add(20, 12);
    add(2, 15), add(13, 12);
    b[42].l = 8;
    return b;
}

std::shared_ptr<const qm::engine::data::OpenStore> carryStore() {
    static auto store = [] {
        qm::engine::data::MarketData md;
        md.securities.push_back(simtest::security(1, "CAR", carryBars()));
        return simtest::makeStore(std::move(md), "wfcarry");
    }();
    return store;
}

std::map<std::string, double> rules(double buyBelow, double sellAbove, double stopPct) {
    return {{"buy_below", buyBelow}, {"sell_above", sellAbove}, {"stop_pct", stopPct}};
}

const core::TradeRow* onlyTrade(const std::vector<core::TradeRow>& trades) {
    EXPECT_EQ(trades.size(), 1u);
    return trades.size() == 1 ? &trades.front() : nullptr;
}

}  // namespace

// The fold searches pick sell_above 16 on days 0-19 and 14 on days 20-39, so the joined run
// (days 20-59) buys on day 22 at 10 under the first winner, still holds on day 40 when the second
// takes over, and sells at day 46's open (15) after day 45's close of 15, which the first winner
// would have kept.
TEST(WalkForwardCarry, APositionOpenedInOneFoldIsClosedByTheNextFoldsRules) {
    const auto open = carryStore();
    const auto out = simtest::tempDir("wf_carry") / "study";
    core::WalkForwardParams w;
    w.search.source = kCarryScript;
    w.search.space["sell_above"] = core::SearchRange{14, 16, 2};
    w.search.params = {{"buy_below", 11}, {"stop_pct", 50}};
    w.search.fitness = core::SearchFitness::preset(core::SearchFitness::Preset::totalReturn);
    w.search.threads = 1;
    w.search.outDir = out.string();
    w.scheme = core::WalkForwardScheme::rolling;
    w.isDays = 20;
    w.oosDays = 20;
    const auto summary = study::walkForwardJob(w, open);
    ASSERT_EQ(summary.folds, 2);

    const core::Json spec = core::parseJson(core::readFile(out / "search.json"));
    ASSERT_EQ(spec["folds"].size(), 2u);
    EXPECT_EQ(spec["folds"][0]["oos_start"], dayAt(20).iso());
    EXPECT_EQ(spec["folds"][1]["oos_start"], dayAt(40).iso());
    EXPECT_EQ(spec["folds"][0]["params"]["sell_above"].get<double>(), 16);
    EXPECT_EQ(spec["folds"][1]["params"]["sell_above"].get<double>(), 14);

    const auto run = core::RunFolder::read(out / "oos");
    ASSERT_EQ(run.daily.size(), 40u);
    EXPECT_EQ(run.daily.front().day, dayAt(20));
    EXPECT_EQ(run.daily[20].day, dayAt(40));
    EXPECT_EQ(run.daily[20].longs, 1) << "the position is held on the second fold's first day";
    const core::TradeRow* t = onlyTrade(run.trades);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->entry.day, dayAt(22));
    EXPECT_EQ(t->entryPrice.micros, px(10));
    ASSERT_TRUE(t->exit);
    EXPECT_EQ(t->exit->day, dayAt(46));
    EXPECT_EQ(t->exitPrice->micros, px(15));
    EXPECT_EQ(t->exitReason, core::FillReason::exitSignal);
    EXPECT_EQ(t->pnl.micros, px(500));
    EXPECT_EQ(run.daily.back().equity.micros, core::RunSettings::defaultInitialCash.micros + px(500));

    // Each fold's figures come from its days of the joined run: the second fold's return is
    // measured from the equity it took over, with the open position's gain of 200 in it.
    const auto rows = studyjobtest::csvRows(core::readFile(out / "folds.csv"));
    ASSERT_EQ(rows.size(), 3u);
    const double cash = static_cast<double>(core::RunSettings::defaultInitialCash.micros);
    EXPECT_DOUBLE_EQ(std::stod(rows[1][9]), (cash + px(200)) / cash - 1);
    EXPECT_DOUBLE_EQ(std::stod(rows[2][9]), (cash + px(500)) / (cash + px(200)) - 1);
}

// The rules that take over a held position, run by run on the same days: a new exit rule, a new
// stop (re-derived from the entry price), and the same rules (the position stays open).
TEST(WalkForwardCarry, LaterRulesManageTheHeldPosition) {
    const auto open = carryStore();
    study::StudySubject subject(kCarryScript, open);
    const core::RunSettings settings{.start = dayAt(20)};
    struct Case {
        const char* name;
        std::map<std::string, double> later;
        std::optional<int> exitDay;
        double exitPrice;
        core::FillReason reason;
    };
    const Case cases[] = {
        {"exit rule", rules(0, 14, 50), 46, 15, core::FillReason::exitSignal},
        {"stop", rules(0, 100, 15), 42, 8.5, core::FillReason::stop},
        {"same rules", rules(11, 16, 50), std::nullopt, 0, core::FillReason::exitSignal},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = subject.simulateByDay({{dayAt(20), rules(11, 16, 50)}, {dayAt(40), c.later}}, settings, {});
        const core::TradeRow* t = onlyTrade(r.trades);
        ASSERT_TRUE(t);
        EXPECT_EQ(t->entry.day, dayAt(22));
        EXPECT_EQ(t->entryPrice.micros, px(10));
        if (!c.exitDay) {
            EXPECT_FALSE(t->exit);
            continue;
        }
        ASSERT_TRUE(t->exit);
        EXPECT_EQ(t->exit->day, dayAt(*c.exitDay));
        EXPECT_EQ(t->exitPrice->micros, px(c.exitPrice));
        EXPECT_EQ(t->exitReason, c.reason);
        EXPECT_EQ(t->pnl.micros, 100 * (px(c.exitPrice) - px(10)));
    }
}

TEST(WalkForwardCarry, RefusesRulesFromAnotherScriptOrOutOfOrder) {
    const auto open = carryStore();
    const auto analysis = qm::engine::lang::analyse(kCarryScript);
    const auto plan = qm::engine::lang::Plan::compile(analysis, {});
    const auto otherAnalysis = qm::engine::lang::analyse(simtest::strategy("  enter when close < 11"));
    const auto other = qm::engine::lang::Plan::compile(otherAnalysis, {});
    struct Case {
        const char* name;
        std::vector<sim::PlanFrom> later;
    };
    const Case cases[] = {
        {"another script", {{dayAt(30), &other}}},
        {"days out of order", {{dayAt(40), &plan}, {dayAt(30), &plan}}},
        {"no plan", {{dayAt(30), nullptr}}},
    };
    for (const Case& c : cases) {
        sim::SimOptions options;
        options.plansFrom = c.later;
        try {
            sim::simulate(*open, analysis, plan, core::RunSettings{}, {}, options);
            ADD_FAILURE() << c.name << ": not refused";
        } catch (const sim::SimError& e) {
            EXPECT_EQ(e.code(), "BAD_REQUEST") << c.name;
        }
    }
}
