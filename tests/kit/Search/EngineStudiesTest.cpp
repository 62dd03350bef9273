// Study folders written by the real engine (`qlm serve` on a store made by `qlm synth small`),
// read back through the study loader, and checked against the plans and verdicts the
// application computes on its own side.
#pragma push_macro("signals")
#undef signals
#include "core/messages/ScriptCheck.h"
#include "core/messages/params/SearchParams.h"
#include "core/messages/params/WalkForwardParams.h"
#pragma pop_macro("signals")

#include <gtest/gtest.h>

#include <QFutureWatcher>
#include <algorithm>
#include <cstdlib>

#include "core/io/Files.h"
#include "core/records/LuckVerdict.h"
#include "core/run/RunFolder.h"
#include "kit/Design/Format.h"
#include "kit/Search/SearchCopy.h"
#include "kit/Search/SearchPlan.h"
#include "kit/Search/SearchStyle.h"
#include "kit/Search/WalkForwardCopy.h"
#include "kit/Search/StudyFolderLoad.h"
#include "kit/Search/WalkForwardVerdict.h"
#include "support/ScratchDir.h"
#include "support/ServeProcess.h"

using namespace qm;
namespace fs = std::filesystem;

namespace {

// Reads the example from the source tree, so the tests run on the scripts in resources/examples
// and change with them.
std::string example(const std::string& name) { return core::readFile(fs::path(QM_SOURCE_DIR) / "resources/examples" / name); }

// Blocks until the future is done. An exception stored by the loader is thrown again here and
// fails the calling test, so callers need no check of their own.
template <class T>
T waited(QFuture<T> f) {
    f.waitForFinished();
    return f.result();
}

// One store and one engine for the whole suite; each study is made once.
class EngineStudies : public ::testing::Test {
protected:
    // The order matters: the store has to exist before the engine is asked to open it, and the
    // tests need it open. A failed ASSERT only leaves this function, with the later pointers still
    // null, which the deletes in the teardown accept.
    static void SetUpTestSuite() {
        dir_ = new test::ScratchDir("engine-studies");
        const std::string store = (dir_->path() / "store").string();
        // The quotes keep paths with spaces in one piece for the shell.
        const std::string synth = "\"" + std::string(QM_QLM_PATH) + "\" synth small \"" + store + "\" > /dev/null";
        ASSERT_EQ(std::system(synth.c_str()), 0);
        serve_ = new test::ServeProcess();
        ASSERT_TRUE(answer("data.open", {{"store", store}}).contains("result"));
    }
    // The engine goes first, because the store it has open lies inside the scratch folder.
    static void TearDownTestSuite() {
        delete serve_;
        delete dir_;
    }

    // Sends one request and waits for the lines up to the one that answers its id; the last line
    // is the reply. If nothing comes back the result is an empty Json, which has no "result", so
    // the callers' checks fail with a message.
    static core::Json answer(const std::string& method, const core::Json& params) {
        // The counter is shared by the whole suite, as the engine is, so no two requests carry the
        // same id and a late line can't be taken for another test's answer.
        const std::string id = std::to_string(++lastId_);
        serve_->send({{"v", 1}, {"id", id}, {"method", method}, {"params", params}});
        auto lines = serve_->until(id, 300000);
        return lines.empty() ? core::Json() : lines.back();
    }

    // Asks the engine which parameters a script declares, so the plans below start from the
    // engine's own reading of the source. A script without any gives an empty list.
    static std::vector<core::ParamInfo> declared(const std::string& source) {
        const core::Json reply = answer("script.check", {{"source", source}});
        const auto check = core::JsonIn(reply.at("result")).as<core::ScriptCheck>();
        return check.params.value_or(std::vector<core::ParamInfo>{});
    }

    // Runs a search into searches/<name> and returns its folder.
    static fs::path search(const std::string& name, core::SearchParams p) {
        // Each test passes a name of its own, so no study is written into the folder of another.
        p.outDir = (dir_->path() / "searches" / name).string();
        p.threads = 2;
        const core::Json reply = answer("search", p.toJson());
        // EXPECT and not ASSERT, because an ASSERT can't be used in a function that returns a
        // value. After a failed search the path is still returned, and loading it then fails as
        // well.
        EXPECT_TRUE(reply.contains("result")) << reply.dump();
        return p.outDir;
    }

    // Turns the ranges sent to the engine into the settings a user would have saved, with every
    // axis switched on for searching. Tests that need axes switched off add them to the result.
    static kit::ScriptSettings savedSpace(const std::map<std::string, core::SearchRange>& space, kit::SearchSetup setup) {
        kit::ScriptSettings s;
        for (const auto& [name, range] : space) s.space[name] = kit::SpaceAxis{range, true};
        s.search = setup;
        return s;
    }

    // Compares the plan with the search the engine recorded. The count is taken from the searched
    // axes only, so a saved axis that is switched off must not add to it. The ASSERTs leave this
    // helper but not the test that called it.
    static void expectPlanMatches(const kit::SearchPlan& plan, const core::SearchSpec& spec) {
        // The application's values of every axis are the engine's.
        ASSERT_EQ(plan.searched().size(), spec.space.size());
        for (const auto& axis : spec.space) {
            // Axes are matched by name, so the plan and the engine may list them in different
            // orders.
            auto it = std::find_if(plan.axes.begin(), plan.axes.end(), [&](const auto& a) { return a.name() == axis.name; });
            ASSERT_NE(it, plan.axes.end()) << axis.name;
            EXPECT_EQ(it->values.list, axis.values) << axis.name;
            EXPECT_EQ(it->range, (core::SearchRange{axis.lo, axis.hi, axis.step})) << axis.name;
        }
    }

    // Static, because googletest makes a new fixture object for each test while the store and the
    // engine have to outlive them all.
    static inline test::ScratchDir* dir_ = nullptr;
    static inline test::ServeProcess* serve_ = nullptr;
    static inline int lastId_ = 0;
};

}  // namespace

TEST_F(EngineStudies, AGridSearchReadsAsTheEngineWroteIt) {
    core::SearchParams p;
    p.source = example("rsi2_pullback.qlm");
    // Three entry levels (10, 15, 20) times three stops (6, 8, 10) make the nine trials expected
    // below.
    p.space = {{"entry_level", {10, 20, 5}}, {"stop_pct", {6, 10, 2}}};
    const fs::path folder = search("grid", p);

    const core::StudyFolder study = waited(kit::loadStudyFolder(folder));
    ASSERT_TRUE(study.isSearch());
    const core::SearchFolder& s = *study.search();
    EXPECT_EQ(s.manifest.kind, "search");
    EXPECT_FALSE(s.manifest.dataFingerprint.empty());
    EXPECT_EQ(s.script(), *p.source);
    EXPECT_EQ(s.trials.size(), 9u);
    EXPECT_EQ(s.spec.trials, 9);
    // A trial's number is its row index, so a trial can be found by position as well as by number.
    for (size_t i = 0; i < s.trials.size(); ++i) EXPECT_EQ(s.trials[i].trial, int64_t(i));
    // A grid has no generations, and the field is absent rather than empty.
    EXPECT_FALSE(s.spec.generations);

    // The best trial is the row of the highest fitness, and runs with every declared parameter.
    ASSERT_NE(s.best(), nullptr);
    for (const auto& row : s.trials)
        if (row.fitness && s.best()->fitness) { EXPECT_LE(*row.fitness, *s.best()->fitness); }
    // The row itself holds the searched values; params() has to fill in the declared parameters
    // that weren't searched, and must keep the row's value for those that were.
    const auto params = s.params(*s.best());
    for (const auto& d : declared(*p.source)) EXPECT_TRUE(params.count(d.name)) << d.name;
    EXPECT_EQ(params.at("entry_level"), s.best()->params.at("entry_level"));

    // The verdict rests on the statistics the engine wrote.
    const auto verdict = core::luckVerdictOf(s.luck);
    // A statistic the engine didn't write goes in as nullopt, so the two ways to the verdict must
    // also agree when one is missing.
    EXPECT_EQ(verdict, core::luckVerdictOf(s.luck.deflatedSharpe ? std::optional(s.luck.deflatedSharpe->dsr) : std::nullopt,
                                           s.luck.overfitting ? std::optional(s.luck.overfitting->pbo) : std::nullopt));

    // The plan the run panel would have sent yields the engine's very values.
    const kit::SearchPlan plan(declared(*p.source), savedSpace(p.space, kit::SearchSetup{}));
    EXPECT_EQ(plan.trialCount(), int64_t(s.trials.size()));
    expectPlanMatches(plan, s.spec);
}

TEST_F(EngineStudies, AGeneticSearchCarriesGenerations) {
    core::SearchParams p;
    p.source = example("ma_trend.qlm");
    p.space = {{"fast", {5, 50, 5}}, {"slow", {50, 250, 25}}};
    // The full grid would have 10 * 9 = 90 points, so 30 trials can cover only part of it. The
    // trial count and the seed must be the same in the setup below, since the plan is compared
    // with this search.
    p.method = core::SearchMethod::genetic(30, 7);
    const fs::path folder = search("genetic", p);
    const core::SearchFolder s = waited(kit::loadSearchFolder(folder));
    ASSERT_TRUE(s.spec.generations);
    EXPECT_FALSE(s.spec.generations->empty());
    ASSERT_FALSE(s.trials.empty());
    // Every row must carry its generation, unlike in the grid search, where the spec has none.
    for (const auto& row : s.trials) EXPECT_TRUE(row.generation);

    kit::SearchSetup setup;
    setup.kind = kit::SearchSetup::Kind::genetic;
    setup.trials = 30;
    setup.seed = 7;
    const kit::SearchPlan plan(declared(*p.source), savedSpace(p.space, setup));
    EXPECT_TRUE(plan.adapts());
    EXPECT_EQ(plan.blocker(), std::nullopt);
    expectPlanMatches(plan, s.spec);
}

TEST_F(EngineStudies, APortfolioSearchOfWeightsLeavesOutWhatThePlanCounts) {
    const std::string first = example("rsi2_pullback.qlm"), second = example("ma_trend.qlm");
    core::PortfolioRun portfolio;
    portfolio.mode = core::PortfolioMode::sleeves;
    // The first strategy has a name and the second has none, which gives the two kinds of label
    // checked below.
    portfolio.strategies = {{first, {}, 500000, std::string("Pullback")}, {second, {}, 500000, std::nullopt}};
    core::SearchParams p;
    p.portfolio = portfolio;
    // The number before the dot is the strategy's place, counted from 0. Labels count from 1, so
    // "1.weight" reads as "strategy 2".
    p.space = {{"0.weight", {30, 70, 20}}, {"1.weight", {30, 70, 20}}, {"0.entry_level", {10, 15, 5}}};
    const fs::path folder = search("portfolio", p);
    const core::SearchFolder s = waited(kit::loadSearchFolder(folder));

    EXPECT_EQ(s.scripts, (std::vector<std::string>{first, second}));
    // A portfolio has several sources, which are in scripts; the single script is then empty.
    EXPECT_EQ(s.script(), "");
    ASSERT_TRUE(s.portfolio());
    EXPECT_EQ(s.label("0.entry_level"), "Pullback \u00B7 entry_level");
    EXPECT_EQ(s.label("1.weight"), "strategy 2 \u00B7 weight");

    core::PortfolioSpec spec;
    spec.mode = core::PortfolioMode::sleeves;
    spec.strategies = {{"a.qlm", {}, 500000, std::string("Pullback")}, {"b.qlm", {}, 500000, std::nullopt}};
    kit::ScriptSettings saved = savedSpace(p.space, kit::SearchSetup{});
    // These axes are saved but switched off. They must neither multiply the trial count nor appear
    // among the searched axes.
    for (const auto& d : declared(second)) saved.space["1." + d.name] = kit::SpaceAxis{d.declaredRange(), false};
    saved.space["0.stop_pct"] = kit::SpaceAxis{{4, 16, 2}, false};
    const kit::SearchPlan plan({declared(first), declared(second)}, spec, saved);
    // Three weights times three weights times two entry levels: 3 * 3 * 2 = 18 combinations,
    // counted before any are left out.
    EXPECT_EQ(plan.trialCount(), 18);
    // The engine's number is the reference, and an absent one counts as 0. The runs planned must
    // then equal the rows the engine wrote.
    EXPECT_EQ(plan.leftOut(), s.spec.leftOut.value_or(0));
    EXPECT_EQ(plan.runCount(), int64_t(s.trials.size()));
    expectPlanMatches(plan, s.spec);

    for (const auto& row : s.trials) {
        const auto w = s.portfolio()->weights(row.params);
        // No trial that was run may give the two strategies more than 1000000 together;
        // combinations above that are the ones to leave out.
        EXPECT_LE(w[0] + w[1], 1000000);
    }
}

TEST_F(EngineStudies, AWalkForwardReadsWithItsFoldsAndVerdict) {
    core::WalkForwardParams wf;
    wf.search.source = example("rsi2_pullback.qlm");
    // The values 10, 15 and 20 are the three configurations the spec must report.
    wf.search.space = {{"entry_level", {10, 20, 5}}};
    wf.search.outDir = (dir_->path() / "searches" / "wf").string();
    wf.search.threads = 2;
    wf.isDays = 250;
    wf.oosDays = 60;
    const core::Json reply = answer("walkforward", wf.toJson());
    ASSERT_TRUE(reply.contains("result")) << reply.dump();

    const core::StudyFolder study = waited(kit::loadStudyFolder(wf.search.outDir));
    ASSERT_TRUE(study.isWalkForward());
    const core::WalkForwardFolder& w = *study.walkForward();
    // The general loader and the one for walk-forwards must give equal results for the same
    // folder.
    EXPECT_EQ(waited(kit::loadWalkForwardFolder(wf.search.outDir)), w);
    EXPECT_EQ(w.script(), wf.search.source);
    EXPECT_EQ(w.spec.inSampleDays, 250);
    EXPECT_EQ(w.spec.outOfSampleDays, 60);
    EXPECT_EQ(w.spec.configurations, 3);
    ASSERT_GE(w.folds.size(), 2u);
    ASSERT_EQ(w.folds.size(), w.spec.folds.size());
    // The fold table and the spec describe the same folds in separate places, so they are compared
    // entry by entry. The sizes are asserted first, because the loop indexes both.
    for (size_t i = 0; i < w.folds.size(); ++i) {
        EXPECT_EQ(w.folds[i].fold, int64_t(i));
        EXPECT_EQ(w.folds[i].inSampleStart, w.spec.folds[i].inSampleStart);
        EXPECT_EQ(w.folds[i].outOfSampleEnd, w.spec.folds[i].outOfSampleEnd);
        EXPECT_EQ(w.folds[i].winner, w.spec.folds[i].winner);
        EXPECT_EQ(w.folds[i].params, w.spec.folds[i].params);
        // Strictly before: a day shared by the two windows would let the choice of a winner see
        // data it is then judged on.
        EXPECT_LT(w.folds[i].inSampleEnd, w.folds[i].outOfSampleStart);
    }
    EXPECT_EQ(w.luck.folds, int64_t(w.folds.size()));
    const kit::WalkForwardVerdict verdict(w.luck);
    EXPECT_EQ(verdict.value(), kit::WalkForwardVerdict(w.luck.deflatedSharpe ? std::optional(w.luck.deflatedSharpe->dsr) : std::nullopt,
                                                       w.luck.efficiency)
                                   .value());
    EXPECT_FALSE(core::RunFolder::read(w.outOfSampleRun()).daily.empty());

    // One word, one figure: the verdict's "in" and "out" figures are the means of the Folds table's
    // searched and traded columns, and its percent is their ratio. The Out of Sample tab's figure is
    // the joined trading's, which differs from the mean; then the sentence under the bars says so.
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    double in = 0, out = 0;
    for (const auto& f : w.folds) {
        ASSERT_TRUE(f.inSampleFitness && f.outOfSampleFitness) << f.fold;
        in += *f.inSampleFitness;
        out += *f.outOfSampleFitness;
    }
    in /= double(w.folds.size());
    out /= double(w.folds.size());
    ASSERT_TRUE(w.luck.meanInSampleFitness && w.luck.meanOutOfSampleFitness);
    // The formatted texts are compared, not the doubles, so a difference in the last bits from
    // summing in another order doesn't matter.
    EXPECT_EQ(kit::SearchStyle::fitness(w.luck.meanInSampleFitness, w.luck.fitness, english),
              kit::SearchStyle::fitness(in, w.luck.fitness, english));
    EXPECT_EQ(kit::SearchStyle::fitness(w.luck.meanOutOfSampleFitness, w.luck.fitness, english),
              kit::SearchStyle::fitness(out, w.luck.fitness, english));
    const auto kept = kit::WalkForwardCopy::keptFitness(w.luck, english);
    // The share kept is out divided by in, which says nothing when the searched mean is zero or
    // negative, so the sentence is only required above zero.
    if (in > 0) {
        ASSERT_TRUE(kept);
        EXPECT_NE(kept->find("kept " + kit::Format::percent(out / in, 0, english) + " of"), std::string::npos) << *kept;
    }
    const core::RunFolder joined = core::RunFolder::read(w.outOfSampleRun());
    ASSERT_TRUE(joined.metrics);
    // The note about the mean is needed only when a reader would see two different figures, so
    // both are compared as shown, with two decimals.
    if (kept && kit::Format::ratio(joined.metrics->sharpe, 2, english) != kit::Format::ratio(out, 2, english)) {
        EXPECT_NE(kept->find(kit::WalkForwardCopy::kMeanOfFolds), std::string::npos) << *kept;
    }
}

// The search's counts read alike in every text: the verdict's "The best of N trials", the Deflated
// Sharpe's allowance and the trials the study folder lists.
TEST_F(EngineStudies, ASearchCountsItsTrialsAlikeInEveryText) {
    core::SearchParams p;
    p.source = example("rsi2_pullback.qlm");
    // Six entry levels (5 to 30) times four stops (4 to 10) are 24 combinations. The texts are
    // checked against the number of rows loaded, not against a fixed 24.
    p.space = {{"entry_level", {5, 30, 5}}, {"stop_pct", {4, 10, 2}}};
    const fs::path folder = search("counted", p);
    const core::StudyFolder study = waited(kit::loadStudyFolder(folder));
    ASSERT_TRUE(study.isSearch());
    const core::SearchFolder& s = *study.search();
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const std::string n = std::to_string(s.trials.size());
    EXPECT_EQ(s.luck.trials, int64_t(s.trials.size()));
    // rfind with position 0 can match only at the start, so a result of 0 means that the text
    // begins with these words.
    EXPECT_EQ(kit::SearchCopy::judged(s, english).rfind("The best of " + n + " trials", 0), 0u)
        << kit::SearchCopy::judged(s, english);
    ASSERT_TRUE(s.luck.deflatedSharpe);
    EXPECT_EQ(s.luck.deflatedSharpe->trialsLabel.rfind(n + " trials", 0), 0u) << s.luck.deflatedSharpe->trialsLabel;
    const auto findings = kit::SearchCopy::findings(s, english);
    ASSERT_FALSE(findings.empty());
    EXPECT_NE(findings.front().find("allowing for " + n + " trials"), std::string::npos) << findings.front();
}

TEST_F(EngineStudies, ALoadThatFailsCarriesTheReadersError) {
    const fs::path empty = dir_->path() / "searches" / "empty";
    fs::create_directories(empty);
    // The call sits outside the try, so the error must not be thrown here. It has to travel in the
    // future and come out on waiting, with its own type and fields intact.
    auto f = kit::loadStudyFolder(empty);
    try {
        f.waitForFinished();
        (void)f.result();
        ADD_FAILURE() << "an empty folder loaded";
    } catch (const core::RunFileError& e) {
        EXPECT_EQ(e.file(), "manifest.json");
        // The manifest is missing altogether, so there is no line to name and the number stays 0.
        EXPECT_EQ(e.line(), 0);
    }
}
