// Columns shared across plans of one script: which nodes depend on no param, and evaluations that
// give the same bytes with and without a shared store, on one thread or several at once.
#include <gtest/gtest.h>

#include <bit>
#include <atomic>
#include <cmath>
#include <latch>
#include <thread>

#include "engine/lang/Checker.h"
#include "engine/lang/ColumnPool.h"
#include "engine/lang/Plan.h"

using namespace qm::engine::lang;

namespace {

std::string sharedScript(const std::string& body) {
    return "strategy \"T\" {\n  universe all\n  enter when close > 0\n  exit when close < 0\n  size 5%\n"
           "  param n = 5 in 2..20 step 1\n  param lvl = 10 in 0..100 step 1\n" +
           body + "\n}\n";
}

BarColumns sharedBars(uint64_t seed, size_t n) {
    BarColumns b;
    double p = 50;
    for (size_t i = 0; i < n; ++i) {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        p = std::max(1.0, p + static_cast<double>(seed >> 40) / static_cast<double>(1ull << 24) - 0.5);
        b.day.push_back(20000 + static_cast<int32_t>(i));
        b.stamp.push_back((20000 + static_cast<int64_t>(i)) * 1440 + 960);
        b.open.push_back(p);
        b.high.push_back(p + 1);
        b.low.push_back(p - 1);
        b.close.push_back(p);
        b.volume.push_back(1000 + static_cast<double>(i % 7));
    }
    return b;
}

// Every output column of every security, as bits (NaN included).
std::vector<std::vector<uint64_t>> sharedBits(const Plan& plan, const Evaluation& ev, size_t securities) {
    std::vector<std::vector<uint64_t>> out;
    for (size_t o = 0; o < plan.outputs().size(); ++o)
        for (size_t s = 0; s < securities; ++s) {
            std::vector<uint64_t> bits;
            for (double v : ev.column(static_cast<int>(o), s)) bits.push_back(std::bit_cast<uint64_t>(v));
            out.push_back(std::move(bits));
        }
    return out;
}

struct SharedFixture {
    std::vector<BarColumns> bars;
    PlanInputs inputs(SharedColumns* shared) const {
        PlanInputs in;
        for (size_t i = 0; i < bars.size(); ++i) in.securities.push_back({static_cast<int64_t>(i + 1), &bars[i], {}});
        in.shared = shared;
        return in;
    }
};

SharedFixture sharedFixture() {
    SharedFixture f;
    for (uint64_t s = 1; s <= 3; ++s) f.bars.push_back(sharedBars(s, 300));
    return f;
}

const std::string kBody =
    "  slow sma(close, 30)\n  fast rsi(close, n)\n  band close > slow and fast < lvl\n"
    "  wk weekly(sma(close, 4))\n  rank by roc(close, 10)\n  stop 5%";

}  // namespace

TEST(SharedColumns, OnlyColumnsWithoutParamsOnTheSecuritysOwnBarsAreShared) {
    struct Case {
        const char* expr;
        bool shared;
    };
    const Case cases[] = {
        {"sma(close, 20)", true},
        {"sma(close, 20) > 5", true},
        {"weekly(sma(close, 4))", true},
        {"rsi(close, n)", false},
        {"close > lvl", false},
        {"sma(close, 20) + n", false},
        {"sma(close, n + 1)", false},
        {"close[n]", false},
        {"close(\"OTHER\") > 0", false},
        {"rank_pct(close)", false},
    };
    for (const Case& c : cases) {
        const Analysis a = analyse(sharedScript(std::string("  x ") + c.expr));
        ASSERT_TRUE(a.check.errors().empty()) << c.expr << ": " << a.check.errors().front().message;
        const Plan plan = Plan::compile(a, {});
        bool found = false;
        for (const auto& o : plan.outputs())
            if (o.role == Role::Binding && o.name == "x") {
                ASSERT_GE(o.node, 0) << c.expr;
                EXPECT_EQ(plan.nodes()[static_cast<size_t>(o.node)].shared, c.shared) << c.expr;
                found = true;
            }
        EXPECT_TRUE(found) << c.expr;
    }
}

TEST(SharedColumns, EvaluationsGiveTheSameBytesAndKeepOnlyParamFreeColumns) {
    const SharedFixture f = sharedFixture();
    const Analysis a = analyse(sharedScript(kBody));
    ASSERT_TRUE(a.check.errors().empty());
    SharedColumns shared;
    size_t kept = 0;
    for (double n : {3.0, 7.0, 12.0}) {
        for (double lvl : {20.0, 45.0}) {
            const Plan plan = Plan::compile(a, {{"n", n}, {"lvl", lvl}});
            const auto alone = plan.evaluate(f.inputs(nullptr));
            const auto withShared = plan.evaluate(f.inputs(&shared));
            EXPECT_EQ(sharedBits(plan, withShared, 3), sharedBits(plan, alone, 3)) << n << " " << lvl;
            if (kept == 0) {
                kept = shared.size();
                EXPECT_GT(kept, 0u);
                EXPECT_EQ(kept % 3, 0u) << "a column per security";
            }
            EXPECT_EQ(shared.size(), kept) << "a param-dependent column was kept (n " << n << ", lvl " << lvl << ")";
        }
    }
    EXPECT_GT(shared.bytes(), 0u);
}

TEST(SharedColumns, ThreadsFillingOneStoreGetTheSameBytes) {
    const SharedFixture f = sharedFixture();
    const Analysis a = analyse(sharedScript(kBody));
    ASSERT_TRUE(a.check.errors().empty());
    std::vector<Plan> plans;
    std::vector<std::vector<std::vector<uint64_t>>> want;
    for (double n = 2; n <= 9; ++n) {
        plans.push_back(Plan::compile(a, {{"n", n}, {"lvl", 10 * n}}));
        want.push_back(sharedBits(plans.back(), plans.back().evaluate(f.inputs(nullptr)), 3));
    }
    for (size_t maxBytes : {SharedColumns::defaultMaxBytes, size_t{0}}) {
        SharedColumns shared(maxBytes);
        std::vector<std::vector<std::vector<uint64_t>>> got(plans.size());
        std::vector<std::thread> pool;
        for (size_t t = 0; t < 4; ++t)
            pool.emplace_back([&, t] {
                for (size_t i = t; i < plans.size(); i += 4) got[i] = sharedBits(plans[i], plans[i].evaluate(f.inputs(&shared)), 3);
            });
        for (auto& th : pool) th.join();
        for (size_t i = 0; i < plans.size(); ++i) EXPECT_EQ(got[i], want[i]) << "plan " << i << ", budget " << maxBytes;
        if (maxBytes == 0) {
            EXPECT_EQ(shared.size(), 0u) << "nothing is kept without a budget";
        }
    }
}

// Threads that ask for the same columns at once, none made yet, get one column each, made once,
// and the store counts each once; without a budget each asker makes its own and nothing is kept.
TEST(SharedColumns, ThreadsAskingAtOnceMakeEachColumnOnce) {
    constexpr size_t kThreads = 8;
    const std::vector<int64_t> ids{11, 12, 13};
    for (size_t maxBytes : {SharedColumns::defaultMaxBytes, size_t{0}}) {
        SharedColumns shared(maxBytes);
        std::atomic<int> made{0};
        std::latch start(kThreads);
        std::vector<std::vector<SharedColumns::Column>> got(kThreads);
        std::vector<std::thread> pool;
        for (size_t t = 0; t < kThreads; ++t)
            pool.emplace_back([&, t] {
                start.arrive_and_wait();
                SharedColumns::Table& table = shared.table("sma(close,5)");
                for (int64_t id : ids)
                    got[t].push_back(shared.get(table, id, [&] {
                        ++made;
                        return std::vector<double>(100, static_cast<double>(id));
                    }));
            });
        for (auto& th : pool) th.join();
        for (size_t t = 0; t < kThreads; ++t)
            for (size_t i = 0; i < ids.size(); ++i) {
                ASSERT_TRUE(got[t][i]);
                EXPECT_EQ(*got[t][i], std::vector<double>(100, static_cast<double>(ids[i])));
                if (maxBytes > 0) EXPECT_EQ(got[t][i], got[0][i]) << "thread " << t << " got a column of its own";
            }
        if (maxBytes > 0) {
            EXPECT_EQ(made.load(), 3);
            EXPECT_EQ(shared.size(), 3u);
            EXPECT_EQ(shared.bytes(), 3 * 100 * sizeof(double));
        } else {
            EXPECT_EQ(made.load(), static_cast<int>(kThreads * ids.size()));
            EXPECT_EQ(shared.size(), 0u);
        }
    }
}

// Securities with splits: prices compared with money and price outputs (the trend binding, the
// stop level) change basis bar by bar. The point-in-time columns of nodes without params are kept
// with the rest, and evaluations read them for the same bytes as evaluations alone, whatever the
// params; a security without a factor keeps no such column.
TEST(SharedColumns, ChangesOfBasisAreKeptAndGiveTheSameBytes) {
    SharedFixture f = sharedFixture();
    for (size_t s = 0; s < 2; ++s) {
        BarColumns& b = f.bars[s];
        b.factor.assign(b.size(), 1.0);
        for (size_t t = 0; t < b.size() / (s + 2); ++t) b.factor[t] = s == 0 ? 0.5 : 0.25;  // splits late in the bars
    }
    const Analysis a = analyse(sharedScript(
        "  slow sma(close, 30)\n  cheap close < $40 and slow > $30\n  fast rsi(close, n)\n  band cheap or fast < lvl\n"
        "  rank by -fast\n  stop at slow - $2"));
    ASSERT_TRUE(a.check.errors().empty()) << a.check.errors().front().message;
    SharedColumns shared;
    SharedColumns noFactors;
    const SharedFixture plain = sharedFixture();
    size_t kept = 0;
    for (double n : {3.0, 9.0}) {
        for (double lvl : {15.0, 60.0}) {
            const Plan plan = Plan::compile(a, {{"n", n}, {"lvl", lvl}});
            const auto alone = plan.evaluate(f.inputs(nullptr));
            const auto withShared = plan.evaluate(f.inputs(&shared));
            EXPECT_EQ(sharedBits(plan, withShared, 3), sharedBits(plan, alone, 3)) << n << " " << lvl;
            EXPECT_EQ(sharedBits(plan, plan.evaluate(f.inputs(&shared)), 3), sharedBits(plan, alone, 3)) << "read back, " << n << " " << lvl;
            plan.evaluate(plain.inputs(&noFactors));
            if (kept == 0) kept = shared.size();
            EXPECT_EQ(shared.size(), kept) << "a param-dependent column was kept (n " << n << ", lvl " << lvl << ")";
        }
    }
    // The two securities with factors keep their changes of basis besides the columns all three keep.
    EXPECT_GT(kept, noFactors.size());
    EXPECT_EQ((kept - noFactors.size()) % 2, 0u);
}

// `and` and `or` over conditions that hold, fail or are unknown, every pair of them in turn over
// more bars than one wide step takes (and a tail): false decides `and` and true decides `or`
// whatever the other side is; otherwise an unknown side makes the result unknown.
TEST(SharedColumns, AndAndOrDecideByTheirThreeValues) {
    const double U = std::nan("");
    const double states[] = {1, 0, U};
    const double wantAnd[3][3] = {{1, 0, U}, {0, 0, 0}, {U, 0, U}};
    const double wantOr[3][3] = {{1, 1, 1}, {1, 0, U}, {1, U, U}};
    BarColumns b = sharedBars(5, 9 * 4 + 5);
    std::vector<double> x, y, both, either;
    for (size_t t = 0; t < b.size(); ++t) {
        const size_t i = (t * 7 + t / 9) % 3, j = (t + t / 3) % 3;  // every pair, in an order that isn't a pattern of 8
        x.push_back(states[i] == 1 ? 5 : states[i] == 0 ? -5 : U);
        y.push_back(states[j] == 1 ? 5 : states[j] == 0 ? -5 : U);
        both.push_back(wantAnd[i][j]);
        either.push_back(wantOr[i][j]);
    }
    b.series["x"] = x;
    b.series["y"] = y;
    const Analysis a = analyse(sharedScript("  both series(\"x\") > 0 and series(\"y\") > 0\n  either series(\"x\") > 0 or series(\"y\") > 0"));
    ASSERT_TRUE(a.check.errors().empty()) << a.check.errors().front().message;
    const Plan plan = Plan::compile(a, {});
    PlanInputs in;
    in.securities.push_back({1, &b, {}});
    const Evaluation ev = plan.evaluate(in);
    size_t seen = 0;
    for (size_t o = 0; o < plan.outputs().size(); ++o) {
        const auto& out = plan.outputs()[o];
        if (out.role != Role::Binding || (out.name != "both" && out.name != "either")) continue;
        ++seen;
        const auto& want = out.name == "both" ? both : either;
        const auto& got = ev.column(static_cast<int>(o), 0);
        ASSERT_EQ(got.size(), want.size());
        for (size_t t = 0; t < want.size(); ++t) {
            if (std::isnan(want[t])) EXPECT_TRUE(std::isnan(got[t])) << out.name << " at " << t << ": " << got[t];
            else EXPECT_EQ(got[t], want[t]) << out.name << " at " << t;
        }
    }
    EXPECT_EQ(seen, 2u);
}

// A column taken from a thread's pool comes from a buffer that holds as many values already when
// one of the last given does, its values left as they were rather than cleared to grow a shorter
// buffer; what the pool hands back later is what it was given, and buffers none took go.
TEST(SharedColumns, APoolTakesABufferLongEnoughBeforeAShorterOne) {
    ColumnPool pool;
    auto filled = [](size_t n, double v) { return std::vector<double>(n, v); };
    pool.give(filled(300, 3));
    pool.give(filled(500, 5));
    pool.give(filled(100, 1));  // the last given, too short for 400
    const double* five = pool.free[1].data();
    std::vector<double> c = pool.take(400);
    ASSERT_EQ(c.size(), 400u);
    EXPECT_EQ(c.data(), five);
    EXPECT_EQ(c, filled(400, 5)) << "its values were cleared";
    // The short one is still there, and is the one taken for a short column.
    std::vector<double> d = pool.take(50);
    EXPECT_EQ(d, filled(50, 1));
    // None is long enough: the last is grown.
    std::vector<double> e = pool.take(1000);
    ASSERT_EQ(e.size(), 1000u);
    EXPECT_EQ(e[0], 3);
    EXPECT_TRUE(pool.free.empty());
    EXPECT_EQ(pool.bytes, 0u);
    // Buffers given and left untaken since the last letting go are let go, also when a longer one
    // is taken from before the last.
    pool.give(std::move(c));
    pool.give(std::move(d));
    pool.letGoUntaken();  // none given since the one before: none goes
    ASSERT_EQ(pool.free.size(), 2u);
    std::vector<double> f = pool.take(300);  // the 400, from before the 50
    EXPECT_EQ(f.data(), five);
    pool.give(std::move(e));
    pool.letGoUntaken();  // the 50, untaken since the last letting go
    ASSERT_EQ(pool.free.size(), 1u);
    EXPECT_EQ(pool.free[0].size(), 1000u);
    (void)pool.take(10);
    pool.give(filled(20, 2));
    pool.letGoUntaken();  // the 1000 was taken: the 20 given after it stays
    ASSERT_EQ(pool.free.size(), 1u);
    EXPECT_EQ(pool.free[0].size(), 20u);
}

// Outputs the caller leaves out come back empty, the others the same bytes as a whole evaluation;
// what only the left-out outputs read is not evaluated at all, so no column of it is kept.
TEST(SharedColumns, LeftOutOutputsLeaveTheOthersAsTheyAreAndTheirOwnNodesUnmade) {
    const SharedFixture f = sharedFixture();
    const Analysis a = analyse(sharedScript("  slow sma(close, 30)\n  fast rsi(close, n)\n  only sma(close, 45) > slow\n"
                                            "  band close > slow and fast < lvl\n  rank by -fast"));
    ASSERT_TRUE(a.check.errors().empty()) << a.check.errors().front().message;
    const Plan plan = Plan::compile(a, {{"n", 4}, {"lvl", 40}});
    int only = -1;
    for (size_t o = 0; o < plan.outputs().size(); ++o)
        if (plan.outputs()[o].role == Role::Binding && plan.outputs()[o].name == "only") only = static_cast<int>(o);
    ASSERT_GE(only, 0);
    const auto want = sharedBits(plan, plan.evaluate(f.inputs(nullptr)), 3);
    SharedColumns whole, part;
    plan.evaluate(f.inputs(&whole));
    for (SharedColumns* shared : {static_cast<SharedColumns*>(nullptr), &part}) {
        PlanInputs in = f.inputs(shared);
        in.outputsLeftOut.assign(plan.outputs().size(), 0);
        in.outputsLeftOut[static_cast<size_t>(only)] = 1;
        const auto got = sharedBits(plan, plan.evaluate(in), 3);
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < got.size(); ++i) {
            const bool leftOut = i / 3 == static_cast<size_t>(only);
            if (leftOut) EXPECT_TRUE(got[i].empty()) << "output " << i / 3 << ", security " << i % 3;
            else EXPECT_EQ(got[i], want[i]) << "output " << i / 3 << ", security " << i % 3;
        }
    }
    // sma(close, 45) and its comparison are read by the left-out output alone.
    EXPECT_LT(part.size(), whole.size());
    EXPECT_EQ((whole.size() - part.size()) % 3, 0u);
}

// A param-free comparison that a node with params reads is kept at that edge: later evaluations
// read it for the same bytes whatever the params, and no column with a param is kept.
TEST(SharedColumns, TheEdgeOfWhatNoParamChangesIsKeptForTheSameBytes) {
    const SharedFixture f = sharedFixture();
    const Analysis a = analyse(sharedScript("  slow sma(close, 30)\n  up close > slow and slow > close[5]\n"
                                            "  band up and rsi(close, n) < lvl"));
    ASSERT_TRUE(a.check.errors().empty()) << a.check.errors().front().message;
    const Analysis bare = analyse(sharedScript("  slow sma(close, 30)\n  band rsi(close, n) < lvl"));
    ASSERT_TRUE(bare.check.errors().empty());
    SharedColumns shared, indicatorsOnly;
    for (double n : {3.0, 8.0})
        for (double lvl : {20.0, 70.0}) {
            const Plan plan = Plan::compile(a, {{"n", n}, {"lvl", lvl}});
            const auto alone = sharedBits(plan, plan.evaluate(f.inputs(nullptr)), 3);
            EXPECT_EQ(sharedBits(plan, plan.evaluate(f.inputs(&shared)), 3), alone) << n << " " << lvl;
            EXPECT_EQ(sharedBits(plan, plan.evaluate(f.inputs(&shared)), 3), alone) << "read back, " << n << " " << lvl;
        }
    Plan::compile(bare, {{"n", 3}, {"lvl", 20}}).evaluate(f.inputs(&indicatorsOnly));
    // Beside sma(close, 30), `up` (the edge) is kept for each security; what `up` is made of isn't.
    EXPECT_EQ(shared.size(), indicatorsOnly.size() + 3);
}

// Byte columns are kept by the first to offer them; a later offer gets the kept one, and nothing
// is kept past the budget.
TEST(SharedColumns, ByteColumnsAreKeptOnceByTheFirstToOfferThem) {
    constexpr size_t kThreads = 8;
    for (size_t maxBytes : {SharedColumns::defaultMaxBytes, size_t{0}}) {
        SharedColumns shared(maxBytes);
        SharedColumns::ByteTable& table = shared.byteTable("x#flags");
        EXPECT_EQ(shared.findBytes(table, 7), nullptr);
        std::latch start(kThreads);
        std::vector<const std::vector<uint8_t>*> got(kThreads);
        std::vector<std::thread> pool;
        for (size_t t = 0; t < kThreads; ++t)
            pool.emplace_back([&, t] {
                start.arrive_and_wait();
                got[t] = shared.keepBytes(shared.byteTable("x#flags"), 7, std::vector<uint8_t>(50, 1));
            });
        for (auto& th : pool) th.join();
        if (maxBytes == 0) {
            for (const auto* g : got) EXPECT_EQ(g, nullptr);
            EXPECT_EQ(shared.findBytes(table, 7), nullptr);
            EXPECT_EQ(shared.size(), 0u);
            continue;
        }
        ASSERT_NE(got[0], nullptr);
        for (const auto* g : got) EXPECT_EQ(g, got[0]) << "an offer kept a column of its own";
        EXPECT_EQ(*got[0], std::vector<uint8_t>(50, 1));
        EXPECT_EQ(shared.findBytes(table, 7), got[0]);
        EXPECT_EQ(shared.findBytes(table, 8), nullptr);
        EXPECT_EQ(shared.keepBytes(table, 7, std::vector<uint8_t>(50, 2)), got[0]) << "the first offer stays";
        EXPECT_EQ(shared.bytes(), 50u);
        EXPECT_EQ(&shared.byteTable("x#flags"), &table);
        EXPECT_NE(&shared.byteTable("y#flags"), &table);
    }
}
