// The Runs pane's model over run folders the engine made: digests read in batches, a broken run
// recorded as a failure and not read again, sparklines, rows in the sort order, figure texts and
// the warning about runs of another engine version.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLocale>
#include <QRegularExpression>
#include <cstdlib>
#include <fstream>
#include <functional>

#include "core/csv/RunFileError.h"
#include "core/io/Files.h"
#include "kit/History/HistoryModel.h"
#include "kit/History/RunDigestCache.h"
#include "support/RestampRun.h"
#include "support/ScratchDir.h"

using namespace qm::kit;
namespace fs = std::filesystem;

namespace {

bool engine(const std::string& arguments) {
    return std::system(("'" + std::string(QM_QLM_PATH) + "' " + arguments + " > /dev/null 2>&1").c_str()) == 0;
}

// Two rsi2_pullback runs with different entry levels, made once for the whole suite.
struct EngineRuns {
    qm::test::ScratchDir dir{"history-engine"};
    fs::path low = dir / "low", high = dir / "high";
    bool made = false;
    EngineRuns() {
        const std::string script = std::string(QM_SOURCE_DIR) + "/resources/examples/rsi2_pullback.qlm";
        made = engine("synth small '" + (dir / "store").string() + "'") &&
               engine("run '" + script + "' --store '" + (dir / "store").string() + "' --out '" + low.string() +
                      "' --param entry_level=5") &&
               engine("run '" + script + "' --store '" + (dir / "store").string() + "' --out '" + high.string() +
                      "' --param entry_level=25");
    }
};

EngineRuns& engineRuns() {
    static EngineRuns runs;
    return runs;
}

bool spin(const std::function<bool()>& done, int ms = 60000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

RunEntry runAt(const fs::path& folder, int64_t secondsSinceEpoch, const std::string& script) {
    return RunEntry{folder, std::chrono::system_clock::from_time_t(secondsSinceEpoch), script};
}

}  // namespace

TEST(HistoryModel, ReadsDigestsInBatchesAndRecordsFailures) {
    ASSERT_TRUE(engineRuns().made);
    qm::test::ScratchDir dir("history-batches");
    std::vector<RunEntry> runs;
    for (int i = 0; i < 69; ++i) {
        const fs::path to = dir / ("run" + std::to_string(i));
        fs::copy(engineRuns().low, to, fs::copy_options::recursive);
        runs.push_back(runAt(to, 1700000000 + i, "rsi2_pullback"));
    }
    fs::create_directories(dir / "broken");
    runs.push_back(runAt(dir / "broken", 1600000000, "broken"));

    HistoryModel model;
    int batches = 0;
    QObject::connect(&model, &HistoryModel::loaded, [&] { ++batches; });
    model.load(runs);
    ASSERT_TRUE(spin([&] { return !model.isLoading() && model.sparklines().size() == runs.size(); }));
    EXPECT_EQ(batches, 3);  // 32, 32 and the last 6
    EXPECT_EQ(model.digests().size(), 69u);
    ASSERT_EQ(model.failures().count("broken"), 1u);
    EXPECT_NE(model.failures().at("broken").find("manifest.json"), std::string::npos);
    EXPECT_EQ(model.sparklines().at("run0").size(), size_t(HistoryModel::sparklinePoints));
    EXPECT_TRUE(model.sparklines().at("broken").empty());

    // A repaired folder is not read again by this model.
    fs::copy(engineRuns().low / "manifest.json", dir / "broken" / "manifest.json");
    model.load(runs);
    spin([&] { return !model.isLoading(); }, 500);
    EXPECT_EQ(model.failures().count("broken"), 1u);
    EXPECT_EQ(model.digests().count("broken"), 0u);

    // Newest first; the broken run (oldest) is last, with its failure and missing figures.
    const auto rows = model.rows(runs);
    EXPECT_EQ(rows.front().id(), "run68");
    EXPECT_EQ(rows.back().id(), "broken");
    EXPECT_EQ(rows.back().trades(), -1);
    EXPECT_EQ(rows.back().params(), "");
    EXPECT_TRUE(rows.back().failure.has_value());
    model.setSortOrder({RunSortKey{RunSortKey::Column::cagr, false}});
    EXPECT_EQ(model.rows(runs).front().id(), "broken");
    model.setSortOrder({RunSortKey{RunSortKey::Column::cagr, true}});
    EXPECT_EQ(model.rows(runs).back().id(), "broken");
    // Equal keys keep the given order.
    EXPECT_EQ(model.rows(runs).front().id(), "run0");
}

TEST(HistoryModel, FiguresAndTheEngineNotice) {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    ASSERT_TRUE(engineRuns().made);
    qm::test::ScratchDir dir("history-notice");
    std::vector<RunEntry> runs;
    auto add = [&](const std::string& name, const std::string& version, const fs::path& from) {
        fs::copy(from, dir / name, fs::copy_options::recursive);
        auto manifest = nlohmann::json::parse(std::ifstream(dir / name / "manifest.json"));
        manifest["engine_version"] = version;
        std::ofstream(dir / name / "manifest.json") << manifest.dump();
        runs.push_back(runAt(dir / name, 1700000000 + int64_t(runs.size()), "rsi2_pullback"));
    };
    add("a", "0.9.1", engineRuns().low);
    add("b", "0.9.0", engineRuns().high);
    add("c", "0.9.1", engineRuns().high);
    add("d", "0.9.2", engineRuns().high);
    HistoryModel model;
    EXPECT_FALSE(model.engineNotice(runs, "0.9.2", {}));  // nothing loaded yet
    model.load(runs);
    ASSERT_TRUE(spin([&] { return !model.isLoading(); }));
    EXPECT_EQ(*model.engineNotice(runs, "0.9.2", {}),
              "3 runs were made by engines 0.9.0 and 0.9.1; this is 0.9.2. Check whether they still give the same "
              "results.");
    EXPECT_EQ(*model.engineNotice(runs, "0.9.2", {"a", "b"}),
              "A run was made by engine 0.9.1; this is 0.9.2. Check whether it still gives the same results.");
    EXPECT_EQ(*model.engineNotice(runs, "0.9.2", {"b"}),
              "2 runs were made by engine 0.9.1; this is 0.9.2. Check whether they still give the same results.");
    EXPECT_FALSE(model.engineNotice(runs, "0.9.2", {"a", "b", "c"}));

    const auto rows = model.rows(runs);
    const HistoryRow& low = *std::find_if(rows.begin(), rows.end(), [](const HistoryRow& r) { return r.id() == "a"; });
    EXPECT_NE(low.params().find("entry_level 5"), std::string::npos);
    EXPECT_EQ(low.param("entry_level"), 5);
    EXPECT_EQ(RunColumnFigures::text(RunColumnFigure::sortino, std::nullopt), "\u2014");
    RunDigest d = *low.digest;
    d.metrics->turnover = 3.456;
    d.metrics->exposure = 12.5;
    d.metrics->winRate.reset();
    EXPECT_EQ(RunColumnFigures::text(RunColumnFigure::turnover, d), "3.5\u00D7 / yr");
    EXPECT_EQ(RunColumnFigures::text(RunColumnFigure::exposure, d), "1,250%");
    EXPECT_EQ(RunColumnFigures::text(RunColumnFigure::winRate, d), "\u2014");
    d.metrics->exposure = 0.125;
    EXPECT_EQ(RunColumnFigures::text(RunColumnFigure::exposure, d), "12.5%");
    d.metrics->endEquity = qm::core::Money{123456789012};
    EXPECT_EQ(RunColumnFigures::text(RunColumnFigure::endEquity, d), "$123,457");
}

TEST(HistoryModel, OnlyTheNewestComparisonIsShown) {
    ASSERT_TRUE(engineRuns().made);
    const std::vector<RunEntry> order = {runAt(engineRuns().high, 1700000100, "rsi2_pullback"),
                                         runAt(engineRuns().low, 1700000000, "rsi2_pullback")};
    HistoryModel model;
    model.compare({"high", "low"}, order, {});
    EXPECT_TRUE(model.isComparing());
    model.compare({"low"}, order, {});
    ASSERT_TRUE(spin([&] { return !model.isComparing(); }));
    ASSERT_TRUE(model.comparison());
    ASSERT_EQ(model.comparison()->runs.size(), 1u);
    EXPECT_EQ(model.comparison()->runs[0].entry.id(), "low");
    EXPECT_DOUBLE_EQ(model.comparison()->runs[0].curve.front().growth, 1.0);
    // The superseded reading finishing late changes nothing.
    spin([] { return false; }, 300);
    EXPECT_EQ(model.comparison()->runs.size(), 1u);

    model.compare({"high", "low"}, order, {});
    ASSERT_TRUE(spin([&] { return !model.isComparing(); }));
    ASSERT_EQ(model.comparison()->runs.size(), 2u);
    EXPECT_EQ(model.comparison()->runs[0].header, "entry_level 25");
    EXPECT_NE(model.comparison()->runs[0].label.find("rsi2_pullback"), std::string::npos);
    EXPECT_NE(model.comparison()->runs[0].label.find("entry_level 25"), std::string::npos);
    EXPECT_EQ(model.comparison()->runs[1].slot, 1);
    model.compare({}, order, {});
    EXPECT_FALSE(model.comparison());
}

// Two runs of one setup made seven seconds apart, in one minute, are told apart by when they
// were made to the second: the month and day and the time with its seconds, with no year and no
// "#" numbering; the run's label leads with its script, its column header (one script) doesn't.
TEST(HistoryModel, RunsOfOneSetupAreToldApartByTheSecondTheyWereMade) {
    ASSERT_TRUE(engineRuns().made);
    qm::test::ScratchDir dir("history-same-setup");
    fs::copy(engineRuns().low, dir / "first", fs::copy_options::recursive);
    fs::copy(engineRuns().low, dir / "second", fs::copy_options::recursive);
    const std::vector<RunEntry> order = {runAt(dir / "second", 1700000047, "rsi2_pullback"),
                                         runAt(dir / "first", 1700000040, "rsi2_pullback")};
    HistoryModel model;
    model.compare({"first", "second"}, order, {});
    ASSERT_TRUE(spin([&] { return !model.isComparing(); }));
    ASSERT_TRUE(model.comparison());
    ASSERT_EQ(model.comparison()->runs.size(), 2u) << model.comparison()->failure.value_or("");
    const QRegularExpression when(QStringLiteral("^[A-Z][a-z]+\\.? \\d{1,2}, \\d\\d:\\d\\d:\\d\\d$"));
    std::set<std::string> headers;
    for (const auto& run : model.comparison()->runs) {
        EXPECT_TRUE(when.match(QString::fromStdString(run.header)).hasMatch()) << run.header;
        EXPECT_EQ(run.label, "rsi2_pullback \u00b7 " + run.header);
        EXPECT_EQ(run.header.find('#'), std::string::npos) << run.header;
        EXPECT_EQ(run.header.find("2023"), std::string::npos) << run.header;
        headers.insert(run.header);
    }
    EXPECT_EQ(headers.size(), 2u);
    // Seven seconds apart: the same hour and minute, other seconds.
    const auto& a = model.comparison()->runs[0].header;
    const auto& b = model.comparison()->runs[1].header;
    EXPECT_EQ(a.substr(0, a.size() - 2), b.substr(0, b.size() - 2));
}

// The newest runs are read first, so the table's first screen fills first; a second model (the
// pane made again) finds every digest and line in the cache at once, and an evicted run is read
// again.
TEST(HistoryModel, NewestFirstThenEverythingFromTheCache) {
    ASSERT_TRUE(engineRuns().made);
    qm::test::ScratchDir dir("history-newest");
    std::vector<RunEntry> runs;
    for (int i = 0; i < 40; ++i) {
        const fs::path to = dir / ("run" + std::to_string(i));
        fs::copy(engineRuns().low, to, fs::copy_options::recursive);
        // Given oldest and newest mixed, as a folder listing may give them.
        runs.push_back(runAt(to, 1700000000 + (i % 2 ? i : 1000 - i), "rsi2_pullback"));
    }
    HistoryModel model;
    // The runs each batch brought.
    std::vector<std::set<std::string>> batches;
    std::set<std::string> seen;
    QObject::connect(&model, &HistoryModel::loaded, [&] {
        std::set<std::string> fresh;
        for (const auto& [name, digest] : model.digests())
            if (seen.insert(name).second) fresh.insert(name);
        batches.push_back(fresh);
    });
    model.load(runs);
    ASSERT_TRUE(spin([&] { return !model.isLoading() && model.sparklines().size() == runs.size(); }));
    std::vector<RunEntry> newest = runs;
    std::sort(newest.begin(), newest.end(), [](const RunEntry& a, const RunEntry& b) { return *a.created > *b.created; });
    std::set<std::string> newest32, rest;
    for (size_t i = 0; i < newest.size(); ++i) (i < HistoryModel::batch ? newest32 : rest).insert(newest[i].id());
    ASSERT_EQ(batches.size(), 2u);
    EXPECT_TRUE(batches[0] == newest32 || batches[1] == newest32);
    EXPECT_TRUE(batches[0] == rest || batches[1] == rest);

    HistoryModel again;
    again.load(runs);  // no event loop turn
    EXPECT_FALSE(again.isLoading());
    EXPECT_EQ(again.digests().size(), runs.size());
    EXPECT_EQ(again.sparklines().size(), runs.size());
    EXPECT_EQ(again.sparklines().at("run3"), model.sparklines().at("run3"));
    EXPECT_EQ(*again.digests().at("run3"), *model.digests().at("run3"));

    // An evicted run is read from its folder again: its changed params show.
    auto params = nlohmann::json::parse(std::ifstream(dir / "run3" / "params.json"));
    params["entry_level"] = 7;
    std::ofstream(dir / "run3" / "params.json", std::ios::trunc) << params.dump();
    qm::test::restampRunFolder(dir / "run3");
    RunDigestCache::shared().evict({dir / "run3"});
    HistoryModel third;
    third.load(runs);
    EXPECT_TRUE(third.isLoading());
    EXPECT_EQ(third.digests().count("run3"), 0u);
    EXPECT_EQ(third.sparklines().size(), 0u);  // lines follow the digests
    ASSERT_TRUE(spin([&] { return !third.isLoading() && third.sparklines().size() == runs.size(); }));
    EXPECT_EQ(third.rows(runs).size(), runs.size());
    EXPECT_EQ(third.digests().at("run3")->params->at("entry_level"), 7);
    EXPECT_EQ(third.sparklines().at("run3"), model.sparklines().at("run3"));
}

// Sorting by the params text, both ways, then by a second key; a run without a digest has the
// empty text.
TEST(HistoryModel, SortsByParamsTextBothWays) {
    ASSERT_TRUE(engineRuns().made);
    const std::vector<RunEntry> runs = {runAt(engineRuns().low, 1700000000, "rsi2_pullback"),
                                        runAt(engineRuns().high, 1700000100, "rsi2_pullback"),
                                        runAt(fs::path("/nowhere/none"), 1700000200, "rsi2_pullback")};
    HistoryModel model;
    model.load(runs);
    ASSERT_TRUE(spin([&] { return !model.isLoading(); }));
    auto order = [&](std::vector<RunSortKey> keys) {
        model.setSortOrder(std::move(keys));
        std::vector<std::string> ids;
        for (const auto& r : model.rows(runs)) ids.push_back(r.id());
        return ids;
    };
    using C = RunSortKey::Column;
    // "entry_level 25, …" sorts before "entry_level 5, …"; "" before both.
    EXPECT_EQ(order({RunSortKey{C::params, false}}), (std::vector<std::string>{"none", "high", "low"}));
    EXPECT_EQ(order({RunSortKey{C::params, true}}), (std::vector<std::string>{"low", "high", "none"}));
    EXPECT_EQ(order({RunSortKey{C::script, false}, RunSortKey{C::params, true}}), (std::vector<std::string>{"low", "high", "none"}));
    EXPECT_EQ(order({RunSortKey{C::script, false}, RunSortKey{C::created, true}}), (std::vector<std::string>{"none", "high", "low"}));
}

namespace {

// Rewrites one byte of a file so that its size stays and its contents differ.
void flipByteOf(const fs::path& file, std::streamoff at) {
    std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
    f.seekg(at);
    char c = 0;
    f.get(c);
    f.seekp(at);
    f.put(c == '1' ? '2' : '1');
}

}  // namespace

// Run folders whose files are no longer what the run wrote (by the stamps in their manifests) are
// listed as damaged with the reason: no figures, no line, nothing to compare. Sizes give most of
// them away at once; a file changed in place is found when its bytes are read for the line.
TEST(HistoryModel, DamagedRunsAreListedWithTheReasonAndNeverComparedAsWhole) {
    ASSERT_TRUE(engineRuns().made);
    qm::test::ScratchDir dir("history-damaged");
    struct Case {
        std::string name;
        std::function<void(const fs::path&)> damage;
        std::string file;    // named first by the failure
        std::string reason;  // part of it
    };
    const std::vector<Case> cases = {
        {"cut", [](const fs::path& f) { fs::resize_file(f / "daily.csv", fs::file_size(f / "daily.csv") / 3); },
         "daily.csv", "was cut short or changed after the run"},
        {"edited",
         [](const fs::path& f) {
             std::string text = qm::core::readFile(f / "summary.json");
             const auto at = text.find("\"cagr\":");
             ASSERT_NE(at, std::string::npos);
             const auto end = text.find_first_of(",}", at);
             text.replace(at, end - at, "\"cagr\":0.99");
             std::ofstream(f / "summary.json", std::ios::trunc | std::ios::binary) << text;
         },
         "summary.json", "after the run"},
        {"gone", [](const fs::path& f) { fs::remove(f / "trades.csv"); }, "trades.csv", "it can’t be read now"},
        {"inPlace",
         [](const fs::path& f) {
             const std::string text = qm::core::readFile(f / "daily.csv");
             flipByteOf(f / "daily.csv", std::streamoff(text.rfind(',') - 1));
         },
         "daily.csv", "its contents are not what the run wrote"},
    };
    std::vector<RunEntry> runs;
    int64_t when = 1700000000;
    for (const auto& c : cases) {
        fs::copy(engineRuns().low, dir / c.name, fs::copy_options::recursive);
        c.damage(dir / c.name);
        runs.push_back(runAt(dir / c.name, when++, "rsi2_pullback"));
    }
    fs::copy(engineRuns().low, dir / "whole", fs::copy_options::recursive);
    runs.push_back(runAt(dir / "whole", when++, "rsi2_pullback"));

    HistoryModel model;
    model.load(runs);
    ASSERT_TRUE(spin([&] { return !model.isLoading() && model.sparklines().size() == runs.size(); }));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(model.digests().count(c.name), 0u);
        ASSERT_EQ(model.failures().count(c.name), 1u);
        const std::string& failure = model.failures().at(c.name);
        EXPECT_EQ(failure.rfind(c.file + ": ", 0), 0u) << failure;
        EXPECT_NE(failure.find(c.reason), std::string::npos) << failure;
    }
    EXPECT_EQ(model.digests().count("whole"), 1u);
    EXPECT_EQ(model.failures().count("whole"), 0u);
    EXPECT_EQ(model.sparklines().at("whole").size(), size_t(HistoryModel::sparklinePoints));
    for (const auto& row : model.rows(runs))
        EXPECT_EQ(row.failure.has_value(), row.id() != "whole") << row.id();

    // Compared with a whole run, a damaged one ends the comparison with its reason.
    model.compare({"whole", "inPlace"}, runs, {});
    ASSERT_TRUE(spin([&] { return !model.isComparing(); }));
    ASSERT_TRUE(model.comparison());
    EXPECT_TRUE(model.comparison()->runs.empty());
    ASSERT_TRUE(model.comparison()->failure);
    EXPECT_EQ(model.comparison()->failure->rfind("daily.csv: ", 0), 0u) << *model.comparison()->failure;
    model.compare({"whole"}, runs, {});
    ASSERT_TRUE(spin([&] { return !model.isComparing(); }));
    ASSERT_TRUE(model.comparison());
    EXPECT_EQ(model.comparison()->runs.size(), 1u);
}

// A model holding whole digests looks at their folders again at its next load: a run cut or
// emptied of a file since it was listed turns damaged, with the reason; the others keep theirs.
TEST(HistoryModel, ARunDamagedAfterItWasListedIsDamagedAtTheNextLoad) {
    ASSERT_TRUE(engineRuns().made);
    qm::test::ScratchDir dir("history-damaged-later");
    std::vector<RunEntry> runs;
    int64_t when = 1700000000;
    for (const char* name : {"cut", "gone", "whole"}) {
        fs::copy(engineRuns().low, dir / name, fs::copy_options::recursive);
        runs.push_back(runAt(dir / name, when++, "rsi2_pullback"));
    }
    HistoryModel model;
    model.load(runs);
    ASSERT_TRUE(spin([&] { return !model.isLoading() && model.sparklines().size() == runs.size(); }));
    ASSERT_EQ(model.digests().size(), runs.size());

    fs::resize_file(dir / "cut" / "fills.csv", fs::file_size(dir / "cut" / "fills.csv") / 2);
    fs::remove(dir / "gone" / "orders.csv");
    model.load(runs);
    ASSERT_TRUE(spin([&] { return !model.isLoading() && model.failures().size() == 2; }));
    EXPECT_EQ(model.failures().at("cut").rfind("fills.csv: ", 0), 0u) << model.failures().at("cut");
    EXPECT_EQ(model.failures().at("gone").rfind("orders.csv: ", 0), 0u) << model.failures().at("gone");
    EXPECT_EQ(model.digests().count("cut") + model.digests().count("gone"), 0u);
    EXPECT_EQ(model.digests().count("whole"), 1u);
    for (const auto& row : model.rows(runs)) EXPECT_EQ(row.failure.has_value(), row.id() != "whole") << row.id();
}

// A digest read before the folder was damaged is not served from the cache afterwards.
TEST(HistoryModel, TheCacheLetsGoOfARunCutAfterItWasRead) {
    ASSERT_TRUE(engineRuns().made);
    qm::test::ScratchDir dir("history-cut-later");
    fs::copy(engineRuns().low, dir / "run", fs::copy_options::recursive);
    RunDigestCache cache;
    ASSERT_NO_THROW(cache.digest(dir / "run").result());
    ASSERT_TRUE(cache.cached(dir / "run"));
    fs::resize_file(dir / "run" / "fills.csv", fs::file_size(dir / "run" / "fills.csv") - 1);
    EXPECT_FALSE(cache.cached(dir / "run"));
    try {
        cache.digest(dir / "run").result();
        ADD_FAILURE() << "expected the damaged folder to fail";
    } catch (const qm::core::RunFileError& e) {
        EXPECT_EQ(e.file(), "fills.csv");
    }
}
