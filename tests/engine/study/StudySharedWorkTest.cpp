// Work the trials share: the columns that depend on no param are computed once per study, and the
// trials come out the same bytes as when every trial computes everything, on any thread count.
#include <gtest/gtest.h>

#include <bit>
#include <thread>

#include "core/run/RunFolder.h"
#include "engine/lang/ColumnPool.h"
#include "engine/study/SearchJob.h"
#include "engine/study/StudyJobSupport.h"
#include "tests/engine/study/StudyJobTestSupport.h"

using namespace studyjobtest;
namespace study = qm::engine::study;

namespace {

std::vector<uint64_t> sharedWorkBits(const std::vector<double>& v) {
    std::vector<uint64_t> bits;
    for (double x : v) bits.push_back(std::bit_cast<uint64_t>(x));
    return bits;
}

study::StudySearch sharedWorkSearch(bool share, int64_t threads) {
    auto open = openSmall();
    core::SearchParams p = gridSearch(jobTempDir("unused"));
    study::StudySubject subject(*p.source, open);
    subject.shareColumns(share);
    const auto plan = study::studyPlan(p, subject);
    return study::runStudySearch(subject, plan, p.run, p.fitness, threads, {}, nullptr);
}

}  // namespace

TEST(StudySharedWork, TrialsAreTheSameWithAndWithoutSharedColumns) {
    const auto alone = sharedWorkSearch(false, 1);
    const auto shared = sharedWorkSearch(true, 4);
    ASSERT_EQ(alone.outcome.trials.size(), 12u);
    ASSERT_EQ(shared.outcome.trials.size(), alone.outcome.trials.size());
    bool anyTrades = false;
    for (size_t t = 0; t < alone.outcome.trials.size(); ++t) {
        EXPECT_EQ(shared.outcome.trials[t].setting, alone.outcome.trials[t].setting) << t;
        EXPECT_EQ(shared.outcome.trials[t].result, alone.outcome.trials[t].result) << t;
        EXPECT_EQ(sharedWorkBits(shared.runs[t].returns), sharedWorkBits(alone.runs[t].returns)) << t;
        EXPECT_EQ(shared.runs[t].metrics, alone.runs[t].metrics) << t;
        anyTrades |= alone.outcome.trials[t].result.trades > 0;
    }
    EXPECT_TRUE(anyTrades) << "the trials must trade for the comparison to mean something";
}

// A thread's trials one after another hold no more column buffers in its pool than one trial
// takes again: buffers that come in on top (copies, columns other trials let go of) go back to the
// allocator instead of piling up trial after trial, each a page the system had to clear.
TEST(StudySharedWork, ATrialsThreadKeepsOnlyTheColumnBuffersItTakesAgain) {
    auto open = openSmall();
    study::StudySubject subject(exampleScript(), open);
    const core::SearchParams p = gridSearch(jobTempDir("unused"));
    std::vector<size_t> held;
    std::thread([&] {
        for (int i = 0; i < 12; ++i) {
            subject.run({{"entry_level", 15}, {"stop_pct", 6.3}}, p.run, p.fitness, {});
            held.push_back(qm::engine::lang::columnPool().bytes);
        }
    }).join();
    ASSERT_GT(held[2], 0u) << "the trials must make their columns in the pool for this to mean something";
    for (size_t i = 3; i < held.size(); ++i) EXPECT_LE(held[i], held[2]) << "after trial " << i;
}

// The walk-forward's folder, its joined run included, doesn't depend on the threads; each fold's
// return in "folds.csv" is the joined run's equity over the fold's days.
TEST(StudySharedWork, WalkForwardFolderIsTheSameOnOneOrFourThreads) {
    auto open = openSmall();
    const fs::path root = jobTempDir("wf_threads");
    std::map<std::string, std::string> files[2];
    for (int i = 0; i < 2; ++i) {
        core::WalkForwardParams w;
        w.search = gridSearch(root / std::to_string(i));
        w.search.space.erase("stop_pct");
        w.search.params["stop_pct"] = 8;
        w.search.threads = i == 0 ? 1 : 4;
        w.scheme = core::WalkForwardScheme::anchored;
        w.isDays = 250;
        w.oosDays = 60;
        study::walkForwardJob(w, open);
        files[i] = filesUnder(root / std::to_string(i));
    }
    EXPECT_EQ(files[0], files[1]);

    const auto run = core::RunFolder::read(root / "0" / "oos");
    const auto rows = csvRows(core::readFile(root / "0" / "folds.csv"));
    ASSERT_GE(rows.size(), 3u);
    auto equityOn = [&](const std::string& iso, bool before) {
        const core::Day d = *core::Day::fromIso(iso);
        for (size_t i = 0; i < run.daily.size(); ++i)
            if (run.daily[i].day == d) return static_cast<double>(run.daily[before && i > 0 ? i - 1 : i].equity.micros);
        ADD_FAILURE() << iso << " is not a day of the joined run";
        return 0.0;
    };
    for (size_t f = 1; f < rows.size() && !rows[f][0].empty(); ++f) {
        const double start = equityOn(rows[f][3], true), end = equityOn(rows[f][4], false);
        EXPECT_NEAR(std::stod(rows[f][9]), end / start - 1, 1e-12) << "fold " << rows[f][0];
    }
}

// A trial cancelled part-way through its evaluation leaves what it kept of the conditions that
// depend on no param (the filter's and exit's flags) for some securities and not others; the
// trials after it, reading those and making the rest, come out the same as trials sharing nothing.
TEST(StudySharedWork, TrialsAfterACancelledOneAreTheSameAsTrialsSharingNothing) {
    auto open = openSmall();
    const core::SearchParams p = gridSearch(jobTempDir("unused"));
    study::StudySubject shared(exampleScript(), open);
    study::StudySubject alone(exampleScript(), open);
    alone.shareColumns(false);
    int asked = 0;
    EXPECT_THROW(shared.run({{"entry_level", 15}, {"stop_pct", 6.3}}, p.run, p.fitness, [&] { return ++asked > 4; }, 0.5),
                 qm::engine::sim::SimCancelled);
    ASSERT_GT(asked, 4) << "the trial must be cancelled part-way for this to mean something";
    bool anyTrades = false;
    for (double level : {10.0, 15.0, 20.0}) {
        const std::map<std::string, double> params{{"entry_level", level}, {"stop_pct", 6.6}};
        const auto want = alone.run(params, p.run, p.fitness, {});
        for (int again = 0; again < 2; ++again) {
            const auto got = shared.run(params, p.run, p.fitness, {}, 0.25 * again);
            EXPECT_EQ(got.result, want.result) << level << " " << again;
            EXPECT_EQ(sharedWorkBits(got.returns), sharedWorkBits(want.returns)) << level << " " << again;
            EXPECT_EQ(got.metrics, want.metrics) << level << " " << again;
        }
        anyTrades |= want.result.trades > 0;
    }
    EXPECT_TRUE(anyTrades) << "the trials must trade for the comparison to mean something";
}

// Entry rules that put together what depends on no param and what does, in either order and
// with either logic: each trial, its flags read in part from what earlier trials kept, comes out
// the same as the trial sharing nothing.
TEST(StudySharedWork, EntryRulesOfSharedAndOwnPartsGiveTheSameTrials) {
    auto open = openSmall();
    const core::SearchParams p = gridSearch(jobTempDir("unused"));
    const std::string rule = "enter long when close > trend and rsi2 < entry_level";
    const char* const rules[] = {
        "enter long when rsi2 < entry_level and close > trend",
        "enter long when (close > trend or close < sma(close, 20)) and rsi2 < entry_level",
        "enter long when close > trend and not (rsi2 > entry_level)",
        "enter long when close > trend or rsi2 < entry_level - 8",
        "enter long when (close > trend and close > sma(close, 50)) and (rsi2 < entry_level and close > 5)",
    };
    for (const char* r : rules) {
        std::string script = exampleScript();
        const auto at = script.find(rule);
        ASSERT_NE(at, std::string::npos);
        script.replace(at, rule.size(), r);
        study::StudySubject shared(script, open);
        study::StudySubject alone(script, open);
        alone.shareColumns(false);
        bool anyTrades = false;
        for (double level : {10.0, 15.0, 20.0, 15.0}) {
            const std::map<std::string, double> params{{"entry_level", level}, {"stop_pct", 6.6}};
            const auto want = alone.run(params, p.run, p.fitness, {});
            const auto got = shared.run(params, p.run, p.fitness, {}, level / 40);
            EXPECT_EQ(got.result, want.result) << r << ", " << level;
            EXPECT_EQ(sharedWorkBits(got.returns), sharedWorkBits(want.returns)) << r << ", " << level;
            EXPECT_EQ(got.metrics, want.metrics) << r << ", " << level;
            anyTrades |= want.result.trades > 0;
        }
        EXPECT_TRUE(anyTrades) << r << ": the trials must trade for the comparison to mean something";
    }
}
