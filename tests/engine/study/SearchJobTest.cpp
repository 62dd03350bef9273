// The search job on the small sample store: the study folder and its trials table, the best trial
// against a plain run, threads, cancelling, refusals and earlier tries counted into the luck.
#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <cmath>
#include <span>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <set>
#include <thread>
#include <utility>

#include "core/io/Sha256.h"
#include "core/messages/Luck.h"
#include "core/messages/params/WalkForwardParams.h"
#include "core/run/RunFolder.h"
#include "core/study/StudyFolder.h"
#include "engine/data/MappedFile.h"
#include "engine/sim/RunJob.h"
#include "engine/study/SearchJob.h"
#include "engine/study/TriesLog.h"
#include "tests/engine/study/StudyJobTestSupport.h"

using namespace studyjobtest;
namespace study = qm::engine::study;
namespace sim = qm::engine::sim;

TEST(SearchJob, GridWritesTheStudyFolderAndItsBestTrialIsAPlainRun) {
    auto open = openSmall();
    const fs::path out = jobTempDir("grid") / "searches" / "s1";
    const core::SearchParams p = gridSearch(out);
    const core::SearchSummary s = study::searchJob(p, open);

    for (const char* f : {"manifest.json", "search.json", "luck.json", "config.json", "script.qlm", "trials.csv"})
        EXPECT_TRUE(fs::exists(out / f)) << f;
    EXPECT_EQ(s.trials, 12);
    const core::Json manifest = core::parseJson(core::readFile(out / "manifest.json"));
    EXPECT_EQ(manifest["kind"], "search");
    EXPECT_EQ(manifest["script_hash"], core::sha256Hex(exampleScript()));
    EXPECT_EQ(manifest["data_fingerprint"], open->store()->fingerprint());

    // The axis cells read back as exactly the values of "search.json", rows in trial order.
    const core::Json spec = core::parseJson(core::readFile(out / "search.json"));
    ASSERT_EQ(spec["space"].size(), 2u);
    EXPECT_EQ(spec["n_trials"], 12);
    EXPECT_EQ(spec["prior_trials"], 0);
    const auto rows = csvRows(core::readFile(out / "trials.csv"));
    ASSERT_EQ(rows.size(), 13u);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"trial", "entry_level", "stop_pct", "fitness", "cagr", "max_drawdown", "sharpe",
                                                 "sortino", "mar", "upi", "trades", "exposure", "wiped_out"}));
    std::set<std::pair<uint64_t, uint64_t>> combos;
    for (size_t r = 1; r < rows.size(); ++r) {
        EXPECT_EQ(rows[r][0], std::to_string(r - 1));
        std::array<uint64_t, 2> bits{};
        for (size_t a = 0; a < 2; ++a) {
            const double v = std::strtod(rows[r][1 + a].c_str(), nullptr);
            bool listed = false;
            for (const auto& x : spec["space"][a]["values"]) listed |= std::bit_cast<uint64_t>(x.get<double>()) == std::bit_cast<uint64_t>(v);
            EXPECT_TRUE(listed) << rows[r][1 + a];
            bits[a] = std::bit_cast<uint64_t>(v);
        }
        combos.insert({bits[0], bits[1]});
    }
    EXPECT_EQ(combos.size(), 12u);  // every combination once

    // The best trial is the highest fitness, and its figures are those of a plain run.
    ASSERT_TRUE(s.best);
    double bestFitness = -1e300;
    int64_t bestRow = -1;
    for (size_t r = 1; r < rows.size(); ++r)
        if (!rows[r][3].empty() && std::strtod(rows[r][3].c_str(), nullptr) > bestFitness) {
            bestFitness = std::strtod(rows[r][3].c_str(), nullptr);
            bestRow = static_cast<int64_t>(r - 1);
        }
    EXPECT_EQ(s.best->trial, bestRow);
    EXPECT_EQ(s.luck.bestTrial, bestRow);
    core::RunParams run;
    run.strategy.source = p.source;
    run.strategy.params = s.best->params;
    run.config = core::RunParams::Config::ofRun(p.run);
    run.outDir = (jobTempDir("grid_best") / "run").string();
    sim::runJob(run, open);
    const auto plain = core::RunFolder::read(run.outDir);
    ASSERT_TRUE(plain.metrics && s.best->metrics);
    EXPECT_EQ(*s.best->metrics, *plain.metrics);
    EXPECT_EQ(s.best->fitness, plain.metrics->sharpe);
    EXPECT_EQ(std::strtod(rows[static_cast<size_t>(bestRow) + 1][6].c_str(), nullptr), *plain.metrics->sharpe);
    EXPECT_EQ(std::stoll(rows[static_cast<size_t>(bestRow) + 1][10]), plain.metrics->closedTrades + plain.metrics->openTrades);

    // "luck.json" is the reply's luck; a small grid gets no overfitting probability, and without a
    // benchmark no reality check.
    const auto luck = core::JsonIn(core::parseJson(core::readFile(out / "luck.json"))).as<core::Luck>();
    EXPECT_EQ(luck, s.luck);
    EXPECT_FALSE(luck.overfitting);
    EXPECT_TRUE(luck.overfittingSkipped);
    EXPECT_TRUE(luck.hasNoBenchmark());
    if (luck.deflatedSharpe) { EXPECT_EQ(luck.deflatedSharpe->trials, 12); }
}

TEST(SearchJob, ThreadCountDoesNotChangeTheFolder) {
    auto open = openSmall();
    const fs::path root = jobTempDir("threads");
    core::SearchParams one = gridSearch(root / "one");
    one.threads = 1;
    core::SearchParams four = gridSearch(root / "four");
    four.threads = 4;
    const auto a = study::searchJob(one, open);
    const auto b = study::searchJob(four, open);
    EXPECT_EQ(a.luck, b.luck);
    EXPECT_EQ(filesUnder(root / "one"), filesUnder(root / "four"));
}

// Searches running at once (two jobs of a serve), each on several threads that first make what
// its trials share and then run them, finish, and each writes the folder a search alone on one
// thread writes: grid and adaptive alike.
TEST(SearchJob, SearchesAtOnceOnSeveralThreadsWriteTheFoldersOfOneAlone) {
    auto open = openSmall();
    const fs::path root = jobTempDir("at-once");
    auto params = [&](const std::string& name, int64_t threads) {
        core::SearchParams p = gridSearch(root / name);
        if (name.starts_with("genetic")) {
            p.method = core::SearchMethod::genetic(40, 7);
            p.space["entry_level"] = core::SearchRange{5, 30, 1};
        }
        p.threads = threads;
        return p;
    };
    for (const std::string kind : {"grid", "genetic"}) study::searchJob(params(kind + "-alone", 1), open);
    std::vector<std::thread> jobs;
    for (const std::string kind : {"grid", "genetic"})
        for (int copy = 0; copy < 2; ++copy)
            jobs.emplace_back([&, kind, copy] {
                try {
                    study::searchJob(params(kind + "-" + std::to_string(copy), copy == 0 ? 4 : 8), open);
                } catch (const std::exception& e) {
                    ADD_FAILURE() << kind << " " << copy << ": " << e.what();
                }
            });
    for (auto& j : jobs) j.join();
    for (const std::string kind : {"grid", "genetic"}) {
        const auto alone = filesUnder(root / (kind + "-alone"));
        ASSERT_FALSE(alone.empty()) << kind;
        for (int copy = 0; copy < 2; ++copy) EXPECT_EQ(filesUnder(root / (kind + "-" + std::to_string(copy))), alone) << kind << " " << copy;
    }
}

// With every statistic of the luck record worked out (30 trials or more, a benchmark), the
// statistics computed side by side on many threads come out as on one, to the last bit.
TEST(SearchJob, LuckStatisticsDoNotDependOnTheThreadCount) {
    auto open = openSmall();
    const auto& store = *open->store();
    size_t index = 0;
    while (index < store.size() && store.security(index).tickers.empty()) ++index;
    ASSERT_LT(index, store.size());
    const fs::path root = jobTempDir("luck-threads");
    std::map<int64_t, core::SearchSummary> byThreads;
    for (int64_t threads : {1, 3, 8}) {
        core::SearchParams p = gridSearch(root / std::to_string(threads));
        p.space["entry_level"] = core::SearchRange{5, 30, 5};
        p.space["stop_pct"] = core::SearchRange{5, 10, 1};
        p.run.benchmark = store.security(index).id;
        p.threads = threads;
        byThreads.emplace(threads, study::searchJob(p, open));
    }
    const core::Luck& one = byThreads.at(1).luck;
    ASSERT_EQ(one.trials, 36);
    ASSERT_TRUE(one.overfitting) << one.overfittingSkipped.value_or("");
    ASSERT_TRUE(one.realityCheck) << one.realityCheckSkipped.value_or("");
    ASSERT_TRUE(one.correlation);
    EXPECT_GT(one.correlation->pairs, 100);
    for (int64_t threads : {3, 8}) {
        SCOPED_TRACE(threads);
        EXPECT_EQ(byThreads.at(threads).luck, one);
        EXPECT_EQ(std::bit_cast<uint64_t>(byThreads.at(threads).luck.correlation->average),
                  std::bit_cast<uint64_t>(one.correlation->average));
        EXPECT_EQ(filesUnder(root / std::to_string(threads)), filesUnder(root / "1"));
    }
}

// The average correlation of a search's sampled trials: every pair's own correlation (over the
// days both have, 0 where either is flat), summed in pair order, to the last bit, however the
// pairs are shared out: rows of one length in fours and one by one, a row cut short as a trial
// wiped out early leaves it, a flat row and a row of one day among them.
TEST(SearchJob, AveragePairCorrelationIsEveryPairsOwnSummedInOrder) {
    auto pair = [](std::span<const double> a, std::span<const double> b) {
        const size_t n = std::min(a.size(), b.size());
        if (n < 2) return 0.0;
        double ma = 0, mb = 0;
        for (size_t i = 0; i < n; ++i) ma += a[i], mb += b[i];
        ma /= static_cast<double>(n);
        mb /= static_cast<double>(n);
        double sab = 0, saa = 0, sbb = 0;
        for (size_t i = 0; i < n; ++i) {
            sab += (a[i] - ma) * (b[i] - mb);
            saa += (a[i] - ma) * (a[i] - ma);
            sbb += (b[i] - mb) * (b[i] - mb);
        }
        return saa <= 0 || sbb <= 0 ? 0.0 : sab / std::sqrt(saa * sbb);
    };
    std::vector<std::vector<double>> data;
    uint64_t x = 88172645463325252ull;
    auto next = [&] {
        x ^= x << 13, x ^= x >> 7, x ^= x << 17;
        return static_cast<double>(x % 20001) / 1e6 - 0.01;
    };
    const double shared[3] = {0.4, -0.2, 0.9};  // rows that move together, in part
    for (size_t r = 0; r < 11; ++r) {
        std::vector<double> row(300);
        double common = 0;
        for (double& v : row) {
            common = next();
            v = shared[r % 3] * common + next();
        }
        data.push_back(std::move(row));
    }
    data[4].resize(120);                            // wiped out early
    data.insert(data.begin() + 6, std::vector<double>(300, 0.001));  // flat
    data.push_back({0.01});                          // one day
    std::vector<std::span<const double>> rows(data.begin(), data.end());

    for (size_t count : {size_t{2}, size_t{5}, rows.size()}) {
        const std::vector<std::span<const double>> some(rows.begin(), rows.begin() + static_cast<ptrdiff_t>(count));
        double sum = 0;
        size_t pairs = 0;
        for (size_t i = 0; i < some.size(); ++i)
            for (size_t j = i + 1; j < some.size(); ++j, ++pairs) sum += pair(some[i], some[j]);
        const double expected = sum / static_cast<double>(pairs);
        for (int64_t threads : {1, 3, 8}) {
            SCOPED_TRACE(testing::Message() << count << " rows, " << threads << " threads");
            EXPECT_EQ(std::bit_cast<uint64_t>(study::averagePairCorrelation(some, threads)), std::bit_cast<uint64_t>(expected));
        }
    }
    EXPECT_NE(study::averagePairCorrelation(rows, 1), 0.0);
}

// A study's manifest stamps each file the study wrote (the joined run of a walk-forward stamps its
// own), so a table cut after a whole line reads as no study: the reader names the file.
TEST(SearchJob, StudyManifestsStampTheirFilesAndACutTableIsNamed) {
    auto open = openSmall();
    const fs::path root = jobTempDir("stamped");
    const fs::path search = root / "search";
    study::searchJob(gridSearch(search), open);
    core::WalkForwardParams wf;
    wf.search = gridSearch(root / "walk");
    wf.isDays = 250;
    wf.oosDays = 60;
    study::walkForwardJob(wf, open);

    for (const auto& [folder, table] : {std::pair{search, "trials.csv"}, std::pair{root / "walk", "folds.csv"}}) {
        SCOPED_TRACE(folder.string());
        const auto study = core::StudyFolder::read(folder);
        ASSERT_TRUE(study.manifest().files.has_value());
        std::set<std::string> written;
        for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
            const std::string name = it->path().lexically_relative(folder).generic_string();
            if (it->is_regular_file() && name != "manifest.json" && !name.starts_with("oos/")) written.insert(name);
        }
        std::set<std::string> stamped;
        for (const auto& [name, stamp] : *study.manifest().files) {
            stamped.insert(name);
            EXPECT_EQ(stamp, core::FileStamp::of(core::readFile(folder / name))) << name;
        }
        EXPECT_EQ(stamped, written);
        EXPECT_TRUE(stamped.count(table));

        const std::string text = core::readFile(folder / table);
        core::writeFileAtomically(folder / table, text.substr(0, text.find('\n', text.find('\n') + 1) + 1));
        try {
            core::StudyFolder::read(folder);
            ADD_FAILURE() << "a cut " << table << " read as a whole study";
        } catch (const core::RunFileError& e) {
            EXPECT_EQ(e.file(), table);
            EXPECT_NE(e.message().find("cut short or changed after the study"), std::string::npos) << e.message();
        }
    }
}

TEST(SearchJob, CancelledSearchLeavesNoManifest) {
    auto open = openSmall();
    const fs::path out = jobTempDir("cancel") / "s";
    std::atomic<int> calls{0};
    sim::SimControl control;
    control.cancelled = [&calls] { return ++calls > 40; };
    EXPECT_THROW(study::searchJob(gridSearch(out), open, control), sim::SimCancelled);
    EXPECT_FALSE(fs::exists(out / "manifest.json"));
}

// A search cancelled while its statistics are worked out, on one thread or with the trials' files
// written beside them on another, stops there: nothing is put in place and nothing private is
// left in the folder it would have gone to; the same search run again then completes.
TEST(SearchJob, CancelledDuringTheStatisticsLeavesNoFolder) {
    auto open = openSmall();
    for (int64_t threads : {1, 4}) {
        SCOPED_TRACE(threads);
        const fs::path root = jobTempDir("cancel-luck-" + std::to_string(threads));
        fs::create_directories(root);
        std::atomic<bool> statistics{false};
        sim::SimControl control;
        control.progress = [&](core::RunPhase phase, int64_t, int64_t) {
            if (phase == core::RunPhase::statistics) statistics = true;
        };
        control.cancelled = [&] { return statistics.load(); };
        core::SearchParams p = gridSearch(root / "s");
        p.threads = threads;
        EXPECT_THROW(study::searchJob(p, open, control), sim::SimCancelled);
        EXPECT_TRUE(statistics.load());
        EXPECT_FALSE(fs::exists(root / "s"));
        EXPECT_EQ(std::distance(fs::directory_iterator(root), fs::directory_iterator()), 0) << "something left beside it";
        const auto done = study::searchJob(p, open);
        EXPECT_TRUE(fs::exists(root / "s" / "manifest.json"));
        EXPECT_EQ(done.files.front(), "search.json");
        EXPECT_EQ(done.files.back(), "manifest.json");
    }
}

// Trials read from a store file found cut short under the search (its pages zeros, as the fault
// handler leaves them) are no study: the search fails before its folder is put in place, and a
// walk-forward the same.
TEST(SearchJob, AStudyOnAStoreDamagedUnderItLeavesNoFolder) {
    const fs::path root = jobTempDir("damaged");
    fs::create_directories(root);
    fs::copy(smallStore(), root / "store", fs::copy_options::recursive);
    auto open = engine::data::OpenStore::open((root / "store").string(), std::nullopt);
    ASSERT_TRUE(engine::data::MappedFile::recoverFault(open->store()->bars(0).volume.data()));
    auto expectStoreError = [&](const std::function<void()>& job, const fs::path& out) {
        try {
            job();
            ADD_FAILURE() << "a study on damaged data finished: " << out;
        } catch (const engine::data::DataError& e) {
            EXPECT_EQ(e.code(), "STORE_ERROR");
            EXPECT_NE(std::string(e.what()).find("bars.volume.i64"), std::string::npos) << e.what();
        }
        EXPECT_FALSE(fs::exists(out));
    };
    expectStoreError([&] { study::searchJob(gridSearch(root / "search"), open); }, root / "search");
    core::WalkForwardParams wf;
    wf.search = gridSearch(root / "walk");
    wf.isDays = 250;
    wf.oosDays = 60;
    expectStoreError([&] { study::walkForwardJob(wf, open); }, root / "walk");
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(root)) left.push_back(e.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"store"});  // nothing private left beside them
}

TEST(SearchJob, RefusesWhatItCannotSearch) {
    auto open = openSmall();
    const fs::path root = jobTempDir("refuse");
    fs::create_directories(root / "full");
    core::writeFileAtomically(root / "full" / "x.txt", "x");
    struct Case {
        const char* name;
        std::function<void(core::SearchParams&)> change;
    };
    const std::vector<Case> cases = {
        {"undeclared axis", [](core::SearchParams& p) { p.space["nope"] = core::SearchRange{1, 2, 1}; }},
        {"zero step", [](core::SearchParams& p) { p.space["stop_pct"].step = 0; }},
        {"lo above hi", [](core::SearchParams& p) { p.space["entry_level"] = core::SearchRange{20, 10, 5}; }},
        {"empty space", [](core::SearchParams& p) { p.space.clear(); }},
        {"folder not empty", [&](core::SearchParams& p) { p.outDir = (root / "full").string(); }},
        {"no samples", [](core::SearchParams& p) { p.method = core::SearchMethod::random(0, 1); }},
        {"a fitness that doesn't read", [](core::SearchParams& p) { p.fitness = core::SearchFitness::formula("profit!!"); }},
    };
    for (const auto& c : cases) {
        core::SearchParams p = gridSearch(root / c.name);
        c.change(p);
        try {
            study::searchJob(p, open);
            ADD_FAILURE() << c.name << ": not refused";
        } catch (const sim::SimError& e) {
            EXPECT_EQ(e.code(), "BAD_REQUEST") << c.name;
        }
        EXPECT_FALSE(fs::exists(root / c.name / "manifest.json")) << c.name;
    }
}

TEST(SearchJob, EarlierTriesCountIntoTheDeflatedSharpeAndTheStudyIsLogged) {
    auto open = openSmall();
    const fs::path project = jobTempDir("tries");
    fs::create_directories(project);
    const core::TriesRef ref{(project / "tries.jsonl").string(), "rsi2.qlm", "sample", std::nullopt};

    core::SearchParams first = gridSearch(project / "searches" / "a");
    first.tries = ref;
    const auto a = study::searchJob(first, open);
    EXPECT_EQ(a.luck.priorTrials, 0);
    study::TriesLog log(ref.log);
    EXPECT_EQ(log.tally(ref.script, ref.data, std::nullopt).count(), 12);

    // A second search over other stops: the first search's twelve are its prior tries.
    core::SearchParams second = gridSearch(project / "searches" / "b");
    second.space["stop_pct"] = core::SearchRange{10, 12, 2};
    second.tries = ref;
    const auto b = study::searchJob(second, open);
    EXPECT_EQ(b.trials, 6);
    EXPECT_EQ(b.luck.priorTrials, 12);
    EXPECT_EQ(core::parseJson(core::readFile(project / "searches" / "b" / "search.json"))["prior_trials"], 12);
    ASSERT_TRUE(b.luck.deflatedSharpe) << b.luck.deflatedSharpeSkipped.value_or("");
    EXPECT_EQ(b.luck.deflatedSharpe->trials, 18);
    EXPECT_EQ(log.tally(ref.script, ref.data, std::nullopt).count(), 18);
}

TEST(SearchJob, ASettingTriedBeforeThatTheSearchRunsAgainCountsOnceAsItsOwnTrial) {
    auto open = openSmall();
    const fs::path project = jobTempDir("tries_again");
    fs::create_directories(project);
    const core::TriesRef ref{(project / "tries.jsonl").string(), "rsi2.qlm", "sample", std::nullopt};
    core::SearchParams first = gridSearch(project / "searches" / "a");
    first.tries = ref;
    ASSERT_EQ(study::searchJob(first, open).trials, 12);

    struct Case {
        const char* name;
        core::SearchRange entries;
        int64_t prior;  // the log's distinct settings the search doesn't run itself
    };
    // entry_level 10, 15, 20 with four stops were tried; each case adds its new settings to the log.
    const std::vector<Case> cases = {{"the same grid", {10, 20, 5}, 0},
                                     {"two of three entry levels again", {15, 25, 5}, 4},
                                     {"none again", {5, 5, 5}, 16}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        core::SearchParams p = gridSearch(project / "searches" / c.name);
        p.space["entry_level"] = c.entries;
        p.tries = ref;
        const auto s = study::searchJob(p, open);
        EXPECT_EQ(s.luck.priorTrials, c.prior);
        EXPECT_EQ(core::parseJson(core::readFile(project / "searches" / c.name / "search.json"))["prior_trials"], c.prior);
        ASSERT_TRUE(s.luck.deflatedSharpe) << s.luck.deflatedSharpeSkipped.value_or("");
        EXPECT_EQ(s.luck.deflatedSharpe->trials, s.trials + c.prior);
        // Every distinct setting in the log, no more: what the every-try count shows.
        EXPECT_EQ(study::TriesLog(ref.log).tally(ref.script, ref.data, std::nullopt).count(), c.prior + s.trials);
    }
}

TEST(SearchJob, LargeGridMeasuresOverfitting) {
    auto open = openSmall();
    core::SearchParams p = gridSearch(jobTempDir("pbo") / "s");
    p.space["entry_level"] = core::SearchRange{5, 30, 5};
    p.space["stop_pct"] = core::SearchRange{5, 15, 2};
    p.threads = 3;
    const auto s = study::searchJob(p, open);
    EXPECT_EQ(s.trials, 36);
    ASSERT_TRUE(s.luck.overfitting) << s.luck.overfittingSkipped.value_or("");
    EXPECT_EQ(s.luck.overfitting->configurations, 36);
    EXPECT_GE(s.luck.overfitting->pbo, 0.0);
    EXPECT_LE(s.luck.overfitting->pbo, 1.0);
    ASSERT_TRUE(s.luck.correlation);
    EXPECT_GE(s.luck.correlation->average, -1.0);
    EXPECT_LE(s.luck.correlation->average, 1.0);
}

TEST(SearchJob, RealityCheckNamesTheBenchmarkByItsTicker) {
    auto open = openSmall();
    const auto& store = *open->store();
    ASSERT_GT(store.size(), 0u);
    // The benchmark is a security of the data that carries a ticker.
    size_t index = 0;
    while (index < store.size() && store.security(index).tickers.empty()) ++index;
    ASSERT_LT(index, store.size());
    const auto& security = store.security(index);
    const fs::path out = jobTempDir("bench") / "s";
    core::SearchParams p = gridSearch(out);
    p.run.benchmark = security.id;
    const auto s = study::searchJob(p, open);
    ASSERT_TRUE(s.luck.realityCheck) << s.luck.realityCheckSkipped.value_or("");
    const auto& b = s.luck.realityCheck->benchmark;
    EXPECT_EQ(b.id, security.id);
    ASSERT_TRUE(b.ticker);
    EXPECT_EQ(*b.ticker, security.tickerAsOf(open->through()));
    EXPECT_EQ(s.luck.realityCheck->benchmarkName(), *b.ticker);
    // The folder's luck record carries the same name.
    const auto luck = core::JsonIn(core::parseJson(core::readFile(out / "luck.json"))).as<core::Luck>();
    ASSERT_TRUE(luck.realityCheck);
    EXPECT_EQ(luck.realityCheck->benchmark.ticker, b.ticker);
}

TEST(SearchJob, BenchmarkNameFollowsTheLastDayTheRunSees) {
    auto open = openSmall();
    const auto& store = *open->store();
    core::RunSettings settings;
    EXPECT_FALSE(study::searchBenchmark(settings, *open));
    // An id the data doesn't hold keeps only its id.
    settings.benchmark = core::SecurityID{987654321};
    auto unknown = study::searchBenchmark(settings, *open);
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->id, core::SecurityID{987654321});
    EXPECT_FALSE(unknown->ticker);
    // A security whose ticker changed is named by the ticker it carried on the run's last day.
    for (size_t i = 0; i < store.size(); ++i) {
        const auto& s = store.security(i);
        if (s.tickers.size() < 2) continue;
        settings.benchmark = s.id;
        settings.end = core::Day::fromDaysSinceEpoch(s.tickers[1].from - 1);
        auto named = study::searchBenchmark(settings, *open);
        ASSERT_TRUE(named && named->ticker);
        EXPECT_EQ(*named->ticker, s.tickers[0].ticker);
        return;
    }
}
