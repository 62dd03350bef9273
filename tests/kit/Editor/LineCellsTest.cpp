// The cells beside each script line after a run.
#include <gtest/gtest.h>

#include "EditorPrint.h"
#include "kit/Editor/LineCells.h"

using namespace qm;
using namespace qm::kit;
using S = core::LineResults::Statement;
using core::FillReason;

namespace {

const char* kScript =
    "universe members(\"SYN500\")\n"  // 1
    "filter adv(close, 20) > 1000000\n"  // 2
    "r = rsi(close, 2)\n"  // 3
    "spy = close(\"SYNSPY\")\n"  // 4
    "enter long when r < 10\n"  // 5
    "stop 5%\n"  // 6
    "exit when r > 70\n"  // 7
    "rebalance every week\n"  // 8
    "scale out 50% at target 3%\n"  // 9
    "param len = 5";  // 10

// A last of 0 stands for a statement on one line, so lastLine becomes first. An explicit last is
// stored unchecked, which lets a test build a statement that ends before it starts, as line(5,
// S::enterLong, 4) does.
core::LineResults::Line line(int64_t first, S statement, int64_t last = 0) {
    core::LineResults::Line l;
    l.line = first;
    l.lastLine = last ? last : first;
    l.statement = statement;
    return l;
}

// Price, quantity and profit are the same for each trade, so tallies in these tests can differ
// only through the exit reason and the direction.
core::TradeRow lineTrade(FillReason reason, core::Direction dir = core::Direction::long_) {
    core::TradeRow t;
    t.exitReason = reason;
    t.direction = dir;
    t.entryPrice = core::Money::dollars(10);
    t.qty = core::Quantity{10, 0};
    t.pnl = core::Money::dollars(5);
    return t;
}

// The parsed day is dereferenced without a check, so day has to be a valid ISO date. Day and
// minute are separate, so two fills can share a day and still be different moments.
core::FillRow fill(FillReason reason, const char* day, int64_t minute = 0) {
    core::FillRow f;
    f.reason = reason;
    f.moment.day = *core::Day::fromIso(day);
    f.moment.minute = minute;
    return f;
}

// Builds one result per script line, in script order, so run.lines->lines[i] describes line i + 1.
// Tests pick entries by that index, for example lines[3] for the spy binding, and then change
// their own copy of the run.
core::RunFolder sampleRun() {
    core::RunFolder run;
    run.script = kScript;
    core::LineResults lr;
    auto universe = line(1, S::universe);
    universe.members = core::LineResults::Members{40.5, 38, 42};
    universe.securities = 45;
    auto filter = line(2, S::filter);
    filter.share = 0.8;
    auto r = line(3, S::binding);
    r.name = "r";
    r.share = std::nullopt;
    r.values = core::LineResults::Values{100, 5, 50, 95, 0, 100, {1, 2}};
    // The second period has no value. The gap has to reach the cell as a gap, because the test
    // compares the whole series with this one.
    r.byPeriod = std::vector<std::optional<double>>{1.0, std::nullopt};
    auto spy = line(4, S::binding);
    spy.name = "spy";
    // This binding has ordinary values as well as a warning about its ticker. The cell is expected
    // to show the late ticker, so the warning must take precedence over the values.
    spy.values = core::LineResults::Values{10, 1, 2, 3, 0, 4, {}};
    auto enter = line(5, S::enterLong);
    enter.entrySignals = 12;
    enter.days = 9;
    // The param line has a result here although it is expected to get no cell, so the test proves
    // that the statement is skipped and not merely absent.
    lr.lines = {universe, filter, r, spy, enter, line(6, S::stop), line(7, S::exit), line(8, S::rebalance),
                line(9, S::scaleOut), line(10, S::param)};
    run.lines = lr;
    run.trades = {lineTrade(FillReason::stop), lineTrade(FillReason::exitSignal), lineTrade(FillReason::timeExit),
                  lineTrade(FillReason::exitSignal, core::Direction::short_)};
    // Three rebalance fills fall on two days, since 2024-01-05 appears at minute 0 and at minute
    // 600, so the rebalance cell must say 2. The scale-out and the partial target together make 2
    // scale-outs, and the entry fill belongs to neither count.
    run.fills = {fill(FillReason::rebalance, "2024-01-05"), fill(FillReason::rebalance, "2024-01-05", 600),
                 fill(FillReason::rebalance, "2024-01-12"), fill(FillReason::scaleOut, "2024-01-12"),
                 fill(FillReason::partialTarget, "2024-01-13"), fill(FillReason::entrySignal, "2024-01-13")};
    core::RunWarning late;
    late.code = "SYMBOL_STARTS_LATE";
    late.date = core::Day::fromIso("2021-03-01");
    // The wording matters: the ticker is read out of this sentence, between "the script reads "
    // and the comma. LateTickersNeedAQuotedTickerAndAWellFormedWarning breaks each of those parts
    // in turn.
    late.message = "the script reads SYNSPY, which starts on 2021-03-01";
    run.warnings = {late};
    return run;
}

// Both ways of failing throw and so fail the calling test: std::get throws when the cell holds
// another kind of figure, and the loop's end throws when no cell has the line. The result refers
// into cells, so the vector must outlive it.
template <class F>
const F& figureAt(const std::vector<LineCell>& cells, int64_t lineNo) {
    for (const LineCell& c : cells)
        if (c.line == lineNo) return std::get<F>(c.figure);
    throw std::runtime_error("no cell at line " + std::to_string(lineNo));
}

std::vector<int64_t> linesOf(const std::vector<LineCell>& cells) {
    std::vector<int64_t> out;
    for (const LineCell& c : cells) out.push_back(c.line);
    return out;
}

}  // namespace

TEST(LineCells, FiguresOfEachStatement) {
    const core::RunFolder run = sampleRun();
    auto cells = LineCells::make(run, QString::fromUtf8(kScript));
    EXPECT_EQ(linesOf(cells), (std::vector<int64_t>{1, 2, 3, 4, 5, 6, 7, 8, 9})) << "param lines get none";
    EXPECT_EQ(figureAt<LineFigures::Members>(cells, 1).securities, 45);
    EXPECT_EQ(figureAt<LineFigures::Share>(cells, 2).share, 0.8);
    EXPECT_EQ(figureAt<LineFigures::Values>(cells, 3).values.known, 100);
    EXPECT_EQ(cells[2].threshold, (Threshold{Threshold::Side::below, 10.0}));
    EXPECT_EQ(cells[2].series, run.lines->lines[2].byPeriod);
    EXPECT_EQ(cells[2].name, "r");
    EXPECT_FALSE(cells[2].changed);
    const auto& late = figureAt<LineFigures::LateTicker>(cells, 4);
    EXPECT_EQ(late.ticker, "SYNSPY");
    EXPECT_EQ(late.from, core::Day::fromIso("2021-03-01"));
    EXPECT_EQ(figureAt<LineFigures::Signals>(cells, 5), (LineFigures::Signals{12, 9}));
    EXPECT_EQ(figureAt<LineFigures::Exits>(cells, 6).tally.count, 1);
    // Without a max bars statement an exit counts exit signals and time exits, long and short.
    EXPECT_EQ(figureAt<LineFigures::Exits>(cells, 7).tally.count, 3);
    EXPECT_EQ(figureAt<LineFigures::Rebalances>(cells, 8).days, 2);
    EXPECT_EQ(figureAt<LineFigures::ScaleOuts>(cells, 9).count, 2);
}

// Checks that what an exit line counts depends on which other statements the run has, by replacing
// the result lines and trades between two calls of make().
TEST(LineCells, ExitsFollowTheRunsStatements) {
    core::RunFolder run = sampleRun();
    run.lines->lines = {line(7, S::exit), line(7, S::exitShort), line(6, S::maxBars)};
    run.trades.push_back(lineTrade(FillReason::timeExit, core::Direction::short_));
    run.script = std::string(kScript) + "\nexit short when r > 90";
    // With max bars present: exit signals only.
    auto cells = LineCells::make(run, QString::fromStdString(*run.script));
    // One long and one short exit signal. The two time exits now belong to the max bars line, so
    // they must not be counted here as well.
    EXPECT_EQ(figureAt<LineFigures::Exits>(cells, 7).tally.count, 2);
    EXPECT_EQ(figureAt<LineFigures::Exits>(cells, 6).tally.count, 2) << "the two time exits";
    run.lines->lines = {line(11, S::exitShort), line(6, S::stop)};
    run.trades = {lineTrade(FillReason::exitSignal, core::Direction::short_), lineTrade(FillReason::exitSignal),
                  lineTrade(FillReason::timeExit, core::Direction::short_)};
    cells = LineCells::make(run, QString::fromStdString(*run.script));
    EXPECT_EQ(figureAt<LineFigures::Exits>(cells, 11).tally.count, 2) << "short trades only";
    const ExitTally& stops = figureAt<LineFigures::Exits>(cells, 6).tally;
    EXPECT_EQ(stops.count, 0);
    // With no trades there is nothing to average, so the return must be absent and not zero.
    EXPECT_FALSE(stops.averageReturn);
}

TEST(LineCells, CarriedToTheCurrentText) {
    const core::RunFolder run = sampleRun();
    // Two new lines on top, the exit line edited, the rebalance line deleted.
    QString now = "// notes\n// more\n" + QString::fromUtf8(kScript);
    now.replace("exit when r > 70\nrebalance every week\n", "exit when r > 75\n");
    auto cells = LineCells::make(run, now);
    EXPECT_EQ(linesOf(cells), (std::vector<int64_t>{3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(cells.front().line, 3);
    EXPECT_FALSE(cells.front().changed);
    EXPECT_TRUE(cells[6].changed) << "the edited exit line";
    EXPECT_EQ(cells[6].statement, S::exit);
}

TEST(LineCells, FirstResultKeepsItsLineAndOthersGetNone) {
    core::RunFolder run = sampleRun();
    auto universe = run.lines->lines[0];
    universe.securities = std::nullopt;
    auto second = run.lines->lines[1];
    second.line = 3;
    second.lastLine = 3;
    auto reversed = line(5, S::enterLong, 4);  // last line before the first
    reversed.entrySignals = 3;
    run.lines->lines = {run.lines->lines[4], universe, run.lines->lines[2], second, reversed};
    auto cells = LineCells::make(run, QString::fromUtf8(kScript));
    EXPECT_EQ(linesOf(cells), (std::vector<int64_t>{3, 5}));
    EXPECT_TRUE(std::holds_alternative<LineFigures::Values>(cells[0].figure)) << "the first in the file wins";
}

TEST(LineCells, LateTickersNeedAQuotedTickerAndAWellFormedWarning) {
    core::RunFolder run = sampleRun();
    // The results are given in the order 4, 3 and the cells come back as 3, 4. That is why index 0
    // below is the r line and index 1 the spy line.
    run.lines->lines = {run.lines->lines[3], run.lines->lines[2]};
    run.script = std::string(kScript);
    // The lambda captures run by reference and rebuilds the cells on each call, so every change to
    // the warning below takes effect at the next check.
    auto cells = [&] { return LineCells::make(run, QString::fromUtf8(kScript)); };
    EXPECT_TRUE(std::holds_alternative<LineFigures::LateTicker>(cells()[1].figure));
    run.warnings[0].message = "the script reads SYNSPY from 2021";  // no comma
    // A warning that can't be used must not cost the line its cell: it falls back to the ordinary
    // values of the binding.
    EXPECT_TRUE(std::holds_alternative<LineFigures::Values>(cells()[1].figure));
    run.warnings[0].message = "reads SYNSPY, late";
    EXPECT_TRUE(std::holds_alternative<LineFigures::Values>(cells()[1].figure));
    run.warnings[0].message = "the script reads r, late";  // r is in the statement, but not quoted
    EXPECT_TRUE(std::holds_alternative<LineFigures::Values>(cells()[0].figure));
    run.warnings[0].message = "the script reads SYNSPY, late";
    // The message is well formed again, so the code is the one thing left that can disqualify the
    // warning.
    run.warnings[0].code = "SOMETHING_ELSE";
    EXPECT_TRUE(std::holds_alternative<LineFigures::Values>(cells()[1].figure));
}

// Cells need both the result lines and the run's own copy of the script, since that copy is what
// the current text is compared with. Either one missing gives an empty list and no error.
TEST(LineCells, NothingWithoutLinesOrScript) {
    core::RunFolder run = sampleRun();
    run.lines = std::nullopt;
    EXPECT_TRUE(LineCells::make(run, QString::fromUtf8(kScript)).empty());
    run = sampleRun();
    run.script = std::nullopt;
    EXPECT_TRUE(LineCells::make(run, QString::fromUtf8(kScript)).empty());
}
