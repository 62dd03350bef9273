// Scheduled rebalancing (the schedule, the target list with keep and band, trims and sales) and
// the limit of positions per sector or industry.
#include <gtest/gtest.h>

#include "engine/sim/Rebalance.h"
#include "tests/engine/sim/SimTestSupport.h"

using namespace simtest;
using namespace qm;
namespace data = qm::engine::data;
namespace sim = qm::engine::sim;

namespace {

data::DayNumber dayNo(const char* iso) { return static_cast<data::DayNumber>(core::Day::fromIso(iso)->daysSinceEpoch()); }

// The fills as "date side id qty reason" lines, in fill order.
std::vector<std::string> fillLines(const core::RunFolder& f) {
    std::vector<std::string> out;
    for (const auto& x : f.fills)
        out.push_back(x.moment.day.iso() + " " + std::string(core::enumText(x.side)) + " " +
                      std::to_string(x.security.rawValue) + " " + std::to_string(x.qty.steps) + " " +
                      std::string(core::enumText(x.reason)));
    return out;
}

}  // namespace

TEST(SimRebalance, ScheduleDays) {
    struct Case {
        std::string every;
        int64_t n;
        std::vector<const char*> days;
        std::vector<uint8_t> expected;
    };
    const std::vector<Case> cases = {
        // Friday, Monday, Tuesday, next Monday, Wednesday after: new weeks start on Mondays.
        {"week", 0, {"2024-01-05", "2024-01-08", "2024-01-09", "2024-01-15", "2024-01-17"}, {1, 1, 0, 1, 0}},
        // The first day of a week need not be its Monday (a holiday).
        {"week", 0, {"2024-01-12", "2024-01-16", "2024-01-17"}, {1, 1, 0}},
        {"month", 0, {"2024-01-30", "2024-01-31", "2024-02-01", "2024-02-02", "2024-03-04"}, {1, 0, 1, 0, 1}},
        {"quarter", 0, {"2024-02-15", "2024-03-28", "2024-04-02", "2024-06-28", "2024-07-01", "2025-01-02"},
         {1, 0, 1, 0, 1, 1}},
        // Counted from the run's first day.
        {"days", 3, {"2024-01-02", "2024-01-03", "2024-01-04", "2024-01-05", "2024-01-08", "2024-01-09", "2024-01-10"},
         {1, 0, 0, 1, 0, 0, 1}},
        // Years before 1970 still split weeks at Mondays (1969-12-29 was a Monday).
        {"week", 0, {"1969-12-26", "1969-12-29", "1969-12-31", "1970-01-05"}, {1, 1, 0, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.every + " " + c.days.front());
        std::vector<data::DayNumber> days;
        for (const char* d : c.days) days.push_back(dayNo(d));
        EXPECT_EQ(sim::rebalanceDays(days, c.every, c.n), c.expected);
    }
}

TEST(SimRebalance, TargetOrderAndBand) {
    // Ranked best first; held at ranks 2 and 4.
    const std::vector<bool> held = {false, true, false, true};
    EXPECT_EQ(sim::rebalanceOrder(held, std::nullopt), (std::vector<size_t>{0, 1, 2, 3}));
    EXPECT_EQ(sim::rebalanceOrder(held, 2), (std::vector<size_t>{1, 0, 2, 3}));
    EXPECT_EQ(sim::rebalanceOrder(held, 4), (std::vector<size_t>{1, 3, 0, 2}));
    EXPECT_EQ(sim::rebalanceOrder(held, 100), (std::vector<size_t>{1, 3, 0, 2}));
    EXPECT_EQ(sim::resizeOf(100, 100, std::nullopt), sim::Resize::kept);
    EXPECT_EQ(sim::resizeOf(100, 101, std::nullopt), sim::Resize::up);
    EXPECT_EQ(sim::resizeOf(100, 99, std::nullopt), sim::Resize::down);
    EXPECT_EQ(sim::resizeOf(100, 109, 0.1), sim::Resize::kept);  // 9 < 10.9
    EXPECT_EQ(sim::resizeOf(100, 120, 0.1), sim::Resize::up);
    EXPECT_EQ(sim::resizeOf(100, 80, 0.1), sim::Resize::down);  // 20 >= 8
}

TEST(SimRebalance, HoldsTheBestRankedResizedAndSellsTheRest) {
    // Ranked by close: day 0 holds B (20) and C (15); on day 2 B falls to 5, so the next rebalance
    // holds C and A.
    data::MarketData d;
    d.securities.push_back(security(1, "A", flat(6, 10)));
    d.securities.push_back(security(2, "B", {{20, 20, 20, 20}, {20, 20, 20, 20}, {5, 5, 5, 5}, {5, 5, 5, 5}, {5, 5, 5, 5}, {5, 5, 5, 5}}));
    d.securities.push_back(security(3, "C", flat(6, 15)));
    auto store = makeStore(d, "rebal");
    const std::string body = "  enter when close > 0\n  rank by close\n  size equal weight, max 2 positions\n  rebalance every 2 days";
    struct Case {
        std::string name;
        std::string clause;
        std::vector<std::string> fills;
    };
    const std::vector<Case> cases = {
        // Day 2's equity is 5 + 2,500 × 5 + 3,333 × 15 = 62,500: 31,250 each, so C is trimmed to
        // 2,083 and A bought at 3,125. Day 4 changes nothing: C's 2,083 is its target again.
        {"no band",
         "",
         {"2024-01-02 BUY 2 2500 ENTRY_SIGNAL", "2024-01-02 BUY 3 3333 ENTRY_SIGNAL", "2024-01-04 SELL 2 2500 REBALANCE",
          "2024-01-04 SELL 3 1250 TRIM", "2024-01-04 BUY 1 3125 ENTRY_SIGNAL"}},
        // A 70 % band keeps C's 3,333 against its 2,083 target (a change of 1,250 < 1,458); A then
        // gets the cash the sale of B brings (12,505), 1,250 shares.
        {"band 70%",
         ", band 70%",
         {"2024-01-02 BUY 2 2500 ENTRY_SIGNAL", "2024-01-02 BUY 3 3333 ENTRY_SIGNAL", "2024-01-04 SELL 2 2500 REBALANCE",
          "2024-01-04 BUY 1 1250 ENTRY_SIGNAL"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = runScript(store, strategy(body + c.clause), {}, "rebal");
        EXPECT_EQ(fillLines(r.folder), c.fills);
        // Orders are made on rebalance days only (day 0, 2 and 4).
        for (const auto& o : r.folder.orders) {
            const auto k = dayNo(o.createdAt.day.iso().c_str()) - kDay0;
            EXPECT_EQ(k % 2, 0) << o.createdAt.day.iso();
        }
        const auto& st = r.folder.config.strategy->json().at("rebalance");
        EXPECT_EQ(st.at("every").at("days"), 2);
        if (c.clause.empty()) {
            EXPECT_FALSE(st.contains("band"));
        } else {
            EXPECT_EQ(st.at("band"), 700000);
        }
    }
}

TEST(SimRebalance, KeepTopHoldsARankedHoldingAndTopsUp) {
    // One slot; B (20) is bought on day 0. On day 2 C (25) ranks first and B second.
    data::MarketData d;
    d.securities.push_back(security(2, "B", flat(6, 20)));
    d.securities.push_back(security(3, "C", {{15, 15, 15, 15}, {15, 15, 15, 15}, {25, 25, 25, 25}, {25, 25, 25, 25}, {25, 25, 25, 25}, {25, 25, 25, 25}}));
    auto store = makeStore(d, "keep");
    const std::string body = "  enter when close > 0\n  rank by close\n  size 50%\n  max 1 positions\n  rebalance every 2 days";
    auto swap = runScript(store, strategy(body), {}, "keep_swap");
    EXPECT_EQ(fillLines(swap.folder), (std::vector<std::string>{"2024-01-02 BUY 2 2500 ENTRY_SIGNAL",
                                                                "2024-01-04 SELL 2 2500 REBALANCE",
                                                                "2024-01-04 BUY 3 2000 ENTRY_SIGNAL"}));
    auto kept = runScript(store, strategy(body + ", keep top 2"), {}, "keep_kept");
    EXPECT_EQ(fillLines(kept.folder), (std::vector<std::string>{"2024-01-02 BUY 2 2500 ENTRY_SIGNAL"}));
    EXPECT_EQ(kept.folder.config.strategy->json().at("rebalance").at("keep"), 2);
    // A holding below its target is bought up (reason REBALANCE): B falls from 20 to 10, so day 2's
    // equity is 50,000 + 25,000 and half of it buys 3,750 shares: 1,250 more.
    data::MarketData fall;
    fall.securities.push_back(security(2, "B", {{20, 20, 20, 20}, {20, 20, 20, 20}, {10, 10, 10, 10}, {10, 10, 10, 10}, {10, 10, 10, 10}}));
    auto fallStore = makeStore(fall, "topup");
    auto up = runScript(fallStore, strategy(body), {}, "keep_topup");
    EXPECT_EQ(fillLines(up.folder), (std::vector<std::string>{"2024-01-02 BUY 2 2500 ENTRY_SIGNAL",
                                                              "2024-01-04 BUY 2 1250 REBALANCE"}));
    ASSERT_EQ(up.folder.trades.size(), 1u);
    EXPECT_EQ(up.folder.trades[0].qty.steps, 3750);  // the trade holds what was bought up
    EXPECT_EQ(up.folder.daily.back().cash.micros, px(37500));
}

TEST(SimRebalance, MaxPositionsPerSector) {
    // Ranked by close: D 40 (no sector), B 20 and A 10 in Tech, C 15 in Energy, E 30 (no sector).
    data::MarketData d;
    auto add = [&](int64_t id, const std::string& t, double price, const std::string& sector) {
        auto s = security(id, t, flat(3, price));
        s.sector = sector;
        d.securities.push_back(std::move(s));
    };
    add(1, "A", 10, "Tech");
    add(2, "B", 20, "Tech");
    add(3, "C", 15, "Energy");
    add(4, "D", 40, "");
    add(5, "E", 30, "");
    auto store = makeStore(d, "groups");
    auto r = runScript(store, strategy("  enter when close > 0\n  rank by close\n  size 10%\n  max positions 1 per sector"), {}, "groups");
    std::set<int64_t> bought;
    for (const auto& f : r.folder.fills) bought.insert(f.security.rawValue);
    // The best of each group: D for the unclassified, B for Tech, C for Energy.
    EXPECT_EQ(bought, (std::set<int64_t>{2, 3, 4}));
}
