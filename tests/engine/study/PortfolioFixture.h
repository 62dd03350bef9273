#pragma once
// A two-strategy portfolio on a small store whose closes swing, so both strategies trade often:
// "Swing" buys dips of AX and BX, "Trend" buys rises of CX and DX, each in its own sleeve.
#include <cmath>
#include <string>

#include "core/messages/PortfolioRun.h"
#include "core/run/RunFolder.h"
#include "tests/engine/sim/SimTestSupport.h"

namespace pftest {

inline std::shared_ptr<const qm::engine::data::OpenStore> swingStore(const std::string& name, int days = 70) {
    qm::engine::data::MarketData d;
    for (int64_t id = 1; id <= 4; ++id) {
        std::vector<simtest::Bar> bars;
        for (int i = 0; i < days; ++i) {
            const double c = 20 + 3 * std::sin(i * (0.55 + 0.21 * static_cast<double>(id))) + 0.04 * i;
            bars.push_back(simtest::Bar{c, c + 0.2, c - 0.2, c, 1'000'000});
        }
        d.securities.push_back(simtest::security(id, std::string(1, static_cast<char>('A' + id - 1)) + "X", bars));
    }
    return simtest::makeStore(d, name);
}

inline qm::core::PortfolioRun::Strategy pfStrategy(const std::string& name, const std::string& tickers,
                                                   const std::string& body, int64_t weight) {
    qm::core::PortfolioRun::Strategy s;
    s.source = "language 1\nstrategy \"" + name + "\" {\n  universe symbols(" + tickers + ")\n" + body + "\n}\n";
    s.weight = weight;
    s.name = name;
    return s;
}

inline qm::core::PortfolioRun twoSleeves(std::optional<qm::core::PortfolioRebalance> rebalance = std::nullopt) {
    qm::core::PortfolioRun pf;
    pf.rebalance = rebalance;
    pf.mode = qm::core::PortfolioMode::sleeves;
    pf.strategies = {
        pfStrategy("Swing", "\"AX\", \"BX\"", "  enter when close < sma(close, 3)\n  exit when close > sma(close, 3)\n  size 30%",
                   500'000),
        pfStrategy("Trend", "\"CX\", \"DX\"", "  enter when close > sma(close, 5)\n  exit when close < sma(close, 5)\n  size 40%",
                   500'000)};
    return pf;
}

// Runs the portfolio into a fresh folder and reads the folder back.
inline qm::core::RunFolder runPortfolio(const std::shared_ptr<const qm::engine::data::OpenStore>& store,
                                        const std::string& name, qm::core::RunSettings settings = {},
                                        std::optional<qm::core::PortfolioRebalance> rebalance = std::nullopt) {
    qm::core::RunParams p;
    p.strategy.portfolio = twoSleeves(rebalance);
    p.config = qm::core::RunParams::Config::ofRun(settings);
    p.outDir = simtest::tempDir("pf_" + name).string();
    qm::engine::sim::runJob(p, store);
    return qm::core::RunFolder::read(p.outDir);
}

}  // namespace pftest
