// A portfolio as a study sees it: flat names split by strategy, a trial's values turned back into
// the portfolio it runs, the study's portfolio record, and portfolio searches.
#include <gtest/gtest.h>

#include "core/json/Json.h"
#include "core/records/PortfolioSpec.h"
#include "core/run/RunFolder.h"
#include "engine/sim/RunJob.h"
#include "engine/study/SearchJob.h"
#include "engine/study/StudyPortfolio.h"
#include "tests/engine/study/StudyJobTestSupport.h"

using namespace qm;
namespace fs = std::filesystem;
namespace study = qm::engine::study;
namespace sim = qm::engine::sim;

namespace {

// Weights are in millionths of the portfolio, so 600'000 is 60 %. The two strategies differ on
// purpose: the first has a param value and a name of its own, the second has neither, so the tests
// below see both what a portfolio sets and what it leaves to the script.
core::PortfolioRun twoStrategies() {
    core::PortfolioRun p;
    p.mode = core::PortfolioMode::sleeves;
    p.strategies = {{"a-script", {{"fast", 5}}, 600'000, "Trend"}, {"b-script", {}, 400'000, std::nullopt}};
    return p;
}

}  // namespace

// The index is what stands before the first dot and must be plain digits; the rest is the name,
// further dots included.
TEST(StudyPortfolio, SplitsFlatNames) {
    struct Case {
        const char* name;
        std::optional<std::pair<int64_t, std::string>> split;
    };
    // "1.a.b" splits into 1 and "a.b", and "2." still splits, with an empty name. "1e2.x" must
    // not, though a floating-point parser would read its front as 100.
    for (const Case& c : {Case{"0.lookback", std::make_pair(int64_t{0}, std::string("lookback"))},
                          Case{"2.", std::make_pair(int64_t{2}, std::string())}, Case{"1.a.b", std::make_pair(int64_t{1}, std::string("a.b"))},
                          Case{"lookback", std::nullopt}, Case{".x", std::nullopt}, Case{"x.y", std::nullopt},
                          Case{"1e2.x", std::nullopt}})
        EXPECT_EQ(study::portfolioSplitName(c.name), c.split) << c.name;
}

TEST(StudyPortfolio, TrialValuesBecomeEachStrategysParamsAndWeights) {
    const core::PortfolioRun base = twoStrategies();
    core::ParamInfo fast, slow;
    // These are the scripts' own declarations. The default of 10 differs from the portfolio's 5,
    // so the checks can tell which of the two was taken.
    fast.name = "fast", fast.defaultValue = 10, fast.lo = 2, fast.hi = 50, fast.step = 1;
    slow.name = "slow", slow.defaultValue = 50, slow.lo = 20, slow.hi = 200, slow.step = 10;
    // The second argument holds one list of params per strategy, in the portfolio's order. The
    // result is one flat list, 1 + 2 = 3 entries, each name led by its strategy's index.
    const auto declared = study::portfolioDeclared(base, {{fast}, {fast, slow}});
    ASSERT_EQ(declared.size(), 3u);
    EXPECT_EQ(declared[0].name, "0.fast");
    EXPECT_EQ(declared[0].defaultValue, 5);  // the portfolio's own value
    EXPECT_EQ(declared[1].name, "1.fast");
    // The second strategy sets no value for "fast", so the script's default stands.
    EXPECT_EQ(declared[1].defaultValue, 10);
    EXPECT_EQ(declared[2].name, "1.slow");

    // "7.fast" points past the last strategy and "level" has no index. Both must drop out without
    // an error and without reaching a strategy's params.
    const auto run = study::portfolioOfTrial(base, {{"0.fast", 8}, {"1.slow", 90}, {"0.weight", 37.5}, {"7.fast", 1}, {"level", 3}});
    EXPECT_EQ(run.strategies[0].params, (std::map<std::string, double>{{"fast", 8}}));
    EXPECT_EQ(run.strategies[1].params, (std::map<std::string, double>{{"slow", 90}}));
    // A trial gives weights in percent and the portfolio holds millionths: 37.5 × 10,000 =
    // 375,000.
    EXPECT_EQ(run.strategies[0].weight, 375'000);
    // The trial has no "1.weight", so the base portfolio's weight stays.
    EXPECT_EQ(run.strategies[1].weight, 400'000);
    EXPECT_EQ(run.strategies[0].source, "a-script");
    // 12.34567 % is 123,456.7 millionths, which rounds to 123,457; cutting off the fraction would
    // give 123,456.
    EXPECT_EQ(study::portfolioWeights(base, {{"1.weight", 12.34567}}), (std::vector<int64_t>{600'000, 123'457}));
}

TEST(StudyPortfolio, StudyRecord) {
    core::PortfolioRun p = twoStrategies();
    // The record leaves out scripts and params, and a strategy without a name gets no "name" key
    // instead of a null. The text is compared whole, so the order of the keys counts too.
    EXPECT_EQ(core::dumpCompact(study::portfolioStudySpec(p)),
              R"({"mode":"sleeves","strategies":[{"name":"Trend","weight":600000},{"weight":400000}]})");
}

namespace {

// The default of 20 differs from the 30 that the portfolio below sets, so a 30 in a result can
// only have come from the portfolio.
const char* kTrendScript = R"(language 1
strategy "Trend" {
  universe   stocks
  enter long when close > sma(close, fast)
  rank by    close / sma(close, fast)
  size       equal weight, max 5 positions
  exit when  close < sma(close, fast)
  param      fast = 20 in 10..50 step 10
}
)";

// The dip example and the trend script, 50 % and 40 %, in the given mode.
core::PortfolioRun dipAndTrend(core::PortfolioMode mode) {
    core::PortfolioRun pf;
    pf.mode = mode;
    pf.strategies = {{studyjobtest::exampleScript(), {}, 500'000, "Dip"}, {kTrendScript, {{"fast", 30}}, 400'000, std::nullopt}};
    return pf;
}

// The search's best trial run as the study's portfolio with the trial's params and weights.
core::RunFolder rerunBest(const core::PortfolioRun& pf, const core::SearchParams& p, const core::SearchSummary& s,
                          const fs::path& out, const std::shared_ptr<const qm::engine::data::OpenStore>& open) {
    // The caller must have checked that `s.best` is set, as it is read here unguarded. The config
    // comes from the search's own run settings; with other settings the figures could not be
    // compared with the trial's.
    core::RunParams run;
    run.strategy.portfolio = study::portfolioOfTrial(pf, s.best->params);
    run.config = core::RunParams::Config::ofRun(p.run);
    run.outDir = out.string();
    sim::runJob(run, open);
    return core::RunFolder::read(run.outDir);
}

}  // namespace

TEST(PortfolioSearch, AxesLeaveOutWeightsOver100AndTrialsAreRuns) {
    auto open = studyjobtest::openSmall();
    const fs::path root = studyjobtest::jobTempDir("pfsearch");
    core::SearchParams p;
    const core::PortfolioRun pf = dipAndTrend(core::PortfolioMode::sleeves);
    p.portfolio = pf;
    // The axes give 10 and 20, then 30, 50 and 70 %, then 30 and 50 %.
    p.space["0.entry_level"] = core::SearchRange{10, 20, 10};
    p.space["0.weight"] = core::SearchRange{30, 70, 20};
    p.space["1.weight"] = core::SearchRange{30, 50, 20};
    p.outDir = (root / "s").string();
    p.threads = 2;
    const core::SearchSummary s = study::searchJob(p, open);

    // 2 × 3 × 2 combinations; 70 % with 50 % is over 100 %, for both entry levels.
    const core::Json spec = core::parseJson(core::readFile(root / "s" / "search.json"));
    EXPECT_EQ(spec["left_out"], 2);
    EXPECT_EQ(spec["n_trials"], 10);
    EXPECT_EQ(s.trials, 10);
    const auto rows = studyjobtest::csvRows(core::readFile(root / "s" / "trials.csv"));
    // One header row and the ten trials that were kept.
    ASSERT_EQ(rows.size(), 11u);
    EXPECT_EQ(rows[0][1], "0.entry_level");
    // Columns 2 and 3 are the two weight axes, in percent. 50 % with 50 % is exactly 100 and stays
    // in, so the bound includes it.
    for (size_t r = 1; r < rows.size(); ++r)
        EXPECT_LE(std::strtod(rows[r][2].c_str(), nullptr) + std::strtod(rows[r][3].c_str(), nullptr), 100.0) << r;
    // The record holds the weights the portfolio came with, not those of a trial.
    EXPECT_EQ(core::dumpCompact(spec["portfolio"]),
              R"({"mode":"sleeves","strategies":[{"name":"Dip","weight":500000},{"weight":400000}]})");
    // The weights are searched but no script declares them, so they don't count here.
    EXPECT_EQ(spec["declared"].size(), 3u);  // 0.entry_level, 0.stop_pct, 1.fast

    // The folder holds each script and the portfolio marker; the manifest hashes the scripts.
    EXPECT_EQ(core::readFile(root / "s" / "scripts" / "0.qlm"), studyjobtest::exampleScript());
    EXPECT_EQ(core::readFile(root / "s" / "scripts" / "1.qlm"), kTrendScript);
    // The marker names each script by its path relative to the study's folder and keeps the params
    // the portfolio set.
    const auto marker = core::JsonIn(core::parseJson(core::readFile(root / "s" / "portfolio.json"))).as<core::PortfolioSpec>();
    ASSERT_EQ(marker.strategies.size(), 2u);
    EXPECT_EQ(marker.strategies[1].script, "scripts/1.qlm");
    EXPECT_EQ(marker.strategies[1].params.at("fast"), 30);
    EXPECT_FALSE(fs::exists(root / "s" / "script.qlm"));
    EXPECT_TRUE(core::parseJson(core::readFile(root / "s" / "manifest.json"))["script_hash"].is_string());

    // The best trial reruns as the study's portfolio with the trial's params and weights, and the
    // run's figures are the trial's.
    ASSERT_TRUE(s.best && s.best->metrics);
    // No axis searches "1.fast", so the portfolio's own 30 has to survive the merge with the
    // trial's values.
    EXPECT_EQ(study::portfolioOfTrial(pf, s.best->params).strategies[1].params.at("fast"), 30);
    const auto folder = rerunBest(pf, p, s, root / "rerun", open);
    ASSERT_TRUE(folder.metrics);
    EXPECT_EQ(*folder.metrics, *s.best->metrics);
}

// A shared-cash portfolio's trials are measured on its one account, as its run is.
TEST(PortfolioSearch, SharedCashTrialsAreTheAccountsRuns) {
    auto open = studyjobtest::openSmall();
    const fs::path root = studyjobtest::jobTempDir("pfsearch-shared");
    core::SearchParams p;
    const core::PortfolioRun pf = dipAndTrend(core::PortfolioMode::shared);
    p.portfolio = pf;
    // The second weight stays at 40 %, so the sums are 70 % and 90 %: no combination is left out
    // and both trials run.
    p.space["0.weight"] = core::SearchRange{30, 50, 20};
    p.outDir = (root / "s").string();
    p.threads = 2;
    const core::SearchSummary s = study::searchJob(p, open);
    EXPECT_EQ(s.trials, 2);
    ASSERT_TRUE(s.best && s.best->metrics);
    const auto folder = rerunBest(pf, p, s, root / "rerun", open);
    ASSERT_TRUE(folder.metrics);
    // A run of several days, so that the equal metrics below compare more than an empty account.
    EXPECT_GT(folder.daily.size(), 1u);
    EXPECT_EQ(*folder.metrics, *s.best->metrics);
}
