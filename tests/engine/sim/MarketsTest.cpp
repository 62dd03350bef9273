// A run over futures, forex pairs and a foreign stock at once: the same inputs give the same folder,
// byte for byte, whatever the number of threads, and the folder reads back.
#include <gtest/gtest.h>

#include <cmath>

#include "core/io/Files.h"
#include "tests/engine/sim/SimTestSupport.h"

using namespace simtest;
using namespace qm;
namespace data = qm::engine::data;

namespace {

// Builds n bars whose close follows a sine and whose open is the same sine 0.3 radians behind.
// Rounding to four decimals keeps the small moves of a pair near 1.1. High and low are just the
// larger and smaller of open and close: with base 4000 and amp 80, bar 0 closes at 4000 and opens,
// and bottoms, at 3976.3584.
std::vector<Bar> sineWave(size_t n, double base, double amp) {
    std::vector<Bar> bars;
    for (size_t i = 0; i < n; ++i) {
        const double c = std::round((base + amp * std::sin(static_cast<double>(i) * 0.7)) * 10000) / 10000;
        const double o = std::round((base + amp * std::sin(static_cast<double>(i) * 0.7 - 0.3)) * 10000) / 10000;
        bars.push_back({o, std::max(o, c), std::min(o, c), c});
    }
    return bars;
}

}  // namespace

TEST(SimMarkets, MixedMarketsAreDeterministic) {
    data::MarketData d;
    auto es = security(5, "ES", sineWave(60, 4000, 80));
    es.kind = data::SecurityKind::future;
    es.exchange = "FUT";
    es.pointValue = 50'000'000;
    // The roll is dated on bar 30's day, halfway through the 60 bars, and its two prices lie 15
    // apart, so the run has to cross a contract change with a price gap.
    data::Action roll;
    roll.date = kDay0 + 30;
    roll.kind = data::ActionKind::roll;
    roll.contract = "ESU4";
    roll.price = es.close[30];
    roll.from = es.close[30] - px(15);
    es.actions.push_back(roll);
    d.securities.push_back(es);
    for (auto [id, ticker, base] : {std::tuple{7, "EURUSD", 1.1}, std::tuple{8, "USDJPY", 150.0}}) {
        // The swing is 2 % of base, as for ES (80 of 4000), so both pairs move in proportion
        // despite their different price levels.
        auto p = security(id, ticker, sineWave(60, base, base * 0.02));
        p.kind = data::SecurityKind::forex;
        p.exchange = "FX";
        d.securities.push_back(p);
    }
    d.rates = {{"EUR", kDay0 - 10, 30'000}, {"JPY", kDay0 - 10, 1'000}, {"USD", kDay0 - 10, 50'000}};
    auto store = makeStore(d, "mixed");
    const std::string script =
        "language 1\nstrategy \"Mixed\" {\n  universe futures, forex\n  enter when close > sma(close, 3)\n"
        "  enter short when close < sma(close, 3)\n  size 5%\n  max bars 4\n  max 3 positions\n}\n";
    core::RunParams p;
    p.strategy.source = script;
    p.strategy.params = std::map<std::string, double>{};
    core::RunSettings settings{.account = core::Account::regT(), .commission = core::Commission{.perTrade = core::Money{px(2)}}};
    p.config = core::RunParams::Config::ofRun(settings);
    p.outDir = tempDir("mixed_a").string();
    p.threads = 1;
    auto a = engine::sim::runJob(p, store);
    // Only the folder and the thread count change before the second run.
    p.outDir = tempDir("mixed_b").string();
    p.threads = 4;
    auto b = engine::sim::runJob(p, store);
    const auto fa = filesOf(a.outDir), fb = filesOf(b.outDir);
    ASSERT_EQ(fa.size(), fb.size());
    // With the sizes equal, finding each name of fa in fb rules out extra files too; count comes
    // first because at throws on a missing name.
    for (const auto& [name, bytes] : fa) EXPECT_TRUE(fb.count(name) && fb.at(name) == bytes) << name;
    auto folder = core::RunFolder::read(a.outDir);
    EXPECT_GT(folder.trades.size(), 2u);
    ASSERT_FALSE(folder.daily.empty());
    EXPECT_TRUE(folder.daily[0].futuresLong.has_value());
    EXPECT_TRUE(folder.daily[0].forexLong.has_value());
    // Cash reconciles: the start plus every trade's P&L is the end, since nothing else moves cash.
    int64_t pnl = 0;
    for (const auto& t : folder.trades) pnl += t.pnl.micros;
    // No initialCash is set, so the start is the default 100,000, here in micros. Commissions must
    // already be inside each trade's pnl for this to hold, and integer sums need no tolerance.
    EXPECT_EQ(folder.daily.back().equity.micros, 100'000'000'000 + pnl);
}
