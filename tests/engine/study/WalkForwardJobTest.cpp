// The walk-forward job on the small sample store: folds as the windows cut them, the joined
// out-of-sample run as an ordinary run folder, the folds table and refusals.
#include <gtest/gtest.h>

#include "core/messages/WalkForwardLuck.h"
#include "core/run/RunFolder.h"
#include "engine/data/DataTypes.h"
#include "engine/lang/Fitness.h"
#include "engine/study/SearchJob.h"
#include "engine/study/WalkForward.h"
#include "tests/engine/study/StudyJobTestSupport.h"

using namespace studyjobtest;
namespace study = qm::engine::study;
namespace sim = qm::engine::sim;

namespace {

// Checks the walk-forward job's folders against windows cut separately from the same trading days.
// One helper builds a request with a single searched param, the other lists the store's days. The
// first test follows each fold from folds.csv and search.json to the joined run under oos/ and the
// luck record. The second sends requests that must end in BAD_REQUEST with no manifest written.
// Each request has an output folder of its own, because the checks go by which files exist there.
core::WalkForwardParams walkForward(const fs::path& out, int64_t isDays, int64_t oosDays) {
    core::WalkForwardParams w;
    w.search = gridSearch(out);
    w.search.space.erase("stop_pct");
    // With stop_pct out of the space and pinned at 8, entry_level is the one axis left: hence the
    // single param column in folds.csv and the 3 configurations in the luck record.
    w.search.params["stop_pct"] = 8;
    w.scheme = core::WalkForwardScheme::rolling;
    w.isDays = isDays;
    w.oosDays = oosDays;
    return w;
}

std::vector<core::Day> storeDays(const engine::data::OpenStore& open) {
    std::vector<core::Day> days;
    for (auto n : open.tradingDays()) days.push_back(engine::data::dayOf(n));
    return days;
}

}  // namespace

TEST(WalkForwardJob, FoldsFollowTheWindowsAndTheJoinedRunReadsBack) {
    auto open = openSmall();
    for (auto scheme : {core::WalkForwardScheme::rolling, core::WalkForwardScheme::anchored}) {
        const fs::path out = jobTempDir(std::string("wf_") + (scheme == core::WalkForwardScheme::rolling ? "r" : "a")) / "w";
        core::WalkForwardParams w = walkForward(out, 250, 60);
        w.scheme = scheme;
        const auto s = study::walkForwardJob(w, open);
        const auto days = storeDays(*open);
        // The expected folds come from the same cutter the study offers, given 3 trials, so this
        // compares the job with the cutter and doesn't test the cutter's own arithmetic.
        const auto folds = study::WalkForwardWindows::folds(scheme, 250, 60, days, 3);
        // With one fold, front and back below would be the same fold and no join would be tested.
        ASSERT_GE(folds.size(), 2u);
        EXPECT_EQ(s.folds, static_cast<int64_t>(folds.size()));

        const core::Json manifest = core::parseJson(core::readFile(out / "manifest.json"));
        EXPECT_EQ(manifest["kind"], "walkforward");
        const auto rows = csvRows(core::readFile(out / "folds.csv"));
        ASSERT_EQ(rows.size(), folds.size() + 1);
        EXPECT_EQ(rows[0], (std::vector<std::string>{"fold", "is_start", "is_end", "oos_start", "oos_end", "winner", "entry_level",
                                                     "is_fitness", "oos_fitness", "oos_return", "oos_max_drawdown"}));
        const core::Json spec = core::parseJson(core::readFile(out / "search.json"));
        ASSERT_EQ(spec["folds"].size(), folds.size());
        for (size_t f = 0; f < folds.size(); ++f) {
            const auto& row = rows[f + 1];
            EXPECT_EQ(row[0], std::to_string(f));
            EXPECT_EQ(row[1], folds[f].isStart.iso());
            EXPECT_EQ(row[2], folds[f].isEnd.iso());
            EXPECT_EQ(row[3], folds[f].oosStart.iso());
            EXPECT_EQ(row[4], folds[f].oosEnd.iso());
            EXPECT_EQ(spec["folds"][f]["oos_start"], folds[f].oosStart.iso());
            EXPECT_EQ(spec["folds"][f]["winner"].get<int64_t>(), std::stoll(row[5]));
            // Exact equality of doubles: the text in the CSV has to parse back to the very number
            // in search.json.
            EXPECT_EQ(spec["folds"][f]["params"]["entry_level"].get<double>(), std::strtod(row[6].c_str(), nullptr));
            EXPECT_EQ(spec["folds"][f]["params"]["stop_pct"], 8);
        }

        // "oos/" is an ordinary run over the out-of-sample days, one after another.
        ASSERT_TRUE(fs::exists(out / "oos" / "walkforward.json"));
        const auto run = core::RunFolder::read(out / "oos");
        ASSERT_FALSE(run.daily.empty());
        EXPECT_EQ(run.daily.front().day, folds.front().oosStart);
        EXPECT_EQ(run.daily.back().day, folds.back().oosEnd);
        // Strictly rising, so a day is neither repeated nor skipped back to where one fold's days
        // meet the next.
        for (size_t i = 1; i < run.daily.size(); ++i) ASSERT_LT(run.daily[i - 1].day, run.daily[i].day);
        std::set<int64_t> ids;
        // Ids must be unique over the whole joined run, not just within a fold.
        for (const auto& t : run.trades) EXPECT_TRUE(ids.insert(t.id()).second) << "trade id repeated";
        EXPECT_TRUE(run.metrics);
        EXPECT_TRUE(run.monteCarlo);

        const auto luck = core::JsonIn(core::parseJson(core::readFile(out / "luck.json"))).as<core::WalkForwardLuck>();
        EXPECT_EQ(luck, s.luck);
        EXPECT_EQ(luck.configurations, 3);
        EXPECT_EQ(luck.folds, static_cast<int64_t>(folds.size()));
        EXPECT_GE(luck.distinctWinners, 1);
        EXPECT_LE(luck.distinctWinners, 3);
        // The deflated Sharpe may be absent; when present it counts the joined run as one trial,
        // although 3 configurations were searched.
        if (luck.deflatedSharpe) { EXPECT_EQ(luck.deflatedSharpe->trials, 1); }
    }
}

TEST(WalkForwardJob, RefusesWalkForwardsWithoutAFold) {
    auto open = openSmall();
    const fs::path root = jobTempDir("wf_refuse");
    struct Case {
        const char* name;
        int64_t is, oos;
    };
    // Each case changes one number of the 250/60 pair that works above, so the refusal is down to
    // that number.
    for (const Case& c : {Case{"short oos", 250, 10}, Case{"is over the data", 5000, 60}, Case{"short is", 10, 60}}) {
        try {
            study::walkForwardJob(walkForward(root / c.name, c.is, c.oos), open);
            ADD_FAILURE() << c.name << ": not refused";
        } catch (const sim::SimError& e) {
            EXPECT_EQ(e.code(), "BAD_REQUEST") << c.name;
        }
        EXPECT_FALSE(fs::exists(root / c.name / "manifest.json")) << c.name;
    }
    // A fitness formula that doesn't read is refused as "fitness.check" refuses it, before any fold.
    core::WalkForwardParams bad = walkForward(root / "fitness", 250, 60);
    // The windows are the working 250/60, which leaves the formula as the only ground for refusal.
    bad.search.fitness = core::SearchFitness::formula("profit!!");
    try {
        study::walkForwardJob(bad, open);
        ADD_FAILURE() << "fitness: not refused";
    } catch (const sim::SimError& e) {
        EXPECT_EQ(e.code(), "BAD_REQUEST");
        // The dereference relies on checkFitness reporting an error for this formula; the job must
        // give the same text word for word.
        EXPECT_EQ(std::string(e.what()), *qm::engine::lang::checkFitness("profit!!").error);
    }
    EXPECT_FALSE(fs::exists(root / "fitness" / "manifest.json"));
}
