// The run panel's memory: silent writes of equal values, entry changes that always notify, and the
// checks it keeps.
#include <gtest/gtest.h>

#include "kit/Run/RunPanelMemory.h"

using namespace qm;
using kit::PanelMode;
using kit::RunPanelMemory;

namespace {

// Counts the signals RunPanelMemory sends while values are written to it. The set... methods
// compare with what is held and stay silent when nothing changes, while the store... methods
// notify for an entry they accept even if it equals the old one. The counters are connected before
// the writes and compared after them, so the number of signals tells which writes counted. The
// last test covers the names of the panel's modes.
core::ScriptCheck checkWith(std::optional<std::vector<core::ParamInfo>> params) {
    core::ScriptCheck c;
    c.ok = true;
    // std::nullopt stands for a check that brought no parameter list, which storeLastGood turns
    // away; an empty list would be a different value.
    c.params = std::move(params);
    return c;
}

}  // namespace

TEST(RunPanelMemory, StartsEmptyAndWritesOnlyChanges) {
    RunPanelMemory memory;
    EXPECT_EQ(memory.mode(), PanelMode::run);
    EXPECT_FALSE(memory.showsAdvanced() || memory.failedScript() || memory.benchmark() || memory.settingsProblem());
    EXPECT_TRUE(memory.lastGood().empty() && memory.fitnessChecks().empty() && memory.paramProblems().empty());

    int modes = 0, problems = 0, failed = 0, benchmarks = 0;
    // The signals come from the thread the lambdas are connected in, so each runs inside the
    // setter and the counts are right as soon as it returns.
    QObject::connect(&memory, &RunPanelMemory::modeChanged, [&] { ++modes; });
    QObject::connect(&memory, &RunPanelMemory::settingsProblemChanged, [&] { ++problems; });
    QObject::connect(&memory, &RunPanelMemory::failedScriptChanged, [&] { ++failed; });
    QObject::connect(&memory, &RunPanelMemory::benchmarkChanged, [&] { ++benchmarks; });
    // Both writes repeat the starting values, so neither may send a signal.
    memory.setMode(PanelMode::run);
    memory.setSettingsProblem(std::nullopt);
    EXPECT_EQ(modes + problems, 0);
    memory.setMode(PanelMode::optimize);
    memory.setMode(PanelMode::optimize);
    memory.setSettingsProblem(std::string("Too high."));
    memory.setSettingsProblem(std::string("Too high."));
    memory.setSettingsProblem(std::nullopt);
    EXPECT_EQ(modes, 1);
    // Setting the message counts once, its repeat not at all, and clearing it once more.
    EXPECT_EQ(problems, 2);

    const kit::ScriptFile script{"scripts/a.qlm", "/p/scripts/a.qlm"};
    memory.setFailedScript(script);
    memory.setFailedScript(script);
    memory.setFailedScript(kit::ScriptFile{"scripts/a.qlm", "/q/scripts/a.qlm"});  // another URL is another script
    EXPECT_EQ(failed, 2);
    memory.setBenchmark(kit::BenchmarkName{core::SecurityID{1}, "SYNSPY", "Index"});
    memory.setBenchmark(kit::BenchmarkName{core::SecurityID{1}, "SYNSPY", "Index"});
    memory.setBenchmark(kit::BenchmarkName{core::SecurityID{1}, "SYNSPY", "Index fund"});
    // The whole record is compared: the third write keeps id and ticker and changes only the name,
    // yet it counts.
    EXPECT_EQ(benchmarks, 2);
}

TEST(RunPanelMemory, EntriesChangeOneAtATimeAndAlwaysNotify) {
    RunPanelMemory memory;
    int good = 0, fitness = 0, params = 0;
    QObject::connect(&memory, &RunPanelMemory::lastGoodChanged, [&] { ++good; });
    QObject::connect(&memory, &RunPanelMemory::fitnessChecksChanged, [&] { ++fitness; });
    QObject::connect(&memory, &RunPanelMemory::paramProblemsChanged, [&] { ++params; });

    core::ParamInfo p;
    p.name = "n";
    memory.storeLastGood("a.qlm", checkWith(std::vector<core::ParamInfo>{p}));
    memory.storeLastGood("a.qlm", checkWith(std::nullopt));  // a check without parameters never replaces one
    ASSERT_NE(memory.goodCheck("a.qlm"), nullptr);
    EXPECT_EQ(memory.goodCheck("a.qlm")->params->front().name, "n");
    EXPECT_EQ(memory.goodCheck("b.qlm"), nullptr);
    // One signal for two calls: the refused check sends none.
    EXPECT_EQ(good, 1);

    memory.storeFitnessCheck("sharpe * 2", core::FitnessCheck{true, std::nullopt});
    memory.storeFitnessCheck("sharpe * 2", core::FitnessCheck{true, std::nullopt});
    EXPECT_EQ(fitness, 2);
    // Expressions are keyed by their exact text, so a second space makes another key.
    EXPECT_EQ(memory.fitnessChecks().count("sharpe  * 2"), 0u);

    memory.storeParamProblem("a.qlm", std::string("Can't save."));
    // Clearing a script that has no problem adds no entry, yet it notifies.
    memory.storeParamProblem("b.qlm", std::nullopt);
    EXPECT_EQ(memory.paramProblems(), (std::map<std::string, std::string>{{"a.qlm", "Can't save."}}));
    memory.storeParamProblem("a.qlm", std::nullopt);
    EXPECT_TRUE(memory.paramProblems().empty());
    // Three calls, three signals: one stored problem, one clearing of nothing and one real
    // clearing.
    EXPECT_EQ(params, 3);
}

TEST(PanelMode, RawValuesAndTitles) {
    EXPECT_EQ(kit::panelModeRawValue(PanelMode::walkForward), "walkForward");
    EXPECT_EQ(kit::panelModeTitle(PanelMode::walkForward), "Walk-forward");
    EXPECT_EQ(kit::panelModeTitle(PanelMode::optimize), "Optimize");
    // A mode missing from either direction of the mapping would fail this round trip.
    for (PanelMode m : kit::allPanelModes) EXPECT_EQ(kit::panelModeFromRawValue(kit::panelModeRawValue(m)), m);
    // Raw values match by exact case; "Run" is not a mode.
    EXPECT_EQ(kit::panelModeFromRawValue("Run"), std::nullopt);
}
