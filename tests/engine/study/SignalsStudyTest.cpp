// Searches and walk-forwards of a signals folder: the same trials as the script that wrote the
// folder, a study folder without a script that records the signals and the whole configuration,
// trial reruns from that configuration, and refusals of params the rows fix.
#include <gtest/gtest.h>

#include "core/messages/Luck.h"
#include "core/messages/WalkForwardLuck.h"
#include "core/run/EngineConfig.h"
#include "core/run/RunFolder.h"
#include "core/run/RunManifest.h"
#include "engine/sim/RunJob.h"
#include "engine/sim/Signals.h"
#include "engine/study/SearchJob.h"
#include "tests/engine/study/StudyJobTestSupport.h"

using namespace studyjobtest;
namespace study = qm::engine::study;
namespace sim = qm::engine::sim;

namespace {

// The example's signals at entry level 10, written once.
const fs::path& exampleSignals() {
    static const fs::path folder = [] {
        const fs::path f = jobTempDir("signals_study") / "signals" / "rsi2";
        sim::SignalsOutput out = sim::computeSignals(*openSmall(), exampleScript(), {{"entry_level", 10}});
        out.folder.write(f);
        return f;
    }();
    return folder;
}

// A search of the stop over the signals folder, with the strategy the folder was written with.
core::SearchParams signalsSearch(const fs::path& out) {
    core::SearchParams p = gridSearch(out);
    p.source.reset();
    p.space.erase("entry_level");
    p.signals = exampleSignals().string();
    p.signalsConfig = core::JSONValue(core::Json{{"run", p.run.toJson()}});
    return p;
}

// The same search of the script, its entry level held where the signals were worked out.
core::SearchParams scriptSearch(const fs::path& out) {
    core::SearchParams p = gridSearch(out);
    p.space.erase("entry_level");
    p.params["entry_level"] = 10;
    return p;
}

core::Json jsonFile(const fs::path& p) { return core::parseJson(core::readFile(p)); }

}  // namespace

TEST(SignalsStudy, SearchOfTheSignalsFolderHasTheScriptsTrials) {
    auto open = openSmall();
    const fs::path root = jobTempDir("sigsearch");
    const fs::path out = root / "searches" / "sig";
    const core::SearchSummary sig = study::searchJob(signalsSearch(out), open);
    const core::SearchSummary script = study::searchJob(scriptSearch(root / "searches" / "script"), open);

    // Trial for trial the same setting gives the same figures.
    const auto sigRows = csvRows(core::readFile(out / "trials.csv"));
    const auto scriptRows = csvRows(core::readFile(root / "searches" / "script" / "trials.csv"));
    ASSERT_EQ(sigRows.size(), 5u);
    EXPECT_EQ(sigRows, scriptRows);
    ASSERT_TRUE(sig.best && script.best);
    EXPECT_EQ(sig.best->trial, script.best->trial);
    EXPECT_EQ(sig.best->fitness, script.best->fitness);
    EXPECT_EQ(sig.best->metrics, script.best->metrics);
    EXPECT_EQ(sig.best->params.at("stop_pct"), script.best->params.at("stop_pct"));
    EXPECT_GT(sig.best->metrics->closedTrades, 0);

    // The study folder: no script, the signals and their digest recorded, the whole configuration.
    EXPECT_FALSE(fs::exists(out / "script.qlm"));
    EXPECT_EQ(std::count(sig.files.begin(), sig.files.end(), "script.qlm"), 0);
    const core::Json spec = jsonFile(out / "search.json");
    ASSERT_TRUE(spec.contains("signals"));
    const std::string dir = spec["signals"]["dir"].get<std::string>();
    EXPECT_FALSE(fs::path(dir).is_absolute()) << dir;
    EXPECT_TRUE(fs::equivalent(out / dir, exampleSignals())) << dir;
    const auto manifest = core::JsonIn(jsonFile(out / "manifest.json")).as<core::RunManifest>();
    ASSERT_TRUE(manifest.scriptHash);
    EXPECT_EQ(*manifest.scriptHash, spec["signals"]["digest"].get<std::string>());
    EXPECT_EQ(manifest.scriptHash->size(), 64u);
    EXPECT_EQ(jsonFile(out / "manifest.json")["kind"], "search");
    EXPECT_EQ(core::JsonIn(jsonFile(out / "luck.json")).as<core::Luck>(), sig.luck);
    ASSERT_EQ(spec["declared"].size(), 2u);
    EXPECT_EQ(spec["declared"][1]["name"], "stop_pct");
    EXPECT_EQ(spec["declared"][1]["lo"], 4.5);
    EXPECT_EQ(spec["declared"][1]["hi"], 16.5);

    const core::Json config = jsonFile(out / "config.json");
    const auto engineConfig = core::JsonIn(config).as<core::EngineConfig>();
    EXPECT_EQ(engineConfig.run, signalsSearch(out).run);
    ASSERT_TRUE(engineConfig.strategy);
    EXPECT_EQ(config["strategy"], jsonFile(exampleSignals() / "config.json")["strategy"]);

    // A trial reruns from the study alone: its folder, its configuration and the trial's values
    // put in by "signals.config".
    core::RunParams rerun;
    rerun.strategy.signals = (out / dir).lexically_normal().string();
    rerun.config = core::RunParams::Config::ofFull(core::JSONValue(sim::configWithParams(config, sig.best->params)));
    rerun.outDir = (root / "rerun").string();
    sim::runJob(rerun, open);
    const auto run = core::RunFolder::read(rerun.outDir);
    ASSERT_TRUE(run.metrics);
    EXPECT_EQ(*run.metrics, *sig.best->metrics);
}

TEST(SignalsStudy, RefusesParamsTheRowsFixAndEditedSignalsChangeTheDigest) {
    auto open = openSmall();
    const fs::path root = jobTempDir("sigrefuse");
    struct Case {
        const char* name;
        std::function<void(core::SearchParams&)> change;
        std::string code;
        std::string says;
    };
    const std::vector<Case> cases = {
        {"varies the entry level", [](core::SearchParams& p) { p.space["entry_level"] = core::SearchRange{10, 20, 5}; },
         "BAD_REQUEST", "entry_level"},
        {"fixes the entry level elsewhere", [](core::SearchParams& p) { p.params["entry_level"] = 15; }, "BAD_REQUEST",
         "entry_level"},
        {"names a param the strategy lacks", [](core::SearchParams& p) { p.space["fast"] = core::SearchRange{1, 2, 1}; },
         "BAD_REQUEST", "fast"},
        {"names a script too", [](core::SearchParams& p) { p.source = exampleScript(); }, "BAD_REQUEST", "both"},
        {"names no folder that exists", [](core::SearchParams& p) { p.signals = "/nonexistent/signals"; }, "SIGNALS_ERROR", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        core::SearchParams p = signalsSearch(root / c.name);
        c.change(p);
        try {
            study::searchJob(p, open);
            ADD_FAILURE() << "not refused";
        } catch (const sim::SimError& e) {
            EXPECT_EQ(e.code(), c.code);
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
        }
        EXPECT_FALSE(fs::exists(root / c.name / "manifest.json"));
    }
    // The entry level the rows were worked out with may stay fixed.
    core::SearchParams same = signalsSearch(root / "same");
    same.params["entry_level"] = 10;
    EXPECT_NO_THROW(study::searchJob(same, open));

    // The digest follows the rows: a copy with one entry less is another study subject.
    const fs::path copy = root / "edited";
    fs::copy(exampleSignals(), copy, fs::copy_options::recursive);
    std::string entries = core::readFile(copy / "entries_long.csv");
    entries.erase(entries.rfind('\n', entries.size() - 2) + 1);
    core::writeFileAtomically(copy / "entries_long.csv", entries);
    core::SearchParams edited = signalsSearch(root / "edited_study");
    edited.signals = copy.string();
    study::searchJob(edited, open);
    EXPECT_NE(jsonFile(root / "edited_study" / "search.json")["signals"]["digest"],
              jsonFile(root / "same" / "search.json")["signals"]["digest"]);
}

TEST(SignalsStudy, WalkForwardOfTheSignalsFolderTradesAsTheScripts) {
    auto open = openSmall();
    const fs::path root = jobTempDir("sigwalk");
    core::WalkForwardParams sig;
    sig.search = signalsSearch(root / "sig");
    sig.search.space["stop_pct"] = core::SearchRange{4.5, 12.5, 4};
    sig.scheme = core::WalkForwardScheme::rolling;
    sig.isDays = 250;
    sig.oosDays = 60;
    core::WalkForwardParams script = sig;
    script.search = scriptSearch(root / "script");
    script.search.space = sig.search.space;
    const auto a = study::walkForwardJob(sig, open);
    const auto b = study::walkForwardJob(script, open);
    EXPECT_EQ(a.luck, b.luck);
    ASSERT_GE(a.folds, 2);
    EXPECT_EQ(core::readFile(root / "sig" / "folds.csv"), core::readFile(root / "script" / "folds.csv"));
    for (const char* f : {"daily.csv", "fills.csv", "trades.csv", "orders.csv", "summary.json"})
        EXPECT_EQ(core::readFile(root / "sig" / "oos" / f), core::readFile(root / "script" / "oos" / f)) << f;

    // The folder of a signals walk-forward: the signals and no script, neither in the study nor in
    // the joined run, whose manifest then has no script hash.
    const core::Json spec = jsonFile(root / "sig" / "search.json");
    ASSERT_TRUE(spec.contains("signals"));
    EXPECT_EQ(jsonFile(root / "sig" / "manifest.json")["script_hash"], spec["signals"]["digest"]);
    EXPECT_EQ(jsonFile(root / "sig" / "manifest.json")["kind"], "walkforward");
    EXPECT_FALSE(fs::exists(root / "sig" / "script.qlm"));
    EXPECT_FALSE(fs::exists(root / "sig" / "oos" / "script.qlm"));
    const auto joined = core::RunFolder::read(root / "sig" / "oos");
    EXPECT_FALSE(joined.manifest.scriptHash);
    EXPECT_TRUE(joined.metrics);
    EXPECT_EQ(core::JsonIn(jsonFile(root / "sig" / "config.json")).as<core::EngineConfig>().run, sig.search.run);
}

TEST(WalkForwardJoinedRun, ConfigDescribesTheJoinedRunNotTheFirstFold) {
    auto open = openSmall();
    const fs::path out = jobTempDir("wfjoined") / "w";
    core::WalkForwardParams w;
    w.search = gridSearch(out);
    w.search.space.erase("entry_level");
    w.search.params["entry_level"] = 10;
    w.search.space["stop_pct"] = core::SearchRange{4.5, 16.5, 4};
    w.scheme = core::WalkForwardScheme::rolling;
    w.isDays = 200;
    w.oosDays = 40;
    const auto s = study::walkForwardJob(w, open);
    const core::Json spec = jsonFile(out / "search.json");
    std::set<double> stops;
    for (const auto& f : spec["folds"]) stops.insert(f["params"]["stop_pct"].get<double>());
    ASSERT_GE(stops.size(), 2u) << "the folds must pick different stops to show anything";

    const core::Json config = jsonFile(out / "oos" / "config.json");
    const auto engineConfig = core::JsonIn(config).as<core::EngineConfig>();
    // The run settings cover the joined days; the other settings are the study's.
    core::RunSettings expected = w.search.run;
    expected.start = core::Day::fromIso(spec["folds"][0]["oos_start"].get<std::string>());
    expected.end = core::Day::fromIso(spec["folds"][spec["folds"].size() - 1]["oos_end"].get<std::string>());
    EXPECT_EQ(engineConfig.run, expected);
    // What every fold shares stays; the stop, which changes from fold to fold, is not claimed.
    const core::Json& strategy = config["strategy"];
    EXPECT_EQ(strategy["params"]["entry_level"], 10);
    EXPECT_FALSE(strategy["params"].contains("stop_pct"));
    EXPECT_FALSE(strategy["exits"]["stop"].contains("pct"));
    EXPECT_EQ(strategy["exits"]["max_bars"], 10);
    EXPECT_EQ(s.folds, static_cast<int64_t>(spec["folds"].size()));
}
