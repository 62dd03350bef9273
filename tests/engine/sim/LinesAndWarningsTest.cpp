// "lines.json" worked out by hand on a tiny store, its periods and summaries, and the script
// check's warnings in "warnings.json".
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "engine/sim/LinePeriods.h"
#include "engine/sim/LineValues.h"
#include "tests/engine/sim/SimTestSupport.h"

using namespace simtest;
using namespace qm;
namespace data = qm::engine::data;
namespace sim = qm::engine::sim;
using S = core::LineResults::Statement;

namespace {

Run runWithLines(const std::shared_ptr<const data::OpenStore>& store, const std::string& script, const std::string& name) {
    core::RunParams p;
    p.strategy.source = script;
    p.strategy.params = std::map<std::string, double>{};
    p.config = core::RunParams::Config::ofRun(core::RunSettings{});
    p.outDir = tempDir("lines_" + name).string();
    p.lineStats = true;
    Run r;
    r.summary = sim::runJob(p, store);
    r.folder = core::RunFolder::read(p.outDir);
    return r;
}

const core::LineResults::Line& lineOf(const core::LineResults& l, S statement) {
    for (const auto& x : l.lines)
        if (x.statement == statement) return x;
    throw std::runtime_error("no such line");
}

}  // namespace

TEST(SimLines, WhatEachStatementDidOnAHandWorkedStore) {
    // A 10, B 20, C 30 every day for four days; everyone is a member.
    data::MarketData d;
    d.securities.push_back(security(1, "A", flat(4, 10)));
    d.securities.push_back(security(2, "B", flat(4, 20)));
    d.securities.push_back(security(3, "C", flat(4, 30)));
    auto store = makeStore(d, "lines");
    const std::string script = strategy(
        "  filter close > 15\n"
        "  dbl close * 2\n"
        "  high_one close > 25\n"
        "  enter when close > 0\n"
        "  rank by close\n"
        "  size 10%\n"
        "  max positions 1\n"
        "  add when close > 25\n"
        "  fill next_open");
    auto r = runWithLines(store, script, "hand");
    ASSERT_TRUE(r.folder.lines);
    EXPECT_NE(std::find(r.summary.files.begin(), r.summary.files.end(), "lines.json"), r.summary.files.end());
    const auto& l = *r.folder.lines;
    EXPECT_EQ(l.days, 4);
    EXPECT_EQ(l.memberDays, 12);
    EXPECT_EQ(l.first.iso(), "2024-01-01");
    EXPECT_EQ(l.last.iso(), "2024-01-04");
    // A short run: one period per day (up to ten).
    ASSERT_TRUE(l.periods);
    ASSERT_EQ(l.periods->size(), 4u);
    EXPECT_EQ((*l.periods)[3].from.iso(), "2024-01-04");
    ASSERT_EQ(l.lines.size(), 10u);  // the universe and the nine statements
    const auto& uni = lineOf(l, S::universe);
    EXPECT_EQ(uni.line, 3);
    ASSERT_TRUE(uni.members);
    EXPECT_EQ(*uni.members, (core::LineResults::Members{3.0, 3, 3}));
    EXPECT_EQ(uni.securities, 3);
    // B and C pass the filter: 8 of 12 member days.
    const auto& filter = lineOf(l, S::filter);
    EXPECT_EQ(filter.line, 4);
    ASSERT_TRUE(filter.share);
    EXPECT_DOUBLE_EQ(*filter.share, 8.0 / 12.0);
    ASSERT_TRUE(filter.byPeriod);
    for (const auto& v : *filter.byPeriod) EXPECT_DOUBLE_EQ(v.value_or(-1), 2.0 / 3.0);
    // The numeric binding: 20, 40 and 60, four times each.
    std::vector<const core::LineResults::Line*> bindings;
    for (const auto& x : l.lines)
        if (x.statement == S::binding) bindings.push_back(&x);
    ASSERT_EQ(bindings.size(), 2u);
    EXPECT_EQ(bindings[0]->name, "dbl");
    ASSERT_TRUE(bindings[0]->values);
    const auto& v = *bindings[0]->values;
    EXPECT_EQ(v.known, 12);
    EXPECT_DOUBLE_EQ(v.p50.value_or(0), 40);
    EXPECT_DOUBLE_EQ(v.p10.value_or(0), 20);
    EXPECT_DOUBLE_EQ(v.p90.value_or(0), 60);
    int64_t binned = 0;
    for (auto b : v.bins) binned += b;
    EXPECT_EQ(binned, 12);
    // The boolean binding holds for C only.
    EXPECT_EQ(bindings[1]->name, "high_one");
    EXPECT_DOUBLE_EQ(bindings[1]->share.value_or(-1), 4.0 / 12.0);
    // Signals: B and C on day 0 (C is bought), then B alone on days 1 and 2; the last day places
    // nothing. Each of those days has more signals than free slots.
    const auto& enter = lineOf(l, S::enterLong);
    EXPECT_EQ(enter.entrySignals, 4);
    EXPECT_EQ(enter.days, 3);
    EXPECT_EQ(lineOf(l, S::rank).crowdedDays, 3);
    // C is added to once (one add a trade), at the close after it was bought.
    const auto& add = lineOf(l, S::add);
    EXPECT_EQ(add.entrySignals, 1);
    EXPECT_EQ(add.days, 1);
    ASSERT_TRUE(add.byPeriod);
    EXPECT_EQ(*add.byPeriod, (std::vector<std::optional<double>>{0.0, 1.0, 0.0, 0.0}));
    const auto& size = lineOf(l, S::size);
    ASSERT_TRUE(size.positions);
    EXPECT_EQ(*size.positions, (core::LineResults::Positions{0.75, 1}));
    EXPECT_EQ(lineOf(l, S::maxPositions).positions, size.positions);
    // C filled at the open of 30 against its signal close of 30.
    const auto& fill = lineOf(l, S::fill);
    ASSERT_TRUE(fill.gap);
    EXPECT_EQ(fill.gap->entries, 1);
    EXPECT_EQ(fill.gap->median, 0.0);
    // Without the request, no file.
    auto plain = runScript(store, script, {}, "lines_plain");
    EXPECT_FALSE(plain.folder.lines);
}

TEST(SimLines, PeriodsAndSummaries) {
    auto days = [](const char* from, int n, int step) {
        std::vector<data::DayNumber> out;
        const auto d0 = static_cast<data::DayNumber>(core::Day::fromIso(from)->daysSinceEpoch());
        for (int i = 0; i < n; ++i) out.push_back(d0 + i * step);
        return out;
    };
    // Three calendar years or more: one period per year.
    const auto years = days("2021-12-30", 800, 1);
    const auto py = sim::linePeriods(years);
    ASSERT_EQ(py.size(), 4u);
    EXPECT_EQ(py[0].from.iso(), "2021-12-30");
    EXPECT_EQ(py[0].days, 2);
    EXPECT_EQ(py[1].from.iso(), "2022-01-01");
    EXPECT_EQ(py[1].days, 365);
    // Fewer years: ten spans of nearly equal length that cover every day.
    const auto shortRun = days("2024-01-01", 25, 1);
    const auto ps = sim::linePeriods(shortRun);
    ASSERT_EQ(ps.size(), 10u);
    int64_t total = 0;
    for (const auto& p : ps) {
        EXPECT_TRUE(p.days == 2 || p.days == 3);
        total += p.days;
    }
    EXPECT_EQ(total, 25);
    const auto of = sim::periodOfDays(shortRun, ps);
    EXPECT_EQ(of.front(), 0u);
    EXPECT_EQ(of.back(), 9u);
    EXPECT_TRUE(std::is_sorted(of.begin(), of.end()));
    // Equal values give one bin; none give no percentiles.
    std::vector<double> same(5, 3.0);
    auto s = sim::summariseValues(same);
    EXPECT_EQ(s.bins, (std::vector<int64_t>{5}));
    EXPECT_EQ(s.p50, 3.0);
    std::vector<double> none;
    auto n = sim::summariseValues(none);
    EXPECT_EQ(n.known, 0);
    EXPECT_FALSE(n.p50);
    EXPECT_TRUE(n.bins.empty());
}

// Percentiles and medians picked by selection are those of the sorted values, interpolated the
// same way, on sizes around the interpolation's edges and with many ties.
TEST(SimLines, PercentilesBySelectionAreThoseOfTheSortedValues) {
    auto quantile = [](const std::vector<double>& sorted, double q) {
        const double pos = q * static_cast<double>(sorted.size() - 1);
        const size_t i = static_cast<size_t>(std::floor(pos));
        if (i + 1 >= sorted.size()) return sorted.back();
        return sorted[i] + (sorted[i + 1] - sorted[i]) * (pos - static_cast<double>(i));
    };
    uint64_t x = 0x9E3779B97F4A7C15ull;
    for (size_t n : {1u, 2u, 3u, 9u, 10u, 11u, 49u, 50u, 51u, 101u, 1000u}) {
        for (int ties : {0, 1}) {
            std::vector<double> v(n);
            for (auto& e : v) {
                x ^= x << 13, x ^= x >> 7, x ^= x << 17;
                e = ties ? static_cast<double>(x % 4) : static_cast<double>(x % 100000) / 7.0 - 5000.0;
            }
            std::vector<double> sorted = v;
            std::sort(sorted.begin(), sorted.end());
            std::vector<double> a = v, b = v;
            const auto s = sim::summariseValues(a);
            EXPECT_EQ(s.p10, quantile(sorted, 0.10)) << n;
            EXPECT_EQ(s.p50, quantile(sorted, 0.50)) << n;
            EXPECT_EQ(s.p90, quantile(sorted, 0.90)) << n;
            EXPECT_EQ(s.lo, quantile(sorted, 0.02)) << n;
            EXPECT_EQ(s.hi, quantile(sorted, 0.98)) << n;
            EXPECT_EQ(sim::medianOf(b), quantile(sorted, 0.50)) << n;
        }
    }
}

TEST(SimWarnings, TheScriptChecksWarningsAreKept) {
    data::MarketData d;
    d.securities.push_back(security(1, "A", flat(3, 10)));
    auto store = makeStore(d, "checkwarn");
    auto codes = [](const core::RunFolder& f) {
        std::vector<std::string> out;
        for (const auto& w : f.warnings) out.push_back(w.code);
        return out;
    };
    // No exit of any kind: NO_EXIT, pointing at the strategy's header line.
    auto held = runScript(store, strategy("  enter when close > 0\n  size 10%"), {}, "noexit");
    const auto heldCodes = codes(held.folder);
    ASSERT_NE(std::find(heldCodes.begin(), heldCodes.end(), "NO_EXIT"), heldCodes.end());
    for (const auto& w : held.folder.warnings) {
        if (w.code == "NO_EXIT") {
            EXPECT_EQ(w.message.rfind("line 2: nothing closes a position", 0), 0u) << w.message;
        }
    }
    // Any exit rule (a stop, a time exit, a rebalance) leaves it out.
    for (const std::string exit : {"stop 5%", "max bars 3", "rebalance every month"}) {
        SCOPED_TRACE(exit);
        auto r = runScript(store, strategy("  enter when close > 0\n  rank by close\n  size 10%\n  " + exit), {}, "exit");
        const auto c = codes(r.folder);
        EXPECT_EQ(std::find(c.begin(), c.end(), "NO_EXIT"), c.end());
    }
    // Without a size the check's DEFAULT_SIZE warning is kept too.
    auto unsized = runScript(store, strategy("  enter when close > 0\n  stop 5%"), {}, "nosize");
    const auto uc = codes(unsized.folder);
    EXPECT_NE(std::find(uc.begin(), uc.end(), "DEFAULT_SIZE"), uc.end());
}
