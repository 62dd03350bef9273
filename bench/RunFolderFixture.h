// A large finished run built in memory for the benchmarks: 20 years of daily rows with a
// benchmark, 500 securities, 10,000 trades (or as many as asked), 50,000 fills and 50,000 orders,
// from a fixed seed.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/messages/Bars.h"
#include "core/run/RunFolder.h"

namespace qm::bench {

// Each random value comes from one generator whose draws are taken in a fixed order: one per day
// for equity, three per fill, two per trade. Adding or moving a draw changes the values drawn
// after it. The trades draw last, so the daily rows, fills and orders are the same for any
// tradeCount.
inline core::RunFolder makeLargeRun(int64_t tradeCount = 10'000) {
    using namespace qm::core;
    RunFolder r;
    r.manifest.engineVersion = "bench";
    r.manifest.protocolVersion = 1;
    r.manifest.languageVersion = 1;
    r.manifest.configHash = "c";
    r.manifest.dataFingerprint = "f";
    r.assumptions.notes = {};
    for (int64_t id = 1; id <= 500; ++id) {
        SecurityInfo s;
        s.id = SecurityID{id};
        s.name = "Security " + std::to_string(id);
        s.exchange = Exchange::nyse();
        s.tickers = {{"T" + std::to_string(id), Day{2000, 1, 1}, std::nullopt}};
        if (id % 10 == 0) s.decimals = 4;
        r.symbols.push_back(s);
    }
    uint64_t state = 42;
    auto next = [&] {  // splitmix64
        state += 0x9E3779B97F4A7C15ull;
        uint64_t z = state;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    };
    std::vector<Day> days;
    // The loop counts weekdays kept, not calendar days passed, so there are exactly 5,040 of them;
    // the indexes computed below rely on that length.
    for (int64_t d = Day{2004, 1, 2}.daysSinceEpoch(); days.size() < 5040; ++d) {
        Day day = Day::fromDaysSinceEpoch(d);
        if (day.weekday() <= 5) days.push_back(day);
    }
    int64_t equity = 100'000'000'000;
    for (const Day& d : days) {
        // The remainder is taken while the value is unsigned, so it is never negative after the
        // cast. A day's step runs from -990,000,000 to 1,009,999,999, about 10,000,000 upwards on
        // average, which makes the curve drift up.
        equity += static_cast<int64_t>(next() % 2'000'000'000) - 990'000'000;
        DailyRow row;
        row.day = d;
        row.cash = Money{equity / 2};
        row.longValue = Money{equity / 2};
        row.equity = Money{equity};
        row.buyingPower = Money{equity / 2};
        row.longs = 5;
        r.daily.push_back(row);
    }
    // Must agree with the decimals given to the symbols above, where every tenth id has 4, so that
    // a quantity has the scale of its security.
    auto decimalsOf = [](int64_t id) { return id % 10 == 0 ? 4 : 0; };
    for (int64_t i = 0; i < 50'000; ++i) {
        const int64_t id = 1 + static_cast<int64_t>(next() % 500);
        FillRow f;
        f.seq = i + 1;
        f.orderSeq = i + 1;
        // Ten fills share a day: i = 49,999 gives day 4,999, still inside the 5,040.
        f.moment = Moment{days[static_cast<size_t>(i / 10)], std::nullopt};
        f.security = SecurityID{id};
        // Even rows buy on an entry signal and odd rows sell on an exit signal. The security is
        // drawn for each row by itself, so a sell does not close the buy before it.
        f.side = i % 2 ? Side::sell : Side::buy;
        f.qty = f.requested = Quantity{100 + static_cast<int64_t>(next() % 1000), decimalsOf(id)};
        f.price = Money{static_cast<int64_t>(next() % 500'000'000)};
        f.commission = Money{1'000'000};
        f.reason = i % 2 ? FillReason::exitSignal : FillReason::entrySignal;
        r.fills.push_back(f);
        // One order for each fill, with the seq that the fill's orderSeq names; side, quantity and
        // reason are copied so that the two agree.
        OrderRow o;
        o.seq = i + 1;
        o.createdAt = f.moment;
        o.dueAt = f.moment;
        o.security = f.security;
        o.side = f.side;
        o.qty = f.qty;
        o.reason = f.reason;
        r.orders.push_back(o);
    }
    for (int64_t i = 0; i < tradeCount; ++i) {
        const int64_t id = 1 + static_cast<int64_t>(next() % 500);
        TradeRow t;
        t.tradeID = i + 1;
        t.security = SecurityID{id};
        // Multiplying before dividing spreads any number of trades over days 0 to 4,999. At 10,000
        // trades, i = 9,999 gives 4,999, and the exit three days later is 5,002, still a valid
        // index.
        const auto entry = static_cast<size_t>(i * 5000 / tradeCount);  // two a day at 10,000
        t.entry = Moment{days[entry], std::nullopt};
        t.exit = Moment{days[entry + 3], std::nullopt};
        t.entryPrice = Money{50'000'000};
        t.exitPrice = Money{51'000'000};
        t.qty = Quantity{100, decimalsOf(id)};
        // Drawn between -100,000,000 and 99,999,999 so that there are wins and losses; it does not
        // follow from the fixed entry and exit prices.
        t.pnl = Money{static_cast<int64_t>(next() % 200'000'000) - 100'000'000};
        t.barsHeld = 3;
        t.exitReason = FillReason::exitSignal;
        r.trades.push_back(t);
    }
    // Every twentieth day gives 252 events, whose seq is the day's index: 0, 20, 40 and so on.
    for (size_t i = 0; i < days.size(); i += 20) {
        EventRow e;
        e.seq = static_cast<int64_t>(i);
        e.moment = Moment{days[i], std::nullopt};
        e.kind = EventKind::cashInterest;
        e.amount = Money{1234};
        r.events.push_back(e);
    }
    std::vector<EquityPoint> bench;
    for (const auto& d : r.daily) bench.push_back({d.day, d.equity});
    r.benchmark = bench;
    return r;
}

// A seeded random walk of `count` weekday bars for security 1, from 2004-01-02.
inline core::Bars walkBars(int count, uint64_t seed = 7) {
    core::Bars b;
    b.id = core::SecurityID{1};
    uint64_t state = seed;
    int64_t px = 100'000'000;
    for (int64_t d = core::Day{2004, 1, 2}.daysSinceEpoch(); int(b.dates.size()) < count; ++d) {
        const core::Day day = core::Day::fromDaysSinceEpoch(d);
        // A weekend is skipped before the generator advances, so each bar uses exactly one draw.
        if (day.weekday() > 5) continue;
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        // The floor of 1,000,000 keeps the low, 500,000 beneath, above zero.
        px = std::max<int64_t>(1'000'000, px + int64_t(state >> 44) % 2'000'000 - 990'000);
        b.dates.push_back(day);
        b.open.push_back(core::Money{px});
        b.high.push_back(core::Money{px + 500'000});
        b.low.push_back(core::Money{px - 500'000});
        b.close.push_back(core::Money{px + 100'000});
        b.volume.push_back(1000);
    }
    return b;
}

}  // namespace qm::bench
