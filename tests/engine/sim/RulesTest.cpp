// Interest, a wiped-out account, the limits on position size, time exits by side, the warnings
// about the data a script reads, and the terminal commands.
#include <gtest/gtest.h>

#include <cstdio>

#include "tests/engine/sim/SimTestSupport.h"

using namespace simtest;
using namespace qm;
namespace data = qm::engine::data;

namespace {

int64_t sumOf(const std::vector<core::EventRow>& events, core::EventKind kind) {
    int64_t s = 0;
    for (const auto& e : events)
        if (e.kind == kind) s += e.amount.micros;
    return s;
}

}  // namespace

TEST(SimRules, InterestOnCashMarginAndShortCollateral) {
    // Calendar days between the rows are 1, so each day accrues rate / 365 of the balance.
    data::MarketData d;
    d.securities.push_back(security(1, "AAA", flat(4, 10)));
    auto store = makeStore(d, "interest");
    // 36.5 % a year on 100,000 idle cash: 100 a day for three days, each on the grown balance.
    auto idle = runScript(store, strategy("  enter when close < 0"), core::RunSettings{.cashRate = core::Ppm{365'000}}, "cashrate");
    EXPECT_EQ(sumOf(idle.folder.events, core::EventKind::cashInterest), px(100) + px(100.1) + px(100.2001));
    // 15,000 shares at 10 on margin borrow 50,000: 36.5 % costs 50 on the first day.
    core::RunSettings margin{.account = core::Account::regT(), .marginRate = core::Ppm{365'000}};
    auto m = runScript(store, strategy("  enter when close == 10 and open == 10\n  size 15000 shares\n  max 1 positions"), margin,
                       "marginrate");
    auto firstCharge = std::find_if(m.folder.events.begin(), m.folder.events.end(),
                                    [](const core::EventRow& e) { return e.kind == core::EventKind::marginInterest; });
    ASSERT_NE(firstCharge, m.folder.events.end());
    EXPECT_EQ(firstCharge->amount.micros, -px(50));
    // A short of 1,000 earns a 36.5 % rebate on its proceeds: 1 a day.
    core::RunSettings rebate{.account = core::Account::regT(), .shortRebate = core::Ppm{365'000}};
    auto r = runScript(store, strategy("  enter short when close == 10\n  size 100 shares\n  max 1 positions"), rebate, "rebate");
    EXPECT_EQ(sumOf(r.folder.events, core::EventKind::shortRebate), px(2));
}

TEST(SimRules, AWipedOutAccountEndsTheRunWithItsFiles) {
    // 19,000 shares short at 10; the price jumps to 25: the short is worth -475,000 against
    // 290,000 of cash and proceeds.
    std::vector<Bar> bars = {{10, 10, 10, 10}, {10, 10, 10, 10}, {25, 25, 25, 25}, {25, 25, 25, 25}, {25, 25, 25, 25}};
    data::MarketData d;
    d.securities.push_back(security(1, "AAA", bars));
    auto store = makeStore(d, "wiped");
    core::RunSettings settings{.account = core::Account::regT()};
    auto r = runScript(store, strategy("  enter short when close == 10 and open == 10\n  size 19000 shares"), settings, "wiped");
    EXPECT_EQ(r.summary.status.type, core::RunStatus::Kind::wipedOut);
    ASSERT_TRUE(r.summary.status.date);
    EXPECT_EQ(r.summary.status.date->iso(), data::dayOf(kDay0 + 2).iso());
    ASSERT_EQ(r.folder.daily.size(), 3u);
    EXPECT_EQ(r.folder.daily.back().equity.micros, px(290000 - 475000));
    ASSERT_EQ(r.folder.trades.size(), 1u);
    EXPECT_TRUE(r.folder.trades[0].isOpen());
}

TEST(SimRules, PositionSizeLimits) {
    struct Case {
        std::string name;
        std::string size;
        core::RunSettings settings;
        int64_t shares;  // at a close of 10 with 100,000 of equity
    };
    const std::vector<Case> cases = {
        {"percent of equity", "size 5%", {}, 500},
        {"money", "size $2500", {}, 250},
        {"equal weight over the slots", "size equal weight, max 4 positions", {}, 2500},
        {"risk per stop distance", "size risk 1% per stop\n  stop 5%", {}, 2000},
        {"max position caps the size", "size 50%\n  max position 10%", {}, 1000},
        {"long exposure limit", "size 50%", {.exposure = core::ExposureLimits{.longLimit = core::Ppm{200'000}}}, 2000},
    };
    data::MarketData d;
    d.securities.push_back(security(1, "AAA", flat(3, 10)));
    auto store = makeStore(d, "sizes");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = runScript(store, strategy("  enter when close == 10\n  " + c.size), c.settings, "sizes");
        ASSERT_FALSE(r.folder.fills.empty());
        EXPECT_EQ(r.folder.fills[0].qty.steps, c.shares);
    }
    // Fractional shares for longs; shorts stay whole.
    core::RunSettings fractional{.quantity = core::QuantitySteps{.shareDecimals = 2}};
    auto f = runScript(store, strategy("  enter when close == 10\n  size $1234.567"), fractional, "fractional");
    EXPECT_EQ(f.folder.fills[0].qty.steps, 12345);
    EXPECT_EQ(f.folder.fills[0].qty.decimals, 2);
    EXPECT_EQ(f.folder.symbols[0].decimals, 2);
}

// `exit long after` and `exit short after` hold each side for its own number of bars; `max bars`
// and `exit after` cap both sides, the least limit counting. Entered at day 1's open, a position
// held n bars is ordered out at day n's close and leaves at day n + 1's open.
TEST(SimRules, TimeExitsHoldEachSideForItsOwnBars) {
    data::MarketData d;
    d.securities.push_back(security(1, "AAA", flat(12, 10)));
    auto store = makeStore(d, "time_exits");
    const core::RunSettings margin{.account = core::Account::regT()};
    struct Case {
        const char* name;
        std::string rules;
        core::Direction direction;
        int bars;
    };
    const std::string bySide = "\n  exit long after 2 bars\n  exit short after 5 bars";
    const std::vector<Case> cases = {
        {"a long, by its side's limit", "  enter long when close > 0" + bySide, core::Direction::long_, 2},
        {"a short, by its side's limit", "  enter short when close > 0" + bySide, core::Direction::short_, 5},
        {"a long under max bars", "  enter long when close > 0\n  exit long after 6 bars\n  max bars 3", core::Direction::long_, 3},
        {"a short under exit after", "  enter short when close > 0\n  exit short after 6 bars\n  exit after 4 bars",
         core::Direction::short_, 4},
        {"a short, its side's limit the least", "  enter short when close > 0\n  exit short after 1 bars\n  max bars 4",
         core::Direction::short_, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = runScript(store, strategy(c.rules + "\n  size 100 shares\n  max 1 positions"), margin, "time_exits");
        ASSERT_GE(r.folder.trades.size(), 1u);
        const auto& t = r.folder.trades[0];
        EXPECT_EQ(t.direction, c.direction);
        EXPECT_EQ(t.entry.day, data::dayOf(kDay0 + 1));
        ASSERT_TRUE(t.exit);
        EXPECT_EQ(t.exit->day, data::dayOf(kDay0 + 1 + c.bars));
    }
}

TEST(SimRules, WarningsAboutTheDataAScriptReads) {
    data::MarketData d;
    d.securities.push_back(security(1, "AAA", flat(6, 10)));
    d.securities.push_back(security(2, "LATE", flat(3, 20), kDay0 + 3));
    auto store = makeStore(d, "warnings");
    core::RunSettings settings{.benchmark = core::SecurityID{2}};
    auto r = runScript(store, strategy("  enter when close > close(\"LATE\") and close(\"NOPE\") > 0"), settings, "warnings");
    std::map<std::string, core::RunWarning> byCode;
    for (const auto& w : r.folder.warnings) byCode.emplace(w.code, w);
    ASSERT_TRUE(byCode.count("SYMBOL_STARTS_LATE"));
    EXPECT_EQ(byCode["SYMBOL_STARTS_LATE"].date->iso(), data::dayOf(kDay0 + 3).iso());
    EXPECT_EQ(byCode["SYMBOL_STARTS_LATE"].message.rfind("the script reads LATE,", 0), 0u);
    ASSERT_TRUE(byCode.count("SYMBOL_NOT_IN_DATA"));
    EXPECT_EQ(byCode["SYMBOL_NOT_IN_DATA"].message.rfind("the script reads NOPE,", 0), 0u);
    ASSERT_TRUE(byCode.count("BENCHMARK_UNAVAILABLE"));
    EXPECT_EQ(byCode["BENCHMARK_UNAVAILABLE"].date->iso(), data::dayOf(kDay0 + 3).iso());
    EXPECT_EQ(core::RunWarning::startOn(r.folder.warnings)->iso(), data::dayOf(kDay0 + 3).iso());
    // The benchmark starts with the run's cash on its first day.
    ASSERT_TRUE(r.folder.benchmark);
    EXPECT_EQ(r.folder.benchmark->front().equity.micros, px(100000));
    EXPECT_EQ(r.folder.benchmark->front().day.iso(), data::dayOf(kDay0 + 3).iso());
    // Every read or traded security is described.
    std::set<int64_t> ids;
    for (const auto& s : r.folder.symbols) ids.insert(s.id.rawValue);
    EXPECT_TRUE(ids.count(2));
}

TEST(SimRules, BenchmarkReinvestsDividends) {
    // A fund at 100 pays 2 on day 2 and stays at 100: reinvested, the benchmark grows by 2 %.
    data::MarketData d;
    auto fund = security(1, "FUND", flat(4, 100));
    data::Action div;
    div.date = kDay0 + 2;
    div.kind = data::ActionKind::dividend;
    div.amount = px(2);
    fund.actions.push_back(div);
    d.securities.push_back(fund);
    auto store = makeStore(d, "bench");
    auto r = runScript(store, strategy("  enter when close < 0"), core::RunSettings{.benchmark = core::SecurityID{1}}, "bench");
    ASSERT_TRUE(r.folder.benchmark);
    ASSERT_EQ(r.folder.benchmark->size(), 4u);
    EXPECT_EQ((*r.folder.benchmark)[1].equity.micros, px(100000));
    EXPECT_EQ((*r.folder.benchmark)[2].equity.micros, px(102000));
}

TEST(SimRules, TerminalCommands) {
    auto capture = [](const std::string& cmd, int& status) {
        std::string out;
        FILE* p = popen(cmd.c_str(), "r");
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        status = pclose(p);
        return out;
    };
    int st = 0;
    const std::string qlm = QM_QLM_PATH;
    EXPECT_NE(capture(qlm + " run --help", st).find("--store"), std::string::npos);
    EXPECT_EQ(st, 0);
    EXPECT_NE(capture(qlm + " synth --help", st).find("sample"), std::string::npos);
    EXPECT_EQ(st, 0);
    fs::path dir = tempDir("cli");
    capture(qlm + " synth small " + (dir / "store").string(), st);
    ASSERT_EQ(st, 0);
    const std::string script = std::string(QM_SOURCE_DIR) + "/resources/examples/rsi2_pullback.qlm";
    std::string out = capture(qlm + " run " + script + " --store " + (dir / "store").string() + " --param entry_level=20 --out " +
                                  (dir / "run").string(),
                              st);
    EXPECT_EQ(st, 0) << out;
    EXPECT_NE(out.find("CAGR"), std::string::npos) << out;
    EXPECT_NE(out.find("run folder    " + (dir / "run").string()), std::string::npos) << out;
    auto folder = core::RunFolder::read(dir / "run");
    EXPECT_EQ(folder.params->at("entry_level"), 20);
    capture(qlm + " run " + script + " --store " + (dir / "store").string() + " --out " + (dir / "run").string() + " 2>&1", st);
    EXPECT_NE(st, 0);
}
