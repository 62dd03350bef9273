// What Changed laid out for two runs: two full groups of matched trades (as many rows as the
// engine lists), the trades of one run alone, and a 500-line script diff with a change every
// twenty-five lines, from the answer to a laid-out section at the pane's width. Target: 20 ms.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLayout>

#include "OffscreenApp.h"
#include "app/History/WhatChangedSection.h"

using namespace qm;
using core::RunChanges;

namespace {

// The exit falls five days after `day`. A matched trade entered on day 19000 + i gives side a the
// day i and side b the day i + 1, so a is held five days and b six, which bears out the exit
// change marked on it.
RunChanges::Side benchSide(int64_t trade, int64_t day, int64_t quantity, int64_t pnl) {
    RunChanges::Side s;
    s.trade = trade;
    s.exit = core::Moment{core::Day::fromDaysSinceEpoch(19000 + day + 5), std::nullopt};
    s.quantity = quantity;
    s.pnl = core::Money{pnl};
    return s;
}

RunChanges benchAnswer(int rows, int scriptLines) {
    RunChanges c;
    c.headline = "Closed P&L 287,039.86 USD \u2192 313,815.80 USD; 1 param and 2 script lines differ.";
    c.params = {{"entry_level", 10.0, 20.0}};
    c.settings = {{"run.initial_cash", 100000.0, 250000.0}};
    RunChanges::Script script;
    script.same = false;
    for (int i = 1; i <= scriptLines; ++i) {
        RunChanges::Script::Line l;
        l.text = "  value_" + std::to_string(i) + " = sma(close, " + std::to_string(i % 50 + 2) + ")";
        l.a = i;
        l.b = i;
        // A removed line stands in run a alone, so its b number is cleared; 500 lines hold 20 of
        // them.
        if (i % 25 == 0) {
            l.kind = RunChanges::Script::Line::Kind::removed;
            l.b.reset();
        }
        script.lines.push_back(l);
    }
    c.scripts = {script};
    // The flags say which runs took part. They steer the tally and the rows' sides together, so a
    // group of one run's trades has nothing for the other run and no list of changes.
    auto group = [&](bool a, bool b) {
        RunChanges::Group g;
        g.trades = rows * 4;
        g.truncated = true;
        if (a) g.a = RunChanges::Tally{rows, core::Money{1'204'500'000}, 3, {}};
        if (b) g.b = RunChanges::Tally{rows, core::Money{980'000'000}, 2, {}};
        for (int i = 0; i < rows; ++i) {
            RunChanges::Trade t;
            t.ticker = 'T' + std::to_string(i % 97);
            t.security = core::SecurityID{i % 97};
            t.entry = core::Day::fromDaysSinceEpoch(19000 + i);
            // Run a takes even trade numbers and run b odd ones, so no two sides share a number.
            // The remainders give losses as well as gains: a goes from -5,000,000 to 7,000,000.
            if (a) t.a = benchSide(2 * i, i, 100 + i, 1'000'000 * (i % 13) - 5'000'000);
            if (b) t.b = benchSide(2 * i + 1, i + 1, 110 + i, 1'000'000 * (i % 11) - 4'000'000);
            if (a && b) t.changed = {RunChanges::Trade::Change::exit, RunChanges::Trade::Change::pnl};
            g.rows.push_back(t);
        }
        return g;
    };
    c.trades.both = group(true, true);
    c.trades.onlyA = group(true, false);
    c.trades.onlyB = group(false, true);
    return c;
}

// Slot 0 reads "entry_level 10" and slot 1 "entry_level 20", the same pair as the param in
// benchAnswer.
kit::ComparedRun benchRun(const std::string& name, int slot) {
    kit::ComparedRun r;
    r.entry.url = std::filesystem::path("/p/runs") / name;
    r.slot = slot;
    r.header = "entry_level " + std::to_string(10 * (slot + 1));
    r.label = "rsi2_pullback \u00b7 " + r.header;
    return r;
}

void BM_WhatChangedLayout(benchmark::State& state) {
    bench::offscreenApp();
    const RunChanges answer = benchAnswer(int(state.range(0)), 500);
    const kit::ComparedChanges changes{benchRun("a", 0), benchRun("b", 1), answer, std::nullopt};
    for (auto _ : state) {
        app::WhatChangedSection section(std::nullopt);
        section.resize(1240, 800);
        section.setState(changes);
        // No event loop runs here, so a layout left to itself would wait for its event and fall
        // outside the timing.
        section.layout()->activate();
        benchmark::DoNotOptimize(section.sizeHint());
    }
}
// With 0 the three groups have no rows while the params and the 500 script lines remain, so the
// gap between the two results is the cost of 1,500 trade rows.
BENCHMARK(BM_WhatChangedLayout)->Arg(0)->Arg(500)->Unit(benchmark::kMillisecond);

}  // namespace
