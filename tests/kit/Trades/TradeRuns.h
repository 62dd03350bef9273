/*
 * Builds runs in memory, so that tests of trades need no files or engine. A test fills a TradeSpec
 * with the few fields it cares about, trade() turns that into a full row, and tradeRun() puts the
 * rows beside three fixed securities. The rows refer to those securities by id, so a spec should
 * use 10, 20 or 30.
 */
#pragma once
// Small in-memory runs for the trade review's tests: securities with ticker spans, trades built
// from a few fields.
#include <string>

#include "core/run/RunFolder.h"

namespace qm::test {

// The text must be a valid ISO date, since the parsed result is dereferenced at once.
inline core::Day day(const char* iso) { return *core::Day::fromIso(iso); }

inline core::SecurityInfo security(int64_t id, std::string name, std::string ticker, const char* from = "2000-01-01",
                                   std::string exchange = "NYSE") {
    core::SecurityInfo s;
    s.id = core::SecurityID{id};
    s.name = std::move(name);
    s.exchange = core::Exchange{std::move(exchange)};
    s.tickers.push_back({std::move(ticker), day(from), std::nullopt});
    return s;
}

// Callers use designated initializers, which must follow the order of declaration, so moving a
// field here breaks the calls that name it out of turn.
struct TradeSpec {
    int64_t id = 1;
    int64_t security = 10;
    const char* entry = "2021-03-01";
    const char* exit = nullptr;  // open when null
    double pnl = 0;
    int64_t barsHeld = 1;
    std::optional<core::FillReason> reason = std::nullopt;
    core::Direction direction = core::Direction::long_;
    std::optional<int64_t> strategy = std::nullopt;
    int64_t flags = 0;
    double entryPrice = 100;
    int64_t qty = 10;
};

inline core::TradeRow trade(const TradeSpec& s) {
    core::TradeRow t;
    t.tradeID = s.id;
    t.strategy = s.strategy;
    t.security = core::SecurityID{s.security};
    t.direction = s.direction;
    t.entry = core::Moment{day(s.entry), std::nullopt};
    // An open trade gets no exit, exit price or exit reason, even when the spec names a reason.
    if (s.exit) {
        t.exit = core::Moment{day(s.exit), std::nullopt};
        // The exit price is worked back from the profit, in millionths: entry 100, pnl -120 and
        // qty 10 give 100,000,000 - 12,000,000, which is 88. A closed trade therefore needs a qty
        // other than zero.
        t.exitPrice = core::Money{int64_t(s.entryPrice * 1e6) + int64_t(s.pnl * 1e6 / double(s.qty))};
        t.exitReason = s.reason ? s.reason : core::FillReason::exitSignal;
    }
    t.entryPrice = core::Money{int64_t(s.entryPrice * 1e6)};
    t.qty = core::Quantity{s.qty, 0};
    t.pnl = core::Money{int64_t(s.pnl * 1e6)};
    t.barsHeld = s.barsHeld;
    t.flags = core::TradeFlags{s.flags};
    t.mae = core::Money{-int64_t(50 * 1e6)};
    t.mfe = core::Money{int64_t(100 * 1e6)};
    return t;
}

// Alpha (10, "AA" from 2000, renamed "AAX" from 2022), Beta (20, "BB"), Gamma (30, "GC" only
// from 2023).
inline core::RunFolder tradeRun(std::vector<core::TradeRow> trades, std::string url = "/runs/a") {
    core::RunFolder run;
    run.url = std::move(url);
    auto alpha = security(10, "Alpha Corp", "AA");
    // The first span ends on the day the second begins, so an entry on 2021-03-01 falls under "AA"
    // and one on 2022-02-01 under "AAX".
    alpha.tickers.front().to = day("2022-01-01");
    alpha.tickers.push_back({"AAX", day("2022-01-01"), std::nullopt});
    run.symbols = {alpha, security(20, "Beta Inc", "BB", "2000-01-01", "NASDAQ"), security(30, "Gamma", "GC", "2023-01-01")};
    run.trades = std::move(trades);
    return run;
}

}  // namespace qm::test
