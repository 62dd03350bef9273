// Securities priced in another currency than the run's: converted at the day's rates of the
// data's forex pairs, on tiny stores where the right cash and P&L can be worked out by hand.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/sim/Simulation.h"
#include "tests/engine/sim/SimTestSupport.h"

using namespace simtest;
using namespace qm;
namespace data = qm::engine::data;

namespace {

// Buys 100 at the open after the first day at 10 and sells them the next open at 11.
const std::string kRoundTrip = strategy("  enter when close == 10 and open == 10\n  size 100 shares\n  max bars 1");

// A stock priced in EUR: 10, 10, 11, 11.
data::SecurityData euroStock() {
    auto s = security(1, "SAP", {{10, 10, 10, 10}, {10, 10, 10, 10}, {11, 11, 11, 11}, {11, 11, 11, 11}});
    s.currency = "EUR";
    return s;
}

// A forex pair with the given (open, close) per day.
data::SecurityData pair(int64_t id, const std::string& ticker, const std::vector<std::pair<double, double>>& oc,
                        DayNumber first = kDay0) {
    std::vector<Bar> bars;
    for (auto [o, c] : oc) bars.push_back({o, std::max(o, c), std::min(o, c), c});
    auto s = security(id, ticker, bars, first);
    s.kind = data::SecurityKind::forex;
    s.exchange = "FX";
    s.currency = ticker.substr(3, 3);
    return s;
}

int64_t money(double units) { return px(units); }

}  // namespace

// The entry converts at the open's rate of its day, the marks at the close's, the exit at its
// open's; prices in the files stay in euros and the P&L holds the currency's move.
TEST(SimCurrency, ConvertsDirectInvertedAndThroughUsd) {
    struct Case {
        std::string name;
        std::vector<data::SecurityData> pairs;
        std::string currency;
        double entry, markDay1, exit;  // the run-currency values of the fills and the first mark
    };
    const std::vector<Case> cases = {
        {"direct EURUSD", {pair(10, "EURUSD", {{1.1, 1.1}, {1.2, 1.25}, {1.3, 1.35}, {1.4, 1.4}})}, "USD", 1200, 1250, 1430},
        {"inverted USDEUR", {pair(10, "USDEUR", {{1, 1}, {0.8, 0.5}, {0.4, 0.4}, {0.4, 0.4}})}, "USD", 1250, 2000, 2750},
        {"through USD into GBP",
         {pair(10, "EURUSD", {{1.1, 1.1}, {1.2, 1.25}, {1.3, 1.3}, {1.3, 1.3}}),
          pair(11, "GBPUSD", {{1.5, 1.5}, {1.5, 1.25}, {1.3, 1.3}, {1.3, 1.3}})},
         "GBP", 800, 1000, 1100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        data::MarketData d;
        d.securities.push_back(euroStock());
        for (const auto& p : c.pairs) d.securities.push_back(p);
        auto store = makeStore(d, "fx");
        core::RunSettings settings;
        settings.currency = core::Currency::fromRaw(c.currency);
        auto r = runScript(store, kRoundTrip, settings, "fx");
        ASSERT_EQ(r.folder.fills.size(), 2u);
        EXPECT_EQ(r.folder.fills[0].price.micros, px(10));
        EXPECT_EQ(r.folder.fills[1].price.micros, px(11));
        ASSERT_EQ(r.folder.trades.size(), 1u);
        EXPECT_EQ(r.folder.trades[0].entryPrice.micros, px(10));
        EXPECT_EQ(r.folder.trades[0].exitPrice->micros, px(11));
        EXPECT_EQ(r.folder.trades[0].pnl.micros, money(c.exit - c.entry));
        ASSERT_EQ(r.folder.daily.size(), 4u);
        EXPECT_EQ(r.folder.daily[1].cash.micros, money(100'000 - c.entry));
        EXPECT_EQ(r.folder.daily[1].longValue.micros, money(c.markDay1));
        EXPECT_EQ(r.folder.daily[1].equity.micros, money(100'000 - c.entry + c.markDay1));
        EXPECT_EQ(r.folder.daily.back().cash.micros, money(100'000 - c.entry + c.exit));
        // The security keeps its own currency in symbols.json; the trade is foreign to the run.
        auto sym = std::find_if(r.folder.symbols.begin(), r.folder.symbols.end(), [](const auto& s) { return s.id.rawValue == 1; });
        ASSERT_NE(sym, r.folder.symbols.end());
        EXPECT_EQ(sym->priceCurrency().rawValue(), "EUR");
    }
}

// Sizing reads the close's rate: 10 % of equity in a stock at 10 EUR with EURUSD at 2 is 500 shares.
TEST(SimCurrency, SizesAtTheClosesRate) {
    data::MarketData d;
    d.securities.push_back(euroStock());
    d.securities.push_back(pair(10, "EURUSD", {{1, 2}, {2, 2}, {2, 2}, {2, 2}}));
    auto store = makeStore(d, "fxsize");
    auto r = runScript(store, strategy("  enter when close == 10 and open == 10\n  size 10%\n  max bars 1"),
                       core::RunSettings{}, "fxsize");
    ASSERT_FALSE(r.folder.fills.empty());
    EXPECT_EQ(r.folder.fills[0].qty.steps, 500);
}

// Before the pair's first bar there is no rate: the signal isn't bought, with a NO_RATE warning.
TEST(SimCurrency, NoRateYetIsNotBought) {
    data::MarketData d;
    d.securities.push_back(euroStock());
    d.securities.push_back(pair(10, "EURUSD", {{1.3, 1.3}, {1.3, 1.3}}, kDay0 + 2));
    auto store = makeStore(d, "fxnone");
    auto r = runScript(store, kRoundTrip, core::RunSettings{}, "fxnone");
    EXPECT_TRUE(r.folder.fills.empty());
    EXPECT_TRUE(r.folder.trades.empty());
    auto w = std::find_if(r.folder.warnings.begin(), r.folder.warnings.end(), [](const auto& x) { return x.code == "NO_RATE"; });
    ASSERT_NE(w, r.folder.warnings.end());
    EXPECT_EQ(w->security->rawValue, 1);
    EXPECT_EQ(r.folder.daily.back().equity.micros, money(100'000));
}

// A dividend in euros is paid in the run currency at the day's open rate.
TEST(SimCurrency, DividendsConvert) {
    data::MarketData d;
    auto s = euroStock();
    data::Action dividend;
    dividend.date = kDay0 + 2;
    dividend.kind = data::ActionKind::dividend;
    dividend.amount = px(0.5);
    s.actions.push_back(dividend);
    d.securities.push_back(s);
    d.securities.push_back(pair(10, "EURUSD", {{2, 2}, {2, 2}, {3, 3}, {3, 3}}));
    auto store = makeStore(d, "fxdiv");
    auto r = runScript(store, strategy("  enter when close == 10 and open == 10\n  size 100 shares\n  max bars 2"),
                       core::RunSettings{}, "fxdiv");
    auto div = std::find_if(r.folder.events.begin(), r.folder.events.end(),
                            [](const auto& e) { return e.kind == core::EventKind::dividend; });
    ASSERT_NE(div, r.folder.events.end());
    EXPECT_EQ(div->amount.micros, money(150));  // 100 × 0.50 EUR × 3
}

TEST(SimCurrency, RunCurrencyTheDataDoesNotOfferIsRefused) {
    data::MarketData d;
    d.securities.push_back(euroStock());
    d.securities.push_back(pair(10, "EURUSD", {{1, 1}, {1, 1}, {1, 1}, {1, 1}}));
    auto store = makeStore(d, "fxbad");
    core::RunSettings settings;
    settings.currency = core::Currency::fromRaw("CHF");
    try {
        runScript(store, kRoundTrip, settings, "fxbad");
        FAIL() << "a run in CHF was made";
    } catch (const engine::sim::SimError& e) {
        EXPECT_EQ(e.code(), "BAD_REQUEST");
        EXPECT_NE(std::string(e.what()).find("CHF"), std::string::npos);
    }
}

// A benchmark priced in another currency than the run's is valued at each day's close rate, from
// the first day a rate is known.
TEST(SimCurrency, BenchmarkConvertsAtTheClosesRate) {
    const std::string idle = strategy("  enter when close < 0\n  size 1 shares");
    struct Case {
        std::string name;
        data::SecurityData benchmark;
        data::SecurityData fx;
        std::string currency;
        std::vector<std::pair<int, double>> points;  // (day, equity in the run currency)
        std::string warning;                        // BENCHMARK_UNAVAILABLE's message, or ""
    };
    auto usdStock = security(1, "SPY", {{20, 20, 20, 20}, {22, 22, 22, 22}, {22, 22, 22, 22}, {24, 24, 24, 24}});
    const std::vector<Case> cases = {
        // 100,000 USD buys 100,000 / (10 × 1.1) euro shares.
        {"euro benchmark in a dollar run", euroStock(), pair(10, "EURUSD", {{1.1, 1.1}, {1.2, 1.25}, {1.3, 1.35}, {1.4, 1.4}}),
         "USD", {{0, 100000}, {1, 100000 * 12.5 / 11}, {2, 100000 * 14.85 / 11}, {3, 100000 * 15.4 / 11}}, ""},
        // 100,000 EUR buys 100,000 / (20 / 1.25) dollar shares; the pair is inverted.
        {"dollar benchmark in a euro run", usdStock, pair(10, "EURUSD", {{1.25, 1.25}, {1.1, 1.1}, {1.0, 1.0}, {1.2, 1.2}}),
         "EUR", {{0, 100000}, {1, 100000 * 20 / 16.0}, {2, 100000 * 22 / 16.0}, {3, 100000 * 20 / 16.0}}, ""},
        // No rate before the pair's first bar: the benchmark starts on the second day.
        {"no rate yet", euroStock(), pair(10, "EURUSD", {{1.25, 1.25}, {1.35, 1.35}, {1.4, 1.4}}, kDay0 + 1), "USD",
         {{1, 100000}, {2, 100000 * 11 * 1.35 / 12.5}, {3, 100000 * 11 * 1.4 / 12.5}},
         "the benchmark SAP has no rate into USD before 2024-01-02"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        data::MarketData d;
        d.securities = {c.benchmark, c.fx};
        auto store = makeStore(d, "fxbench");
        core::RunSettings settings;
        settings.benchmark = core::SecurityID{1};
        settings.currency = core::Currency::fromRaw(c.currency);
        auto r = runScript(store, idle, settings, "fxbench");
        ASSERT_TRUE(r.folder.benchmark);
        const auto& b = *r.folder.benchmark;
        ASSERT_EQ(b.size(), c.points.size());
        for (size_t i = 0; i < b.size(); ++i) {
            EXPECT_EQ(data::dayNumber(b[i].day), kDay0 + c.points[i].first) << i;
            EXPECT_NEAR(static_cast<double>(b[i].equity.micros), c.points[i].second * 1e6, 2) << i;
        }
        bool warned = false;
        for (const auto& w : r.folder.warnings)
            if (w.code == "BENCHMARK_UNAVAILABLE") warned |= w.message == c.warning;
        EXPECT_EQ(warned, !c.warning.empty());
    }
}
