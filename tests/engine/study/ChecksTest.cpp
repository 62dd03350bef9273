// The robustness checks of a finished run: random entries, stress tests and capacity, each made
// again from the run folder's recipe on a tiny store.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "../sim/SimTestSupport.h"
#include "core/io/Files.h"
#include "engine/study/checks/Checks.h"

using namespace simtest;
using namespace qm::engine;
using qm::core::RunSettings;

namespace {

// Three securities whose closes swing on different cycles, so a mean-reversion rule trades often.
std::shared_ptr<const data::OpenStore> swingStore(const std::string& name, int64_t volume = 1'000'000) {
    // The volume is the same on every bar, which lets the capacity tests work out shares of volume
    // by hand. The closes swing by 3 around a level that rises from 20 by 0.05 a bar.
    data::MarketData d;
    for (int64_t id = 1; id <= 3; ++id) {
        std::vector<Bar> bars;
        for (int i = 0; i < 90; ++i) {
            const double c = 20 + 3 * std::sin(i * (0.7 + 0.25 * static_cast<double>(id))) + 0.05 * i;
            bars.push_back(Bar{c, c + 0.2, c - 0.2, c, volume});
        }
        // The tickers come out as AX, BX and CX for ids 1 to 3.
        d.securities.push_back(security(id, std::string(1, static_cast<char>('A' + id - 1)) + "X", bars));
    }
    return makeStore(d, name);
}

// The size is a share of the account, so it grows with the cash by itself; the tests of fixed
// sizes write their own script.
const std::string kSwing = strategy(
    "  enter when close < sma(close, 3)\n  exit when close > sma(close, 3)\n  size 20%");

// Hands over just the path and the open store, so the recipe has to be rebuilt from the files on
// disk and not from the run held in memory.
study::CheckRecipe recipeOf(const Run& r, const std::shared_ptr<const data::OpenStore>& store,
                            study::CheckKind kind = study::CheckKind::stress) {
    return study::prepareCheck(kind, r.folder.url.string(), store);
}

// Every file of a folder with its bytes.
std::map<std::string, std::string> snapshot(const fs::path& dir) {
    // Holds names with bytes so that two maps compare the whole folder, whatever order the files
    // are listed in.
    std::map<std::string, std::string> files;
    for (const auto& e : fs::directory_iterator(dir)) files[e.path().filename().string()] = qm::core::readFile(e.path());
    return files;
}

}  // namespace

TEST(RunChecks, CapacityScalesTheCashAndAtOneTimesReproducesTheRun) {
    auto store = swingStore("capacity");
    auto run = runScript(store, kSwing, RunSettings{}, "capacity");
    // The figures below need enough trades to mean something; a store that hardly traded would
    // pass many of them trivially.
    ASSERT_GE(run.folder.trades.size(), 10u);
    const auto t = study::capacityTest(recipeOf(run, store), {});
    ASSERT_EQ(t.scales.size(), 5u);
    const int64_t multiples[] = {1, 3, 10, 30, 100};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(t.scales[i].scale, multiples[i]);
        // Only the starting cash is multiplied, in integer micros, so the comparison can be exact.
        EXPECT_EQ(t.scales[i].initialCash.micros, RunSettings::defaultInitialCash.micros * multiples[i]);
    }
    // The run has no cap of its own, so the test's 1 % applies.
    EXPECT_EQ(t.cap, qm::core::CapacityCap::test);
    EXPECT_EQ(t.volumeCap.value, 10'000);
    // 1,000,000 a bar, 1 % = 10,000 shares: 20 % of 100,000 at ~$20 is ~1,000 shares, far below.
    EXPECT_EQ(t.scales[0].run, t.run);
    // The first scale is compared with the folder as well as with the test's own record of the
    // run, so both have to agree with what was traded.
    EXPECT_EQ(t.scales[0].run.trades, static_cast<double>(run.folder.trades.size()));
    // The cut may be absent when nothing was reduced, which means the same here as 0.
    EXPECT_EQ(t.scales[0].cut.value_or(0), 0);
    // At 100× the same orders would take ~100,000 shares; the cap holds them to 1 % of the bar.
    ASSERT_TRUE(t.scales[4].cut);
    // About 100,000 shares are wanted and 10,000 allowed, so roughly nine tenths are cut. The
    // limit of one half leaves room for orders of other sizes.
    EXPECT_GT(*t.scales[4].cut, 0.5);
    ASSERT_TRUE(t.scales[4].volume.p90);
    EXPECT_LE(*t.scales[4].volume.p90, 0.01 + 1e-12);
    EXPECT_EQ(t.scales[4].overVolume, 0);
    // At the original size the orders take around 0.1% of a bar, at 100 times the size they sit
    // near the cap of 1%.
    EXPECT_LT(*t.scales[0].volume.median, *t.scales[4].volume.median);
}

TEST(RunChecks, CapacityKeepsTheRunsOwnCapAndScalesFixedSizes) {
    auto store = swingStore("capacity_own", 2'000);
    const std::string fixed = strategy("  enter when close < sma(close, 3)\n  exit when close > sma(close, 3)\n  size 10 shares");
    // 50,000 ppm is 5%, or 100 shares of a 2,000 bar. The run's orders of 10 stay far below it, so
    // the cap is set without affecting the original trades.
    auto run = runScript(store, fixed, RunSettings{.volumeCap = qm::core::Ppm{50'000}}, "capacity_own");
    ASSERT_FALSE(run.folder.trades.empty());
    const auto t = study::capacityTest(recipeOf(run, store), {});
    // A cap set by the run takes the place of the test's 1%. With that one, 20 shares would be the
    // limit and the figures below would differ.
    EXPECT_EQ(t.cap, qm::core::CapacityCap::run);
    EXPECT_EQ(t.volumeCap.value, 50'000);
    EXPECT_EQ(t.scales[0].run, t.run);
    // 10 shares is 0.5 % of a 2,000 bar; at 30× it is 300 shares, cut to the 5 % cap of 100.
    EXPECT_NEAR(*t.scales[0].volume.median, 10.0 / 2000, 1e-12);
    EXPECT_NEAR(*t.scales[3].volume.p90, 0.05, 1e-12);
    // Of the 300 shares wanted 100 are filled, so 200 of 300 are cut. It also shows that fixed
    // sizes are multiplied along with the cash; 10 shares would never reach the cap.
    EXPECT_NEAR(*t.scales[3].cut, 200.0 / 300, 1e-9);
}

TEST(RunChecks, StressRunsTheStatedTestsAndIsReproducibleFromItsSeed) {
    auto store = swingStore("stress");
    // 5,000,000 micros are $5 for each fill. Costs are needed here, since doubling them is one of
    // the tests.
    RunSettings costly{.commission = qm::core::Commission{.perTrade = qm::core::Money{5'000'000}}};
    auto run = runScript(store, kSwing, costly, "stress");
    const auto rc = recipeOf(run, store);
    // 200 runs from seed 42 on 3 threads; the recipe is shared by all calls below.
    const auto a = study::stressTests(rc, 200, 42, {}, 3);
    EXPECT_EQ(a.runs, 200);
    EXPECT_EQ(a.seed, 42u);
    EXPECT_EQ(a.period.from, run.folder.daily.front().day);
    EXPECT_EQ(a.period.to, run.folder.daily.back().day);
    // Costs doubled cost money: $5 more a fill over every fill.
    ASSERT_TRUE(a.costs.run && a.costs.run->cagr && a.run.cagr);
    EXPECT_LT(*a.costs.run->cagr, *a.run.cagr);
    // The dearer costs lower the result but leave the number of trades as it was.
    EXPECT_EQ(a.costs.run->trades, a.run.trades);
    // Missing 1 in 5 entries, 200 times.
    EXPECT_EQ(a.missed.rate, 0.2);
    // The parts are optional because a test may give a reason instead of a result, so they are
    // asserted before use.
    ASSERT_TRUE(a.missed.runs && a.missed.summary && a.missed.entries);
    EXPECT_EQ(a.missed.runs->size(), 200u);
    EXPECT_EQ(a.missed.summary->trades.undefined, 0);
    EXPECT_EQ(a.missed.entries->size(), 200u);
    // Runs differ from one another, and from the run itself in some.
    std::set<double> cagrs;
    // A run without a yearly return enters as -9, so all such runs count as one value and cannot
    // inflate the number of distinct results.
    for (const auto& r : *a.missed.runs) cagrs.insert(r.cagr.value_or(-9));
    EXPECT_GT(cagrs.size(), 10u);
    // Started on each of the next 20 days, measured from the 21st day of the run.
    EXPECT_EQ(a.starts.shifts, 20);
    ASSERT_TRUE(a.starts.runs && a.starts.common && a.starts.from);
    EXPECT_EQ(a.starts.runs->size(), 20u);
    // The first shifted start is the second day of the run. The latest start is 20 days in, and
    // measuring from there gives all twenty the same days to be compared on.
    EXPECT_EQ(*a.starts.from, run.folder.daily[1].day);
    EXPECT_EQ(*a.starts.common, run.folder.daily[20].day);
    // Every signal a day late: the same rule, other fills.
    ASSERT_TRUE(a.late.run && a.late.run->cagr);
    EXPECT_FALSE(a.late.reason);
    EXPECT_NE(*a.late.run->cagr, *a.run.cagr);
    // The same seed draws the same runs, whatever the threads; another seed other runs.
    const auto again = study::stressTests(rc, 200, 42, {}, 1);
    // Compares the full JSON text of a run on 3 threads with one on a single thread, so even the
    // order of the 200 results must not depend on which thread finished first.
    EXPECT_EQ(qm::core::dumpCompact(a.toJson()), qm::core::dumpCompact(again.toJson()));
    const auto other = study::stressTests(rc, 200, 43, {}, 3);
    EXPECT_NE(a.missed.runs, other.missed.runs);
    // The seed decides only which entries are missed. Doubled costs and shifted starts draw
    // nothing at random and have to stay equal.
    EXPECT_EQ(a.costs, other.costs);
    EXPECT_EQ(a.starts, other.starts);
}

TEST(RunChecks, StressWithoutCostsSaysSo) {
    auto store = swingStore("stress_free");
    auto run = runScript(store, kSwing, RunSettings{}, "stress_free");
    // Five runs are enough, as only the part about costs is looked at.
    const auto s = study::stressTests(recipeOf(run, store), 5, 1, {}, 2);
    EXPECT_FALSE(s.costs.run);
    EXPECT_EQ(s.costs.reason, "no costs set");
    // Slippage alone counts as a cost.
    auto slipped = runScript(store, kSwing, RunSettings{.slippage = qm::core::Ppm{1'000}}, "stress_slip");
    // 1,000 ppm is 0.1% per fill. Doubling it has to lower the yearly return, which shows that
    // slippage was doubled and not just noticed.
    const auto t = study::stressTests(recipeOf(slipped, store), 5, 1, {}, 2);
    ASSERT_TRUE(t.costs.run);
    EXPECT_LT(*t.costs.run->cagr, *t.run.cagr);
}

TEST(RunChecks, RandomEntriesDrawAtTheRulesOwnRate) {
    auto store = swingStore("random");
    auto run = runScript(store, kSwing, RunSettings{}, "random");
    // The kind is given here because the refusals and their wording depend on it.
    const auto rc = recipeOf(run, store, study::CheckKind::random);
    const auto r = study::randomEntries(rc, 60, 7, {}, 3);
    EXPECT_EQ(r.runs, 60);
    ASSERT_EQ(r.strategies.size(), 1u);
    const auto& side = r.strategies[0].long_;
    EXPECT_EQ(side.entries, static_cast<int64_t>(run.folder.trades.size()));
    EXPECT_GT(side.eligible, side.entries);
    // The rate is the chance of entering on an eligible day, chosen so that random entries are
    // expected about as often as the rule's own, for example 30 entries on 150 eligible days give
    // 0.2.
    EXPECT_DOUBLE_EQ(side.rate, static_cast<double>(side.entries) / static_cast<double>(side.eligible));
    EXPECT_EQ(r.strategies[0].short_.eligible, 0);  // the script has no short entries
    ASSERT_TRUE(r.random && r.p && r.beaten);
    EXPECT_EQ(r.random->trades.undefined, 0);
    EXPECT_GE(*r.p, 0);
    // The two shares cannot add up to more than the whole; the allowance is for rounding.
    EXPECT_LE(*r.p + *r.beaten, 1 + 1e-12);
    const auto again = study::randomEntries(rc, 60, 7, {}, 1);
    EXPECT_EQ(qm::core::dumpCompact(r.toJson()), qm::core::dumpCompact(again.toJson()));
    // Compares only the spread of the random runs, since the records as a whole hold different
    // seeds anyway.
    EXPECT_NE(r.random, study::randomEntries(rc, 60, 8, {}, 3).random);
}

TEST(RunChecks, OptionsChangeOnlyWhatTheyName) {
    auto store = swingStore("options");
    const std::string fixed = strategy("  enter when close < sma(close, 3)\n  exit when close > sma(close, 3)\n  size 10 shares");
    auto run = runScript(store, fixed, RunSettings{}, "options");
    const auto rc = recipeOf(run, store);
    // Calls the simulator directly with the recipe's plan and settings, so that one option at a
    // time differs from the original run.
    auto rerun = [&](const sim::SimOptions& o) { return sim::simulate(*store, *rc.analysis, *rc.plan, rc.settings, {}, o); };
    // No options: the run itself.
    const auto same = rerun({});
    // Asserted first because the loop below reads both lists by the same index.
    ASSERT_EQ(same.trades.size(), run.folder.trades.size());
    for (size_t i = 0; i < same.trades.size(); ++i) EXPECT_EQ(same.trades[i].pnl, run.folder.trades[i].pnl);
    EXPECT_EQ(same.daily, run.folder.daily);
    // Every entry missed: nothing traded.
    EXPECT_TRUE(rerun({.seed = 3, .missOneIn = 1}).trades.empty());
    // Random entries at a chance of 0 never enter; at 1 they enter on every free eligible day.
    EXPECT_TRUE(rerun({.randomEntries = true, .longRate = 0}).trades.empty());
    const auto all = rerun({.randomEntries = true, .longRate = 1});
    // At a chance of 1 the position is reopened as soon as it is free, without waiting for the
    // rule's condition, so there are more trades than in the run.
    EXPECT_GT(all.trades.size(), run.folder.trades.size());
    // Fixed sizes scale.
    const auto tripled = rerun({.sizeScale = 3});
    ASSERT_EQ(tripled.trades.size(), run.folder.trades.size());
    // 10 shares tripled are 30, and one step is one share here. The number of trades stays the
    // same, as there is no volume cap and the size does not affect the signals.
    for (const auto& t : tripled.trades) EXPECT_EQ(t.qty.steps, 30);
}

TEST(RunChecks, RefusalsNameWhatStandsInTheWay) {
    auto store = swingStore("refuse");
    // Has the same securities, dates and prices as the run's store and one share less on each bar,
    // which is enough to count as other data.
    auto other = swingStore("refuse_other", 999'999);
    auto run = runScript(store, kSwing, RunSettings{}, "refuse");
    auto idle = runScript(store, strategy("  enter when close < 0"), RunSettings{}, "refuse_idle");
    // Gives each case its own copy of a good run folder with one file added or removed, so that
    // this file alone causes the refusal and the original stays usable for the other cases.
    auto copyWith = [&](const std::string& name, const std::string& addFile, const std::string& removeFile) {
        fs::path dir = tempDir("refuse_" + name);
        fs::copy(run.folder.url, dir, fs::copy_options::recursive);
        // An empty object is enough: the presence of the file marks the kind of run.
        if (!addFile.empty()) std::ofstream(dir / addFile) << "{}";
        if (!removeFile.empty()) fs::remove(dir / removeFile);
        return dir.string();
    };
    // An empty sentence means that only the code is compared, as for the folder that does not
    // exist.
    struct Case {
        std::string dir;
        std::shared_ptr<const data::OpenStore> open;
        std::string code, sentence;
    };
    const std::vector<Case> cases = {
        {copyWith("wf", "walkforward.json", ""), store, "BAD_REQUEST",
         "A walk-forward’s joined run changes its settings from window to window, so it can’t be run again under "
         "stress as one run. Its verdict says whether it held up."},
        {copyWith("live", "live.json", ""), store, "BAD_REQUEST",
         "A live account follows your own fills, so there’s no backtest to stress."},
        {copyWith("signals", "", "script.qlm"), store, "BAD_REQUEST",
         "This run was made from a signals folder. Stress tests change a script’s signals, so they need its script."},
        {idle.folder.url.string(), store, "BAD_REQUEST", "This run made no trades, so there is nothing to stress."},
        {run.folder.url.string(), nullptr, "NO_DATA", "Open the project’s data first."},
        {run.folder.url.string(), other, "BAD_REQUEST",
         "This run was made on other data. Open the data it was made on to stress-test it."},
        {(fs::temp_directory_path() / "qm_no_such_run_folder").string(), store, "NOT_FOUND", ""},
    };
    for (const auto& c : cases) {
        try {
            study::prepareCheck(study::CheckKind::stress, c.dir, c.open);
            // Reached only when nothing was thrown. Without it a folder that is wrongly accepted
            // would pass unnoticed.
            ADD_FAILURE() << c.dir << " was not refused";
        } catch (const study::CheckError& e) {
            // The folder is printed with a mismatch, because the loop would not show which case
            // failed.
            EXPECT_EQ(e.code(), c.code) << c.dir;
            if (!c.sentence.empty()) {
                EXPECT_EQ(std::string(e.what()), c.sentence);
            }
        }
    }
    // Each check words its own refusal.
    try {
        // The same idle folder as in the list above is used with another kind, so the wording
        // alone changes.
        study::prepareCheck(study::CheckKind::capacity, idle.folder.url.string(), store);
        ADD_FAILURE();
    } catch (const study::CheckError& e) {
        EXPECT_STREQ(e.what(), "This run made no trades, so there is nothing to scale.");
    }
}

TEST(RunChecks, TheResultFileIsTheOnlyChangeToTheFolder) {
    auto store = swingStore("onefile");
    auto run = runScript(store, kSwing, RunSettings{}, "onefile");
    // Taken before the check runs, so anything capacityTest itself left in the folder would show
    // up too.
    const auto before = snapshot(run.folder.url);
    const auto t = study::capacityTest(recipeOf(run, store), {});
    // The test returns its result in memory and this call is what stores it, under a file name
    // that follows from the kind.
    study::writeCheckFile(run.folder.url, study::CheckKind::capacity, t.toJson());
    auto after = snapshot(run.folder.url);
    ASSERT_EQ(after.size(), before.size() + 1);
    // Throws if the file has another name, which fails the test before the comparison.
    const std::string added = after.at("capacity.json");
    after.erase("capacity.json");
    EXPECT_EQ(after, before);
    // Reading the text back gives a record equal to the one in memory, so no figure is lost or
    // rounded on the way to disk.
    EXPECT_EQ(qm::core::readJson<qm::core::CapacityTest>(added), t);
    // The run folder reader reads it back.
    EXPECT_EQ(qm::core::RunFolder::read(run.folder.url).capacityTest, t);
}
