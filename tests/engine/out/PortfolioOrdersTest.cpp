// "run.orders" of a portfolio run: the orders its folder leaves pending and the entries of its
// last close, each under the name of the strategy that places it.
#include <gtest/gtest.h>

#include <set>

#include "core/results/NextOrders.h"
#include "engine/out/Orders.h"
#include "engine/study/Choices.h"
#include "tests/engine/study/PortfolioFixture.h"

using namespace qm;
using core::NextOrders;

TEST(PortfolioOrders, EachStrategyOrdersUnderItsName) {
    // 71 days: both strategies enter at the last close.
    auto store = pftest::swingStore("pf_orders", 71);
    const auto run = pftest::runPortfolio(store, "pf_orders");
    const NextOrders n = engine::out::nextOrders(run.url, store);
    EXPECT_EQ(n.status, NextOrders::Status::current);
    const char* names[] = {"Swing", "Trend"};

    // Every order the folder left pending is there, under its strategy's name.
    size_t pending = 0;
    for (const auto& o : run.orders) {
        if (o.status != core::OrderStatus::pending) continue;
        ++pending;
        ASSERT_TRUE(o.strategy);
        bool found = false;
        for (const auto& x : n.orders)
            if (x.strategy == names[*o.strategy] && x.security == o.security.rawValue && x.action == o.side &&
                x.kind == o.kind && x.steps == o.qty.steps)
                found = true;
        EXPECT_TRUE(found) << o.security.rawValue;
    }

    // The last close's entries are those the strategies chose there.
    const auto last = engine::study::dayChoices(engine::study::prepareReplay(run.url.string(), store, std::nullopt),
                                                core::ChoicesParams::make(run.url.string(), core::ChoicesPick::last()), {});
    std::multiset<std::pair<std::string, int64_t>> chosen, entries;
    std::set<std::string> entering;
    for (const auto& close : last.closes)
        for (const auto& k : close.candidates)
            if (k.outcome == core::ChoiceOutcome::ordered) {
                chosen.insert({names[close.strategy], k.id.rawValue});
                entering.insert(names[close.strategy]);
            }
    for (const auto& o : n.orders) {
        EXPECT_TRUE(o.strategy == names[0] || o.strategy == names[1]) << o.strategy;
        // Each strategy trades only its own universe.
        EXPECT_EQ(o.strategy, names[o.security <= 2 ? 0 : 1]) << o.ticker;
        if (o.reason == "entry signal" && !o.dueSince) {
            entries.insert({o.strategy, o.security});
            EXPECT_GT(o.steps, 0);
            EXPECT_EQ(o.action, core::Side::buy);
        }
    }
    EXPECT_EQ(entering, (std::set<std::string>{"Swing", "Trend"}));
    EXPECT_EQ(entries, chosen);
    EXPECT_EQ(n.orders.size(), pending + chosen.size());
}
