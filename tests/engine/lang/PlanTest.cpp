// The evaluation plan: function values on hand-computed series, look-backs that agree with the
// check, shared subexpressions, point-in-time prices, timeframes, joins and position programs.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <thread>
#include <span>
#include <utility>

#include "engine/lang/Checker.h"
#include "engine/lang/ColumnPool.h"
#include "engine/lang/Kernels.h"
#include "engine/lang/Plan.h"

using namespace qm::engine::lang;
namespace K = qm::engine::lang::kernels;

namespace {

const double N = std::nan("");

void expectColumn(const std::vector<double>& got, const std::vector<double>& want, double tol = 1e-9) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        if (std::isnan(want[i])) EXPECT_TRUE(std::isnan(got[i])) << "at " << i << ": " << got[i];
        else EXPECT_NEAR(got[i], want[i], tol) << "at " << i;
    }
}

BarColumns daily(const std::vector<double>& close, int32_t firstDay = 20000) {
    BarColumns b;
    for (size_t i = 0; i < close.size(); ++i) {
        b.day.push_back(firstDay + static_cast<int32_t>(i));
        b.stamp.push_back((firstDay + static_cast<int64_t>(i)) * 1440 + 960);
        b.open.push_back(close[i]);
        b.high.push_back(close[i] + 1);
        b.low.push_back(close[i] - 1);
        b.close.push_back(close[i]);
        b.volume.push_back(1000);
    }
    return b;
}

std::string strategyWith(const std::string& body) {
    return "strategy \"T\" {\n  universe all\n  enter when close > 0\n  exit when close < 0\n  size 5%\n" + body + "\n}\n";
}

}  // namespace

TEST(LangKernels, HandComputedValues) {
    expectColumn(K::sma({1, 2, 3, 4, 5}, 3), {N, N, 2, 3, 4});
    expectColumn(K::ema({1, 2, 3, 4, 5}, 3), {N, N, 2, 3, 4});
    expectColumn(K::wma({1, 2, 3}, 3), {N, N, 14.0 / 6});
    expectColumn(K::rsi({1, 2, 1, 2, 3}, 2), {N, N, 50, 75, 87.5});
    expectColumn(K::roc({100, 110, 121}, 1), {N, 0.1, 0.1});
    expectColumn(K::atr({10, 11, 12}, {8, 9, 10}, {9, 10, 11}, 2), {N, N, 2});
    expectColumn(K::trueRange({10, 11, 12}, {8, 9, 10}, {9, 10, 11}), {2, 2, 2});
    expectColumn(K::stdev({1, 2, 3, 4}, 4), {N, N, N, std::sqrt(1.25)});
    expectColumn(K::highest({3, 1, 4, 1, 5}, 2), {N, 3, 4, 4, 5});
    expectColumn(K::lowest({3, 1, 4, 1, 5}, 2), {N, 1, 1, 1, 1});
    expectColumn(K::count({1, N, 1, 0, 1}, 3), {N, N, 2, 1, 2});
    expectColumn(K::crossesAbove({1, 3, 4}, {2, 2, 2}), {N, 1, 0});
    expectColumn(K::percentRank({1, 2, 3, 0}, 2), {N, N, 100, 0});
    expectColumn(K::change({1, 4, 9}, 1), {N, 3, 5});
    expectColumn(K::lag({1, 4, 9}, 2), {N, N, 1});
    expectColumn(K::median({5, 1, 3, 2}, 4), {N, N, N, 2.5});
    expectColumn(K::cmo({1, 2, 1, 3}, 3), {N, N, N, 100.0 * (3 - 1) / 4});
    expectColumn(K::efficiencyRatio({1, 2, 1, 3}, 3), {N, N, N, 2.0 / 4});
    expectColumn(K::ibs({12}, {10}, {11}), {0.5});
    expectColumn(K::ibs({10}, {10}, {10}), {N});
    expectColumn(K::maxDrawdown({10, 12, 9, 11}, 4), {N, N, N, 0.25});
    expectColumn(K::slope({1, 3, 5}, 3), {N, N, 2});
    expectColumn(K::linreg({1, 3, 5}, 3), {N, N, 5});
    expectColumn(K::rSquared({1, 3, 5}, 3), {N, N, 1});
    expectColumn(K::aroonUp({1, 3, 2}, 2), {N, N, 50});
    // An unknown input inside the window makes the window unknown; a smoother keeps its state.
    expectColumn(K::sma({1, N, 3, 4}, 2), {N, N, N, 3.5});
    expectColumn(K::ema({1, 2, 3, N, 5}, 3), {N, N, 2, N, 3.5});
}

// Window sums over whole millionths without factors are summed in integers alone; with a factor
// column of ones they go the general way (a running floating sum beside the exact one). Both give
// the same bits, also with unknowns inside, a value that is no whole millionth, and sums past what
// 64 bits hold.
TEST(LangKernels, WindowSumsWithoutFactorsMatchTheGeneralWayBitForBit) {
    std::vector<double> prices;
    for (int t = 0; t < 9000; ++t) prices.push_back(10 + 0.000001 * ((t * 7919) % 1000003) + (t % 97) * 0.01);
    std::vector<double> gaps = prices;
    for (size_t t = 50; t < gaps.size(); t += 613) gaps[t] = N;
    std::vector<double> loose = gaps;
    loose[4000] = 1.0 / 3;
    std::vector<double> huge(40, 3.9e12);
    for (const auto* x : {&prices, &gaps, &loose, &huge})
        for (int64_t n : {1, 2, 30, 200, 5000}) {
            const std::vector<double> ones(x->size(), 1.0);
            for (bool mean : {true, false}) {
                const auto fast = mean ? K::sma(*x, n) : K::sum(*x, n);
                const auto general = mean ? K::sma(*x, n, ones, 1) : K::sum(*x, n, ones, 1);
                ASSERT_EQ(fast.size(), general.size());
                for (size_t t = 0; t < fast.size(); ++t)
                    ASSERT_EQ(std::bit_cast<uint64_t>(fast[t]), std::bit_cast<uint64_t>(general[t])) << "n " << n << " at " << t;
            }
        }
}

// The close's window sums and rates of change read its stored whole millionths in place of
// working them out again from the prices: the same bits either way, for prices of every size and
// sign, zeros among them, and millionths too large to read back exactly (worked out as before).
TEST(LangKernels, StoredMillionthsGiveTheSameBitsAsThePrices) {
    uint64_t x = 88172645463325252ull;
    std::vector<int64_t> walk;
    for (int t = 0, p = 40'000'000; t < 3000; ++t) {
        x ^= x << 13, x ^= x >> 7, x ^= x << 17;
        p = std::max(1, p + static_cast<int>(x % 1'000'001) - 500'000);
        walk.push_back(p);
    }
    std::vector<int64_t> withZeros = walk;
    for (size_t t = 7; t < withZeros.size(); t += 211) withZeros[t] = 0;
    std::vector<int64_t> negative;
    for (int64_t v : walk) negative.push_back(v - 60'000'000);
    std::vector<int64_t> cents;
    for (int t = 0; t < 500; ++t) cents.push_back(1 + t % 9);
    std::vector<int64_t> large;
    for (int t = 0; t < 500; ++t) large.push_back((int64_t{1} << 49) + 977 * t);
    std::vector<int64_t> tooLarge = large;
    tooLarge[250] = (int64_t{3} << 60) + 1;
    for (const auto* stored : {&walk, &withZeros, &negative, &cents, &large, &tooLarge}) {
        std::vector<double> prices;
        for (int64_t v : *stored) prices.push_back(static_cast<double>(v) / 1e6);
        for (int64_t n : {1, 2, 20, 300, 1000}) {  // 1000: longer than some columns
            const std::span<const int64_t> s(*stored);
            const std::pair<std::vector<double>, std::vector<double>> cases[] = {
                {K::sma(prices, n, {}, 1, s), K::sma(prices, n, {}, 1)},
                {K::sum(prices, n, {}, 1, s), K::sum(prices, n, {}, 1)},
                {K::roc(prices, n, {}, 1, s), K::roc(prices, n, {}, 1)},
            };
            for (const auto& [read, workedOut] : cases) {
                ASSERT_EQ(read.size(), workedOut.size());
                for (size_t t = 0; t < read.size(); ++t)
                    ASSERT_EQ(std::bit_cast<uint64_t>(read[t]), std::bit_cast<uint64_t>(workedOut[t]))
                        << "stored " << (*stored)[t] << ", n " << n << " at " << t;
            }
        }
    }
}

// A finished column's buffer goes back to the pool of the thread that lets go of it last, so that
// the next column made there takes it; a thread without a pool of its own frees it without making one.
TEST(LangKernels, AFinishedColumnsBufferIsTakenAgain) {
    std::thread([] {
        auto column = pooledColumn(columnPool().take(5000, 1.5));
        const double* buffer = column->data();
        column.reset();
        const auto next = columnPool().take(4000);
        EXPECT_EQ(next.data(), buffer);
        EXPECT_EQ(next.size(), 4000u);
        auto kept = pooledColumn(std::vector<double>(300, 2.0));
        std::thread([&] {
            kept.reset();
            EXPECT_FALSE(columnPoolMade());
        }).join();
    }).join();
}

// Buffers given to the pool that no column took since the last look are handed back to the
// allocator; those taken and given again stay, newest first out.
TEST(LangKernels, APoolLetsGoOfBuffersNoColumnTook) {
    std::thread([] {
        ColumnPool& pool = columnPool();
        auto give = [&](size_t n) {
            std::vector<double> c(n, 1.0);
            const double* at = c.data();
            pool.give(std::move(c));
            return at;
        };
        const double* oldest = give(100);
        const double* older = give(200);
        const double* old = give(300);
        pool.letGoUntaken();  // the first look: from here on, what isn't taken goes
        EXPECT_EQ(pool.free.size(), 3u);
        EXPECT_EQ(pool.bytes, 600 * sizeof(double));

        std::vector<double> taken = pool.take(250);
        EXPECT_EQ(taken.data(), old);
        pool.give(std::move(taken));
        const double* fresh = give(50);
        pool.letGoUntaken();
        ASSERT_EQ(pool.free.size(), 2u);
        EXPECT_EQ(pool.bytes, 350 * sizeof(double));
        for (const auto& c : pool.free) EXPECT_TRUE(c.data() != oldest && c.data() != older);
        std::vector<double> newest = pool.take(10), next = pool.take(10);
        EXPECT_EQ(newest.data(), fresh);
        EXPECT_EQ(next.data(), old);
        pool.give(std::move(next));
        pool.give(std::move(newest));
        pool.letGoUntaken();
        EXPECT_EQ(pool.free.size(), 2u);

        // No column took either since: both go.
        pool.letGoUntaken();
        EXPECT_TRUE(pool.free.empty());
        EXPECT_EQ(pool.bytes, 0u);
    }).join();
}

TEST(LangKernels, CrossSections) {
    expectColumn(K::rankPct({10, 20, 20, 30, N}), {0, 50, 50, 100, N});
    expectColumn(K::rankPct({7}), {50});
    expectColumn(K::bucket({5, 1, 3, 2}, {1, 2, 3, 4}, 2), {2, 1, 2, 1});
    expectColumn(K::csZscore({1, 3}), {-1, 1});
    expectColumn(K::csZscore({2, 2}), {N, N});
}

// Every function's first known value comes exactly when the check's look-back says.
TEST(LangPlan, FirstKnownBarMatchesTheCheckedLookback) {
    std::vector<double> closes;
    for (int i = 0; i < 400; ++i) closes.push_back(100 + 10 * std::sin(i * 0.37) + 0.05 * i + (i % 7) * 0.3);
    BarColumns bars = daily(closes);
    for (size_t i = 0; i < bars.size(); ++i) bars.volume[i] = 1000 + 37 * (i % 11);
    for (const auto& f : functions()) {
        if (f.timeframe || f.crossSection || f.fn == Fn::series || f.fn == Fn::min || f.fn == Fn::max || f.fn == Fn::abs ||
            f.fn == Fn::crosses_above || f.fn == Fn::crosses_below || f.fn == Fn::count || f.fn == Fn::adv)
            continue;
        std::string call = std::string(f.name) + "(";
        for (size_t k = 0; k < f.args.size() && k < static_cast<size_t>(f.requiredArgs()); ++k) {
            if (k) call += ", ";
            call += f.args[k].kind == ArgKind::Series ? "close" : "5";
        }
        call += ")";
        std::string text = strategyWith("  x = " + call);
        Analysis a = analyse(text);
        ASSERT_TRUE(a.check.ok) << call << " " << qm::core::dumpCompact(a.check.toJson());
        Plan plan = Plan::compile(a, {});
        PlanInputs in;
        in.securities.push_back({1, &bars, {}});
        Evaluation ev = plan.evaluate(in);
        int out = -1;
        for (size_t o = 0; o < plan.outputs().size(); ++o)
            if (plan.outputs()[o].name == "x") out = static_cast<int>(o);
        ASSERT_GE(out, 0);
        const auto& col = ev.column(out, 0);
        int64_t first = -1;
        for (size_t t = 0; t < col.size(); ++t)
            if (!std::isnan(col[t])) { first = static_cast<int64_t>(t); break; }
        // true_range is high − low on a security's first bar; its span of 2 counts the previous close.
        if (f.fn == Fn::true_range) EXPECT_EQ(first + 1, 1) << call;
        else EXPECT_EQ(first + 1, *a.check.lookbackBars) << call;
        for (size_t t = static_cast<size_t>(std::max<int64_t>(first, 0)); t < col.size(); ++t)
            if (std::isnan(col[t]) && f.fn != Fn::r_squared) { ADD_FAILURE() << call << " unknown again at " << t; break; }
    }
}

TEST(LangPlan, SharedSubexpressionsAndSignals) {
    std::string text = strategyWith("  a = sma(close, 3)\n  b = sma(close, 3) > close\n  enter long when close > sma(close, 3)");
    Analysis a = analyse(text);
    ASSERT_TRUE(a.check.ok) << qm::core::dumpCompact(a.check.toJson());
    Plan plan = Plan::compile(a, {});
    int smas = 0;
    for (const auto& n : plan.nodes()) smas += n.op == Op::Func && n.fn == Fn::sma;
    EXPECT_EQ(smas, 1);
    BarColumns bars = daily({1, 2, 3, 10, 1});
    PlanInputs in;
    in.securities.push_back({1, &bars, {}});
    Evaluation ev = plan.evaluate(in);
    int enter = -1;
    for (size_t o = 0; o < plan.outputs().size(); ++o)
        if (plan.outputs()[o].role == Role::EnterLong && plan.outputs()[o].line == 8) enter = static_cast<int>(o);
    ASSERT_GE(enter, 0);
    expectColumn(ev.column(enter, 0), {N, N, 1, 1, 0});
}

TEST(LangPlan, PricesArePointInTime) {
    // A 2-for-1 split between bar 1 and bar 2: traded closes 100, 102, 51, 52.
    BarColumns b = daily({50, 51, 51, 52});
    b.factor = {2, 2, 1, 1};
    Analysis a = analyse(strategyWith("  cheap = close > $60\n  avg = sma(close, 2)"));
    ASSERT_TRUE(a.check.ok) << qm::core::dumpCompact(a.check.toJson());
    Plan plan = Plan::compile(a, {});
    PlanInputs in;
    in.securities.push_back({1, &b, {}});
    Evaluation ev = plan.evaluate(in);
    int cheap = -1, avg = -1;
    for (size_t o = 0; o < plan.outputs().size(); ++o) {
        if (plan.outputs()[o].name == "cheap") cheap = static_cast<int>(o);
        if (plan.outputs()[o].name == "avg") avg = static_cast<int>(o);
    }
    expectColumn(ev.column(cheap, 0), {1, 1, 0, 0});
    expectColumn(ev.column(avg, 0), {N, 101, 51, 51.5});
}

TEST(LangPlan, WeeklyValuesChangeAtTheWeeksLastClose) {
    // Days 20004 (Mon) … 20015 (Fri of the next week), weekdays only.
    std::vector<int32_t> days = {20004, 20005, 20006, 20007, 20008, 20011, 20012, 20013, 20014, 20015};
    BarColumns b;
    for (size_t i = 0; i < days.size(); ++i) {
        double c = 10 + static_cast<double>(i);
        b.day.push_back(days[i]);
        b.stamp.push_back(days[i] * 1440LL + 960);
        b.open.push_back(c); b.high.push_back(c); b.low.push_back(c); b.close.push_back(c); b.volume.push_back(1);
    }
    Analysis a = analyse(strategyWith("  w = weekly(close)"));
    ASSERT_TRUE(a.check.ok) << qm::core::dumpCompact(a.check.toJson());
    Plan plan = Plan::compile(a, {});
    PlanInputs in;
    in.securities.push_back({1, &b, {}});
    Evaluation ev = plan.evaluate(in);
    expectColumn(ev.column(plan.output(Role::Binding), 0), {N, N, N, N, 14, 14, 14, 14, 14, 19});
}

// On daily bars each bar is its own day: `daily(x)` is x, bar for bar (unknown where x is), and
// `adv` reads the same bars' sessions.
TEST(LangPlan, DailyOfDailyBarsIsTheBarsThemselves) {
    BarColumns b = daily({10, 11, 9, 12, 13, 11, 14});
    PlanInputs in;
    in.securities.push_back({1, &b, {}});
    auto binding = [&](const std::string& expr) {
        Analysis a = analyse(strategyWith("  w = " + expr));
        EXPECT_TRUE(a.check.ok) << expr << ": " << qm::core::dumpCompact(a.check.toJson());
        Plan plan = Plan::compile(a, {});
        Evaluation ev = plan.evaluate(in);
        return ev.column(plan.output(Role::Binding), 0);
    };
    struct Case {
        std::string expr;
        std::vector<double> want;
    };
    const std::vector<Case> cases = {
        {"daily(close)", {10, 11, 9, 12, 13, 11, 14}},
        {"daily(sma(close, 3))", {N, N, 10, 32.0 / 3, 34.0 / 3, 12, 38.0 / 3}},
        // The mean of close × volume (1,000 a bar) over the last two days, today included.
        {"adv(2)", {N, 10500, 10000, 10500, 12500, 12000, 12500}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expr);
        expectColumn(binding(c.expr), c.want);
    }
}

TEST(LangPlan, NamedTickersJoinAsOfAndRunOnTheirOwnBars) {
    BarColumns spy = daily({10, 11, 12, 13, 14}, 20000);
    BarColumns own = daily({1, 2, 3}, 20002);  // starts two days later
    Analysis a = analyse(strategyWith("  up = sma(close(\"SPY\"), 3)"));
    ASSERT_TRUE(a.check.ok) << qm::core::dumpCompact(a.check.toJson());
    Plan plan = Plan::compile(a, {});
    PlanInputs in;
    in.securities.push_back({1, &own, {}});
    in.ticker = [&](std::string_view t) -> const BarColumns* { return t == "SPY" ? &spy : nullptr; };
    Evaluation ev = plan.evaluate(in);
    // SPY's own 3-bar average, already known on the security's first bar.
    expectColumn(ev.column(plan.output(Role::Binding), 0), {11, 12, 13});
}

TEST(LangPlan, CrossSectionRanksMembersOfTheSameBar) {
    BarColumns a1 = daily({1, 5}), a2 = daily({2, 4}), a3 = daily({3, 3});
    Analysis a = analyse(strategyWith("  r = rank_pct(close)"));
    ASSERT_TRUE(a.check.ok);
    Plan plan = Plan::compile(a, {});
    PlanInputs in;
    in.securities = {{1, &a1, {}}, {2, &a2, {}}, {3, &a3, {1, 0}}};
    Evaluation ev = plan.evaluate(in);
    int r = plan.output(Role::Binding);
    expectColumn(ev.column(r, 0), {0, 100});
    expectColumn(ev.column(r, 1), {50, 0});
    expectColumn(ev.column(r, 2), {100, N});
}

TEST(LangPlan, PositionProgramsReadBarsHeld) {
    Analysis a = analyse(
        "strategy \"T\" {\n  universe all\n  enter when close > 0\n  exit when bars_held >= 3 and close > 2\n  size 5%\n"
        "  stop stop_pct%\n  param stop_pct = 8 in 4..16 step 2\n}\n");
    ASSERT_TRUE(a.check.ok) << qm::core::dumpCompact(a.check.toJson());
    Plan plan = Plan::compile(a, {{"stop_pct", 12}});
    EXPECT_EQ(plan.settings().stop.kind, StrategySettings::Level::Kind::Percent);
    EXPECT_NEAR(plan.settings().stop.pct, 0.12, 1e-12);
    int exit = plan.output(Role::Exit);
    ASSERT_GE(exit, 0);
    int prog = plan.outputs()[static_cast<size_t>(exit)].program;
    ASSERT_GE(prog, 0);
    BarColumns b = daily({1, 3, 3});
    PlanInputs in;
    in.securities.push_back({1, &b, {}});
    Evaluation ev = plan.evaluate(in);
    EXPECT_EQ(ev.position(prog, 0, 1, 3), 1.0);
    EXPECT_EQ(ev.position(prog, 0, 1, 2), 0.0);
    EXPECT_EQ(ev.position(prog, 0, 0, 5), 0.0);
}

TEST(LangPlan, SettingsOfTheExamples) {
    Analysis a = analyse(
        "strategy \"T\" {\n  universe all\n  enter when close > 0\n  size equal weight, max 10 positions\n"
        "  rebalance every month, band 20%, keep top 20\n  rank by close\n  max bars hold\n  param hold = 5 in 1..10\n}\n");
    ASSERT_TRUE(a.check.ok) << qm::core::dumpCompact(a.check.toJson());
    Plan plan = Plan::compile(a, {{"hold", 7.4}});
    const auto& s = plan.settings();
    EXPECT_EQ(s.maxPositions, 10);
    ASSERT_TRUE(s.rebalance);
    EXPECT_EQ(s.rebalance->days, 21);
    EXPECT_NEAR(*s.rebalance->band, 0.2, 1e-12);
    EXPECT_EQ(s.rebalance->keep, 20);
    EXPECT_EQ(s.maxBars, 7);  // a whole param rounds half away from zero
    EXPECT_TRUE(s.longSide);
    EXPECT_FALSE(s.shortSide);
}

TEST(LangPlan, ScriptsWithErrorsDoNotCompile) {
    Analysis a = analyse(strategyWith("  x = clsoe"));
    EXPECT_THROW(Plan::compile(a, {}), PlanError);
}

// The evaluator reads roc's column as it comes, without making its values canonical again: every
// value it writes is finite or the canonical unknown, bit for bit, whatever the prices hold (zeros,
// infinities, unknowns of any sign, rates beyond the largest double), on each of its paths (stored
// whole prices, prices of whole millionths with and without splits, other numbers).
TEST(LangKernels, RocWritesOnlyFiniteValuesOrTheCanonicalUnknown) {
    const double inf = std::numeric_limits<double>::infinity();
    const double huge = std::numeric_limits<double>::max();
    const uint64_t unknownBits = std::bit_cast<uint64_t>(K::unknown());
    auto canonical = [&](const std::vector<double>& c) {
        for (double v : c)
            if (!std::isfinite(v) && std::bit_cast<uint64_t>(v) != unknownBits) return false;
        return true;
    };
    struct Case {
        const char* name;
        std::vector<double> x;
        std::vector<double> factor;
        int degree;
    };
    const std::vector<double> awkward = {1.5, 0, -0.0, 2, inf, 3, -inf, 4, -N, N, 5e-300, 1e300, huge, -huge, 0.25, 7};
    const std::vector<double> prices = {10.5, 0, 11.25, 12, 0, 0, 13.125, 1e12, 0.000001, 9};
    const Case cases[] = {
        {"other numbers, a price", awkward, {}, 1},
        {"other numbers, no degree", awkward, {}, 0},
        {"whole millionths", prices, {}, 1},
        {"whole millionths with a split", prices, {1, 1, 1, 2, 2, 2, 2, 0.5, 0.5, 0.5}, 1},
        {"whole millionths, unknowns among them", {10, N, 0, 12, -N, 3}, {}, 1},
    };
    for (const Case& c : cases)
        for (int64_t n : {1, 2, 3, 40}) {
            const std::vector<double> r = K::roc(c.x, n, c.factor, c.degree);
            EXPECT_EQ(r.size(), c.x.size()) << c.name << ", n " << n;
            EXPECT_TRUE(canonical(r)) << c.name << ", n " << n;
        }
    // Stored millionths, as a store's closes come.
    std::vector<int64_t> stored = {10'500'000, 0, 11'250'000, 0, 12'000'000, 4'000'000'000'000'000};
    std::vector<double> x;
    for (int64_t v : stored) x.push_back(static_cast<double>(v) / 1e6);
    for (int64_t n : {1, 2})
        EXPECT_TRUE(canonical(K::roc(x, n, {}, 1, std::span<const int64_t>(stored)))) << "stored, n " << n;
}
