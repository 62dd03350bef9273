// Portfolio runs in sleeves: idle cash, rebalancing with band and selling, weights by date, the
// run folder's portfolio files read back, identical folders for identical inputs, and refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "core/io/Files.h"
#include "core/io/Sha256.h"
#include "core/records/PortfolioSpec.h"
#include "engine/sim/PortfolioJob.h"
#include "engine/sim/PortfolioSim.h"
#include "tests/engine/sim/PortfolioTestSupport.h"
#include "tests/engine/sim/SimTestSupport.h"

using namespace simtest;
using namespace pfsim;
using namespace qm;
namespace data = qm::engine::data;
namespace sim = qm::engine::sim;

namespace {

core::RunParams portfolioParams(core::PortfolioRun pf, const std::string& name, core::RunSettings settings = {}) {
    if (!settings.initialCash) settings.initialCash = core::Money{100'000 * kUnit};
    core::RunParams p;
    p.strategy.portfolio = std::move(pf);
    p.config = core::RunParams::Config::ofRun(settings);
    p.outDir = tempDir("pf_" + name).string();
    return p;
}

struct PfRun {
    core::RunSummary summary;
    core::RunFolder folder;
};

PfRun runPortfolio(const std::shared_ptr<const data::OpenStore>& store, core::PortfolioRun pf, const std::string& name) {
    auto p = portfolioParams(std::move(pf), name);
    PfRun r;
    r.summary = sim::runJob(p, store);
    r.folder = core::RunFolder::read(p.outDir);
    return r;
}

std::vector<core::EventRow> transfersOf(const core::RunFolder& f) {
    std::vector<core::EventRow> out;
    for (const auto& e : f.events)
        if (e.kind == core::EventKind::transfer) out.push_back(e);
    return out;
}

// Sleeve 0 buys 100 AAA at 10; sleeve 1 never trades.
core::PortfolioRun buyAndIdle(int64_t w0, int64_t w1) {
    core::PortfolioRun pf;
    pf.mode = core::PortfolioMode::sleeves;
    pf.strategies = {member(onlyIn("AAA", "  enter when close == 10 and open == 10\n  size 100 shares"), w0, "Buyer"),
                     member(onlyIn("BBB", "  enter when close < 0\n  size 100 shares"), w1, "Idle")};
    return pf;
}

}  // namespace

TEST(SimPortfolio, SleevesWithoutRebalanceKeepTheirCashApart) {
    auto store = twoStocks(20, "fixed");
    auto r = runPortfolio(store, buyAndIdle(600'000, 300'000), "fixed");
    const auto& f = r.folder;
    ASSERT_FALSE(f.daily.empty());
    EXPECT_TRUE(transfersOf(f).empty());
    // Sleeves of 60,000 and 30,000; 10,000 no sleeve holds stays idle in the account's cash.
    const auto& first = f.daily.front();
    EXPECT_EQ(first.equity.micros, 100'000 * kUnit);
    const auto& end = f.daily.back();
    EXPECT_EQ(end.longValue.micros, 2'000 * kUnit);
    EXPECT_EQ(end.cash.micros, (100'000 - 1'000) * kUnit);
    EXPECT_EQ(end.equity.micros, 101'000 * kUnit);
    // Each fill, trade and event carries its strategy.
    ASSERT_EQ(f.fills.size(), 1u);
    EXPECT_EQ(f.fills[0].strategy, 0);
    ASSERT_EQ(f.trades.size(), 1u);
    EXPECT_EQ(f.trades[0].strategy, 0);
    for (const auto& o : f.orders) EXPECT_TRUE(o.strategy.has_value());

    ASSERT_TRUE(f.portfolio);
    const auto& pf = *f.portfolio;
    EXPECT_EQ(pf.mode, core::PortfolioMode::sleeves);
    ASSERT_EQ(pf.strategies.size(), 2u);
    EXPECT_EQ(pf.strategies[0].name, "Buyer");
    EXPECT_EQ(pf.strategies[0].weight, 600'000);
    EXPECT_EQ(pf.strategies[0].pnl.micros, 1'000 * kUnit);
    EXPECT_EQ(pf.strategies[0].trades, 1);
    EXPECT_EQ(pf.strategies[0].closed, 0);
    EXPECT_EQ(pf.strategies[1].pnl.micros, 0);
    EXPECT_EQ(pf.strategies[1].trades, 0);
    // One value per strategy on every daily row: each sleeve's equity.
    ASSERT_EQ(pf.values.size(), f.daily.size());
    EXPECT_EQ(pf.values.front(), (std::vector<core::Money>{core::Money{60'000 * kUnit}, core::Money{30'000 * kUnit}}));
    EXPECT_EQ(pf.values.back(), (std::vector<core::Money>{core::Money{61'000 * kUnit}, core::Money{30'000 * kUnit}}));
    ASSERT_TRUE(pf.correlation);
    EXPECT_EQ(pf.correlation->matrix.size(), 2u);
    EXPECT_FALSE(pf.correlation->matrix[0][1]);  // the idle sleeve never varies

    // The portfolio as run and its scripts are in the folder.
    const fs::path out = r.summary.outDir;
    auto spec = core::PortfolioSpec::decoded(core::readFile(out / "portfolio.json"));
    ASSERT_EQ(spec.strategies.size(), 2u);
    EXPECT_EQ(spec.strategies[1].script, "scripts/1.qlm");
    EXPECT_EQ(core::readFile(out / "scripts/0.qlm"), buyAndIdle(1, 1).strategies[0].source);
    EXPECT_FALSE(fs::exists(out / "script.qlm"));
    for (const char* file : {"portfolio.json", "scripts/0.qlm", "scripts/1.qlm", "strategies.csv", "correlation.json"})
        EXPECT_NE(std::find(r.summary.files.begin(), r.summary.files.end(), file), r.summary.files.end()) << file;
    EXPECT_EQ(r.summary.files.back(), "manifest.json");
    ASSERT_TRUE(f.manifest.scriptHash);
    EXPECT_NE(*f.manifest.scriptHash, core::sha256Hex(buyAndIdle(1, 1).strategies[0].source));
}

// Sleeve 0 holds 100 AAA bought at 10 that rise to 110: 60,000 against 50,000, a target of 55,000
// each, moved on the first rebalance day after the start (every 5 days: day 5).
TEST(SimPortfolio, RebalanceMovesSpareCashOutsideTheBand) {
    struct Case {
        const char* name;
        int64_t band;
        int64_t moved;  // units
    };
    const Case cases[] = {{"no band", 0, 5'000}, {"wide band", 100'000, 0}, {"narrow band", 50'000, 5'000}};
    auto store = twoStocks(110, "rebal");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto pf = buyAndIdle(500'000, 500'000);
        pf.rebalance = core::PortfolioRebalance{core::RebalancePeriod::days(5), c.band, false};
        auto r = runPortfolio(store, pf, std::string("rebal_") + std::to_string(c.band));
        const auto& f = r.folder;
        const auto moves = transfersOf(f);
        if (c.moved == 0) {
            EXPECT_TRUE(moves.empty());
            EXPECT_EQ(f.portfolio->values.back()[0].micros, 60'000 * kUnit);
            continue;
        }
        ASSERT_EQ(moves.size(), 2u);
        EXPECT_EQ(moves[0].moment.day, f.daily[5].day);
        EXPECT_EQ(moves[0].strategy, 0);
        EXPECT_EQ(moves[0].amount.micros, -c.moved * kUnit);
        EXPECT_EQ(moves[1].strategy, 1);
        EXPECT_EQ(moves[1].amount.micros, c.moved * kUnit);
        // The account as a whole is unchanged by the move; the sleeves meet at their targets.
        EXPECT_EQ(f.daily.back().equity.micros, 110'000 * kUnit);
        EXPECT_EQ(f.portfolio->values.back(),
                  (std::vector<core::Money>{core::Money{55'000 * kUnit}, core::Money{55'000 * kUnit}}));
        // The gain stays with the sleeve that made it.
        EXPECT_EQ(f.portfolio->strategies[0].pnl.micros, 10'000 * kUnit);
        EXPECT_EQ(f.portfolio->strategies[1].pnl.micros, 0);
        // Each sleeve's growth leaves the moved cash out: 60,000 from 50,000, and none.
        const double span = static_cast<double>(data::dayNumber(f.daily.back().day) - data::dayNumber(f.daily.front().day));
        ASSERT_TRUE(f.portfolio->strategies[0].cagr);
        EXPECT_NEAR(*f.portfolio->strategies[0].cagr, std::pow(1.2, 365.25 / span) - 1, 1e-9);
        ASSERT_TRUE(f.portfolio->strategies[1].cagr);
        EXPECT_NEAR(*f.portfolio->strategies[1].cagr, 0.0, 1e-12);
        ASSERT_TRUE(f.metrics);
        EXPECT_NEAR(f.metrics->totalReturn.value_or(0), 0.10, 1e-12);
    }
}

// Sleeve 0 spends 49,000 of its 50,000 on 4,900 AAA, which rise from 10 to 12: 59,800 against
// 50,000, targets of 54,900. Its 1,000 of cash moves on day 5; with `sell` it also sells 325
// shares (3,900 at 12) at the open of day 5, and that cash moves on day 6.
TEST(SimPortfolio, SellingTrimsLongsAndMovesTheCashTheDayAfter) {
    auto store = twoStocks(12, "trim");
    for (bool sell : {false, true}) {
        SCOPED_TRACE(sell ? "sell" : "cash only");
        core::PortfolioRun pf;
        pf.mode = core::PortfolioMode::sleeves;
        pf.strategies = {member(onlyIn("AAA", "  enter when close == 10 and open == 10\n  size 4900 shares"), 500'000, "Full"),
                         member(onlyIn("BBB", "  enter when close < 0\n  size 100 shares"), 500'000, "Idle")};
        pf.rebalance = core::PortfolioRebalance{core::RebalancePeriod::days(5), 0, sell};
        auto r = runPortfolio(store, pf, sell ? "trim_sell" : "trim_cash");
        const auto& f = r.folder;
        const auto moves = transfersOf(f);
        std::vector<core::FillRow> trims;
        for (const auto& x : f.fills)
            if (x.reason == core::FillReason::trim) trims.push_back(x);
        if (!sell) {
            // Only the spare cash moves, on every rebalance day it can.
            ASSERT_GE(moves.size(), 2u);
            EXPECT_EQ(moves[0].moment.day, f.daily[5].day);
            EXPECT_EQ(moves[0].amount.micros, -1'000 * kUnit);
            EXPECT_EQ(moves[1].amount.micros, 1'000 * kUnit);
            EXPECT_TRUE(trims.empty());
            EXPECT_EQ(f.portfolio->values.back()[0].micros, 58'800 * kUnit);
            continue;
        }
        ASSERT_EQ(trims.size(), 1u);
        EXPECT_EQ(trims[0].strategy, 0);
        EXPECT_EQ(trims[0].moment.day, f.daily[5].day);
        EXPECT_EQ(trims[0].qty.steps, 325);
        EXPECT_EQ(trims[0].price.micros, 12 * kUnit);
        ASSERT_EQ(moves.size(), 4u);
        EXPECT_EQ(moves[0].moment.day, f.daily[5].day);
        EXPECT_EQ(moves[0].amount.micros, -1'000 * kUnit);
        EXPECT_EQ(moves[2].moment.day, f.daily[6].day);
        EXPECT_EQ(moves[2].strategy, 0);
        EXPECT_EQ(moves[2].amount.micros, -3'900 * kUnit);
        EXPECT_EQ(moves[3].strategy, 1);
        EXPECT_EQ(moves[3].amount.micros, 3'900 * kUnit);
        EXPECT_EQ(f.portfolio->values.back(),
                  (std::vector<core::Money>{core::Money{54'900 * kUnit}, core::Money{54'900 * kUnit}}));
    }
}

// Keeps what became of each security at each close.
class SeenOutcomes : public sim::SimRecorder {
public:
    bool wantsChoices(int, data::DayNumber) const override { return true; }
    void choices(sim::CloseSeen&& close) override {
        for (const auto& c : close.candidates) outcomes[{close.dayIndex, c.id.rawValue}] = c.outcome;
    }
    std::map<std::pair<int, int64_t>, core::ChoiceOutcome> outcomes;
};

// As above, and the full sleeve also buys CCC (at 7 from day 4) with all it can. The trim is
// decided after day 4's close, when its order for CCC already waits for day 5's open: that order
// is cancelled, and at day 5's close, while the sleeve is selling, CCC is not ordered
// ("its sleeve was selling to rebalance"). So the trim's 3,900 is not spent on CCC and moves on
// day 6; from day 6's close the sleeve orders again.
TEST(SimPortfolio, ASleeveSellingToRebalanceBuysNothingWithTheProceeds) {
    std::vector<Bar> a = flat(3, 10), c = flat(4, 6);
    for (int i = 3; i < 20; ++i) a.push_back({12, 12, 12, 12});
    for (int i = 4; i < 20; ++i) c.push_back({7, 7, 7, 7});
    data::MarketData d;
    d.securities.push_back(security(1, "AAA", a));
    d.securities.push_back(security(2, "BBB", flat(20, 5)));
    d.securities.push_back(security(3, "CCC", c));
    auto store = makeStore(d, "trim_no_buying");
    core::PortfolioRun pf;
    pf.mode = core::PortfolioMode::sleeves;
    pf.strategies = {member("language 1\nstrategy \"Full\" {\n  universe symbols(\"AAA\", \"CCC\")\n"
                            "  enter when (close == 10 and open == 10) or close == 7\n  size $49000\n}\n",
                            500'000, "Full"),
                     member(onlyIn("BBB", "  enter when close < 0\n  size 100 shares"), 500'000, "Idle")};
    pf.rebalance = core::PortfolioRebalance{core::RebalancePeriod::days(5), 0, true};
    SeenOutcomes seen;
    std::vector<sim::SimOptions> options(2);
    options[0].recorder = &seen;
    const auto compiled = sim::compilePortfolio(pf);
    const auto r = sim::simulatePortfolio(*store, compiled.input(pf), cashOf(100'000), {}, options);
    const auto& full = r.strategies[0];

    std::vector<core::FillRow> trims, ccc;
    for (const auto& f : full.fills) {
        if (f.reason == core::FillReason::trim) trims.push_back(f);
        if (f.security.rawValue == 3) ccc.push_back(f);
    }
    ASSERT_EQ(trims.size(), 1u);
    EXPECT_EQ(data::dayNumber(trims[0].moment.day), kDay0 + 5);
    EXPECT_EQ(trims[0].qty.steps, 325);
    EXPECT_TRUE(ccc.empty());
    const auto order = std::find_if(full.orders.begin(), full.orders.end(), [](const core::OrderRow& o) {
        return o.security.rawValue == 3 && data::dayNumber(o.createdAt.day) == kDay0 + 4;
    });
    ASSERT_NE(order, full.orders.end());
    EXPECT_EQ(order->status, core::OrderStatus::cancelled);
    EXPECT_EQ((seen.outcomes[{4, 3}]), core::ChoiceOutcome::ordered);
    EXPECT_EQ((seen.outcomes[{5, 3}]), core::ChoiceOutcome::sleeveTrims);
    EXPECT_EQ((seen.outcomes[{6, 3}]), core::ChoiceOutcome::ordered);
    EXPECT_EQ(core::choiceOutcomeWords(core::ChoiceOutcome::sleeveTrims), "its sleeve was selling to rebalance");

    // The day after the trim, its proceeds move to the other sleeve.
    std::vector<core::EventRow> moved;
    for (const auto& e : full.events)
        if (e.kind == core::EventKind::transfer && data::dayNumber(e.moment.day) == kDay0 + 6) moved.push_back(e);
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_EQ(moved[0].amount.micros, -3'900 * kUnit);
}

// Two idle sleeves at 50/50; from day 5 the weights are 80/20, so 30,000 moves on that day, with
// no rebalance schedule at all.
TEST(SimPortfolio, WeightSegmentsMoveTheSleevesToTheNewWeights) {
    auto store = twoStocks(10, "segments");
    core::PortfolioRun pf;
    pf.mode = core::PortfolioMode::sleeves;
    pf.strategies = {member(onlyIn("AAA", "  enter when close < 0\n  size 1 shares"), 500'000, "A"),
                     member(onlyIn("BBB", "  enter when close < 0\n  size 1 shares"), 500'000, "B")};
    const core::Day day5 = data::dayOf(kDay0 + 5);
    pf.weightSegments = std::vector<core::PortfolioRun::WeightSegment>{{day5, {800'000, 200'000}}};
    auto r = runPortfolio(store, pf, "segments");
    const auto& f = r.folder;
    const auto moves = transfersOf(f);
    // On the first run day from the segment's day on.
    auto due = std::find_if(f.daily.begin(), f.daily.end(), [&](const core::DailyRow& d) { return !(d.day < day5); });
    ASSERT_NE(due, f.daily.end());
    ASSERT_EQ(moves.size(), 2u);
    EXPECT_EQ(moves[0].moment.day, due->day);
    EXPECT_EQ(moves[0].strategy, 0);
    EXPECT_EQ(moves[0].amount.micros, 30'000 * kUnit);
    EXPECT_EQ(moves[1].strategy, 1);
    EXPECT_EQ(moves[1].amount.micros, -30'000 * kUnit);
    EXPECT_EQ(f.portfolio->values.back(),
              (std::vector<core::Money>{core::Money{80'000 * kUnit}, core::Money{20'000 * kUnit}}));
    // The segments are kept in the config, where the assumptions read them.
    const core::Json config = core::parseJson(core::readFile(fs::path(r.summary.outDir) / "config.json"));
    ASSERT_TRUE(config["portfolio"].contains("weight_segments"));
    EXPECT_EQ(config["portfolio"]["weight_segments"][0]["from"], day5.iso());
    EXPECT_EQ(config["portfolio"]["weight_segments"][0]["weights"][0], 800'000);
}

TEST(SimPortfolio, IdenticalInputsWriteIdenticalFolders) {
    auto store = twoStocks(12, "det");
    core::PortfolioRun pf;
    pf.mode = core::PortfolioMode::sleeves;
    pf.strategies = {member(onlyIn("AAA", "  enter when close == 10 and open == 10\n  size 4900 shares"), 500'000, "Full"),
                     member(onlyIn("BBB", "  enter when close > 0\n  size 100 shares\n  max bars 3"), 400'000, "Trader")};
    pf.rebalance = core::PortfolioRebalance{core::RebalancePeriod::week(), 10'000, true};
    auto a = sim::runJob(portfolioParams(pf, "det_a"), store);
    auto b = sim::runJob(portfolioParams(pf, "det_b"), store);
    const auto fa = filesUnder(a.outDir), fb = filesUnder(b.outDir);
    ASSERT_EQ(fa.size(), fb.size());
    for (const auto& [name, bytes] : fa) EXPECT_EQ(bytes, fb.at(name)) << name;
    EXPECT_TRUE(fa.count("summary.json"));
    EXPECT_NE(fa.at("summary.json").find("\"by_strategy\""), std::string::npos);
}

TEST(SimPortfolio, RefusesWhatItCannotRun) {
    auto store = twoStocks(10, "refuse");
    const std::string ok = onlyIn("AAA", "  enter when close < 0\n  size 1 shares");
    struct Case {
        const char* name;
        std::function<void(core::RunParams&)> change;
        std::string code, words;
    };
    const Case cases[] = {
        {"one strategy", [](core::RunParams& p) { p.strategy.portfolio->strategies.pop_back(); }, "BAD_REQUEST", "2 to 8"},
        {"weights over 100 %", [](core::RunParams& p) { p.strategy.portfolio->strategies[1].weight = 600'000; },
         "BAD_REQUEST", "more than 100 %"},
        {"a zero weight", [](core::RunParams& p) { p.strategy.portfolio->strategies[0].weight = 0; }, "BAD_REQUEST",
         "must be above 0"},
        {"a scan", [](core::RunParams& p) {
             p.strategy.portfolio->strategies[1].source = "language 1\nscan \"S\" {\n  universe all\n}\n";
         }, "BAD_REQUEST", "is a scan"},
        {"a script error", [](core::RunParams& p) { p.strategy.portfolio->strategies[1].source = "strategy {"; },
         "SCRIPT_ERROR", "B: "},
        {"shared cash filling at two moments", [](core::RunParams& p) {
             p.strategy.portfolio->mode = core::PortfolioMode::shared;
             p.strategy.portfolio->strategies[1].source = onlyIn("AAA", "  enter when close < 0\n  size 1 shares\n  fill next_close");
         }, "BAD_REQUEST", "A fills at the next open but B fills at the next close"},
        {"transfers", [](core::RunParams& p) {
             p.config.run->transfers = std::vector<core::Transfer>{{data::dayOf(kDay0 + 2), core::Money{kUnit}}};
         }, "BAD_REQUEST", "no transfers"},
        {"segment of the wrong size", [](core::RunParams& p) {
             p.strategy.portfolio->weightSegments =
                 std::vector<core::PortfolioRun::WeightSegment>{{data::dayOf(kDay0 + 2), {1'000'000}}};
         }, "BAD_REQUEST", "1 weights for 2 strategies"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        core::PortfolioRun pf;
        pf.mode = core::PortfolioMode::sleeves;
        pf.strategies = {member(ok, 500'000, "A"), member(ok, 500'000, "B")};
        auto p = portfolioParams(pf, "refuse");
        c.change(p);
        try {
            sim::runJob(p, store);
            ADD_FAILURE() << "ran";
        } catch (const sim::SimError& e) {
            EXPECT_EQ(e.code(), c.code);
            EXPECT_NE(std::string(e.what()).find(c.words), std::string::npos) << e.what();
        }
        EXPECT_FALSE(fs::exists(fs::path(p.outDir) / "manifest.json"));
    }
}

TEST(SimPortfolio, CorrelationOfSleeveReturns) {
    const std::vector<std::vector<double>> returns = {{0.01, -0.02, 0.0}, {0.03, -0.06, 0.0}, {-0.01, 0.02, 0.0}};
    auto c = sim::correlationOf(returns, "sleeve_returns");
    EXPECT_EQ(c.returns, 3);
    ASSERT_EQ(c.matrix.size(), 3u);
    ASSERT_TRUE(c.matrix[0][1]);
    EXPECT_NEAR(*c.matrix[0][1], -1.0, 1e-12);
    EXPECT_NEAR(*c.matrix[0][0], 1.0, 1e-12);
    EXPECT_FALSE(c.matrix[0][2]);  // a column that never varies
    EXPECT_FALSE(c.matrix[2][2]);
    auto one = sim::correlationOf({{0.01, 0.02}}, "sleeve_returns");
    EXPECT_FALSE(one.matrix[0][1]);  // a single day defines nothing
}
