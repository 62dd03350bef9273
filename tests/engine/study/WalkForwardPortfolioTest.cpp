// Walk-forwards of portfolios: each fold searches the strategies' params and weights, the joined
// out-of-sample run is a portfolio run folder, weights that change become weight segments, and the
// joined run is the plain portfolio run when nothing changes between folds.
#include <gtest/gtest.h>

#include <cmath>

#include "PortfolioFixture.h"
#include "core/io/Files.h"
#include "core/json/Json.h"
#include "core/messages/params/WalkForwardParams.h"
#include "core/records/PortfolioSpec.h"
#include "core/run/RunFolder.h"
#include "engine/data/DataTypes.h"
#include "engine/sim/RunJob.h"
#include "engine/study/SearchJob.h"
#include "engine/study/WalkForward.h"
#include "tests/engine/study/StudyJobTestSupport.h"

using namespace qm;
namespace fs = std::filesystem;
namespace study = qm::engine::study;
namespace sim = qm::engine::sim;

namespace {

const char* modeName(core::PortfolioMode m) { return m == core::PortfolioMode::sleeves ? "sleeves" : "shared"; }

// "Swing" buys dips of AX and BX below an n-day average, "Trend" buys CX and DX above an m-day one.
core::PortfolioRun swingAndTrend(core::PortfolioMode mode) {
    core::PortfolioRun pf;
    pf.mode = mode;
    pf.strategies = {
        pftest::pfStrategy("Swing", "\"AX\", \"BX\"",
                           "  param n = 3 in 2..6 step 1\n  enter when close < sma(close, n)\n  exit when close > sma(close, n)\n"
                           "  size 30%",
                           500'000),
        pftest::pfStrategy("Trend", "\"CX\", \"DX\"",
                           "  param m = 5 in 2..20 step 1\n  enter when close > sma(close, m)\n  exit when close < sma(close, m)\n"
                           "  size 40%",
                           400'000)};
    return pf;
}

// 100 trading days cut into rolling windows of 30 in-sample and 25 out-of-sample days: 3 folds.
core::WalkForwardParams walkPortfolio(const core::PortfolioRun& pf, const fs::path& out) {
    core::WalkForwardParams w;
    w.search.portfolio = pf;
    w.search.outDir = out.string();
    w.search.threads = 2;
    w.scheme = core::WalkForwardScheme::rolling;
    w.isDays = 30;
    w.oosDays = 25;
    return w;
}

std::vector<study::Fold> foldsOf(const engine::data::OpenStore& open, const core::WalkForwardParams& w, int64_t trials) {
    std::vector<core::Day> days;
    for (auto n : open.tradingDays()) days.push_back(engine::data::dayOf(n));
    return study::WalkForwardWindows::folds(w.scheme, w.isDays, w.oosDays, days, trials);
}

// The portfolio run over the joined run's days, read back.
core::RunFolder plainRun(const std::shared_ptr<const engine::data::OpenStore>& open, const core::PortfolioRun& pf,
                         const std::vector<study::Fold>& folds, const fs::path& out) {
    core::RunSettings settings;
    settings.start = folds.front().oosStart;
    settings.end = folds.back().oosEnd;
    core::RunParams p;
    p.strategy.portfolio = pf;
    p.config = core::RunParams::Config::ofRun(settings);
    p.outDir = out.string();
    sim::runJob(p, open);
    return core::RunFolder::read(out);
}

std::string fileText(const fs::path& p) { return core::readFile(p); }

// AX rises for 50 days and then falls; CX does the opposite. Each strategy holds its one security
// throughout, so the better weights follow whichever is rising.
std::shared_ptr<const engine::data::OpenStore> seesawStore(const std::string& name) {
    engine::data::MarketData d;
    std::vector<simtest::Bar> up, down;
    for (int i = 0; i < 100; ++i) {
        const double a = i < 50 ? 20 * std::pow(1.01, i) : 20 * std::pow(1.01, 49) * std::pow(0.99, i - 49);
        const double c = i < 50 ? 30 * std::pow(0.99, i) : 30 * std::pow(0.99, 49) * std::pow(1.01, i - 49);
        up.push_back(simtest::Bar{a, a * 1.002, a * 0.998, a});
        down.push_back(simtest::Bar{c, c * 1.002, c * 0.998, c});
    }
    d.securities.push_back(simtest::security(1, "AX", up));
    d.securities.push_back(simtest::security(2, "CX", down));
    return simtest::makeStore(d, name);
}

core::PortfolioRun holders(core::PortfolioMode mode) {
    core::PortfolioRun pf;
    pf.mode = mode;
    const std::string hold = "  enter when close > 0\n  exit when close < 0\n  size 90%";
    pf.strategies = {pftest::pfStrategy("A", "\"AX\"", hold, 500'000), pftest::pfStrategy("C", "\"CX\"", hold, 400'000)};
    return pf;
}


// Each strategy holds its security while the close is above its level: a level of $0 always, one
// of $100 never. Searched on the seesaw, the winners follow whichever security is rising.
core::PortfolioRun levels(core::PortfolioMode mode) {
    core::PortfolioRun pf = holders(mode);
    const std::string body =
        "  param lvl = $0 in $0..$100 step $100\n  param sz = 90 in 10..90 step 10\n"
        "  param tg = 90 in 2..90 step 88\n"
        "  enter when close > lvl\n  exit when close < lvl\n  target tg%\n  size sz%";
    pf.strategies = {pftest::pfStrategy("A", "\"AX\"", body, 500'000), pftest::pfStrategy("C", "\"CX\"", body, 400'000)};
    return pf;
}

}  // namespace

TEST(WalkForwardPortfolio, FoldsSearchEachStrategysParamsAndTheJoinedRunIsAPortfolioRun) {
    auto open = seesawStore("wfpf_params");
    for (auto mode : {core::PortfolioMode::sleeves, core::PortfolioMode::shared}) {
        SCOPED_TRACE(modeName(mode));
        const fs::path root = studyjobtest::jobTempDir(std::string("wfpf_params_") + modeName(mode));
        const core::PortfolioRun pf = levels(mode);
        core::WalkForwardParams w = walkPortfolio(pf, root / "w");
        w.search.space["0.lvl"] = core::SearchRange{0, 100, 100};
        w.search.space["1.lvl"] = core::SearchRange{0, 100, 100};
        w.search.space["0.sz"] = core::SearchRange{90, 90, 10};
        w.search.space["1.tg"] = core::SearchRange{2, 90, 88};
        w.search.fitness = core::SearchFitness::preset(core::SearchFitness::Preset::cagr);
        const auto s = study::walkForwardJob(w, open);
        const auto folds = foldsOf(*open, w, 8);
        ASSERT_EQ(folds.size(), 3u);
        EXPECT_EQ(s.folds, 3);
        EXPECT_EQ(s.luck.configurations, 8);

        // The study folder: the portfolio in "search.json", its scripts, the folds by axis.
        const fs::path out = root / "w";
        EXPECT_EQ(core::parseJson(fileText(out / "manifest.json"))["kind"], "walkforward");
        const core::Json spec = core::parseJson(fileText(out / "search.json"));
        EXPECT_EQ(core::dumpCompact(spec["portfolio"]), std::string(R"({"mode":")") + modeName(mode) +
                                                            R"(","strategies":[{"name":"A","weight":500000},{"name":"C","weight":400000}]})");
        EXPECT_EQ(fileText(out / "scripts" / "1.qlm"), pf.strategies[1].source);
        EXPECT_TRUE(fs::exists(out / "portfolio.json"));
        EXPECT_FALSE(fs::exists(out / "script.qlm"));
        const auto rows = studyjobtest::csvRows(fileText(out / "folds.csv"));
        ASSERT_EQ(rows.size(), folds.size() + 1);
        EXPECT_EQ(rows[0], (std::vector<std::string>{"fold", "is_start", "is_end", "oos_start", "oos_end", "winner", "0.lvl", "0.sz",
                                                     "1.lvl", "1.tg", "is_fitness", "oos_fitness", "oos_return", "oos_max_drawdown"}));
        std::vector<std::vector<double>> levelsByFold;
        for (size_t f = 0; f < folds.size(); ++f) {
            const auto& row = rows[f + 1];
            EXPECT_EQ(row[3], folds[f].oosStart.iso());
            EXPECT_EQ(row[4], folds[f].oosEnd.iso());
            const core::Json& params = spec["folds"][f]["params"];
            EXPECT_EQ(params["0.lvl"].get<double>(), std::strtod(row[6].c_str(), nullptr));
            EXPECT_EQ(row[7], "90");
            EXPECT_EQ(params["1.lvl"].get<double>(), std::strtod(row[8].c_str(), nullptr));
            EXPECT_EQ(params["1.tg"].get<double>(), std::strtod(row[9].c_str(), nullptr));
            levelsByFold.push_back({params["0.lvl"].get<double>(), params["1.lvl"].get<double>(), params["1.tg"].get<double>()});
        }
        // Each in-sample search holds the security that was rising: AX first, CX in the last fold,
        // where C's far target beats the near one (while C stays out, the first of the tied trials
        // wins, with the near target).
        EXPECT_EQ(levelsByFold, (std::vector<std::vector<double>>{{0, 100, 2}, {0, 100, 2}, {100, 0, 90}}));

        // "oos/" reads back as a portfolio run over the out-of-sample days, marked a walk-forward.
        ASSERT_TRUE(fs::exists(out / "oos" / "walkforward.json"));
        const auto run = core::RunFolder::read(out / "oos");
        ASSERT_TRUE(run.portfolio);
        ASSERT_EQ(run.portfolio->strategies.size(), 2u);
        EXPECT_EQ(run.portfolio->mode, mode);
        ASSERT_FALSE(run.daily.empty());
        EXPECT_EQ(run.daily.front().day, folds.front().oosStart);
        EXPECT_EQ(run.daily.back().day, folds.back().oosEnd);
        EXPECT_TRUE(run.metrics);
        EXPECT_TRUE(run.monteCarlo);
        EXPECT_EQ(run.portfolio->values.size(), run.daily.size());
        EXPECT_TRUE(run.portfolio->correlation);
        EXPECT_EQ(fileText(out / "oos" / "scripts" / "0.qlm"), pf.strategies[0].source);

        // A holds AX until the last fold's first day, when its level rises out of reach; C holds CX
        // from then on.
        ASSERT_EQ(run.trades.size(), 2u);
        const auto& a = run.trades[0].strategy == 0 ? run.trades[0] : run.trades[1];
        const auto& c = run.trades[0].strategy == 0 ? run.trades[1] : run.trades[0];
        ASSERT_EQ(a.strategy, 0);
        ASSERT_EQ(c.strategy, 1);
        // Both orders come at the close of a fold's first day and fill at the next open.
        auto dayAfter = [&](const core::Day& d) {
            for (const auto& row : run.daily)
                if (d < row.day) return row.day;
            return d;
        };
        ASSERT_TRUE(a.exit);
        EXPECT_EQ(a.entry.day, dayAfter(folds[0].oosStart));
        EXPECT_EQ(a.exit->day, dayAfter(folds[2].oosStart));
        EXPECT_EQ(c.entry.day, dayAfter(folds[2].oosStart));

        // Each strategy keeps a param only when every fold traded the same value: A its size and
        // target, not the levels; C not its target, nor the target's level in its description.
        const core::Json& kept = run.config.portfolio->json()["strategies"];
        EXPECT_EQ(kept[0]["params"]["sz"], 90);
        EXPECT_EQ(kept[0]["strategy"]["params"]["sz"], 90);
        EXPECT_EQ(kept[0]["params"]["tg"], 90);
        EXPECT_EQ(kept[0]["strategy"]["exits"]["target"]["pct"], 900'000);
        EXPECT_FALSE(kept[1]["params"].contains("tg"));
        EXPECT_FALSE(kept[1]["strategy"]["params"].contains("tg"));
        EXPECT_FALSE(kept[1]["strategy"]["exits"]["target"].contains("pct"));
        for (size_t i = 0; i < 2; ++i) {
            EXPECT_FALSE(kept[i]["params"].contains("lvl")) << i;
            EXPECT_FALSE(kept[i]["strategy"]["params"].contains("lvl")) << i;
            EXPECT_EQ(run.portfolio->strategies[i].params.count("lvl"), 0u) << i;
        }
        EXPECT_EQ(run.portfolio->strategies[0].params.at("sz"), 90);
        EXPECT_FALSE(run.config.portfolio->json().contains("weight_segments"));

        // Until the last fold's first day the joined run is the first fold's winner's run.
        core::PortfolioRun first = pf;
        first.strategies[0].params["lvl"] = 0;
        first.strategies[1].params["lvl"] = 100;
        first.strategies[1].params["tg"] = 2;
        const auto plain = plainRun(open, first, folds, root / "first");
        ASSERT_EQ(plain.daily.size(), run.daily.size());
        size_t before = 0;
        while (before < run.daily.size() && run.daily[before].day < folds[2].oosStart) ++before;
        ASSERT_GT(before, 0u);
        for (size_t i = 0; i < before; ++i) EXPECT_EQ(run.daily[i], plain.daily[i]) << i;
        EXPECT_FALSE(run.daily == plain.daily);

        // The same request gives the same folder, byte for byte.
        if (mode == core::PortfolioMode::sleeves) {
            core::WalkForwardParams again = w;
            again.search.outDir = (root / "again").string();
            study::walkForwardJob(again, open);
            EXPECT_EQ(studyjobtest::filesUnder(out), studyjobtest::filesUnder(root / "again"));
        }
    }
}

TEST(WalkForwardPortfolio, WithOneSettingTheJoinedRunIsThePlainPortfolioRun) {
    auto open = pftest::swingStore("wfpf_one", 100);
    for (auto mode : {core::PortfolioMode::sleeves, core::PortfolioMode::shared}) {
        SCOPED_TRACE(modeName(mode));
        const fs::path root = studyjobtest::jobTempDir(std::string("wfpf_one_") + modeName(mode));
        const core::PortfolioRun pf = swingAndTrend(mode);
        core::WalkForwardParams w = walkPortfolio(pf, root / "w");
        w.search.space["0.n"] = core::SearchRange{3, 3, 1};
        study::walkForwardJob(w, open);
        const auto folds = foldsOf(*open, w, 1);
        ASSERT_EQ(folds.size(), 3u);
        plainRun(open, pf, folds, root / "plain");
        for (const char* file : {"daily.csv", "fills.csv", "trades.csv", "orders.csv", "strategies.csv"})
            EXPECT_EQ(fileText(root / "w" / "oos" / file), fileText(root / "plain" / file)) << file;
        const auto run = core::RunFolder::read(root / "w" / "oos");
        EXPECT_EQ(run.config.portfolio->json()["strategies"][0]["params"]["n"], 3);
    }
}


TEST(WalkForwardPortfolio, SearchedWeightsBecomeWeightSegments) {
    auto open = seesawStore("wfpf_weights");
    for (auto mode : {core::PortfolioMode::sleeves, core::PortfolioMode::shared}) {
        SCOPED_TRACE(modeName(mode));
        const fs::path root = studyjobtest::jobTempDir(std::string("wfpf_weights_") + modeName(mode));
        const core::PortfolioRun pf = holders(mode);
        core::WalkForwardParams w = walkPortfolio(pf, root / "w");
        w.search.space["0.weight"] = core::SearchRange{20, 60, 40};
        w.search.space["1.weight"] = core::SearchRange{20, 60, 40};
        w.search.fitness = core::SearchFitness::preset(core::SearchFitness::Preset::cagr);
        study::walkForwardJob(w, open);
        const auto folds = foldsOf(*open, w, 3);
        ASSERT_EQ(folds.size(), 3u);

        // The folds' weights, by axis, in percent.
        const auto rows = studyjobtest::csvRows(fileText(root / "w" / "folds.csv"));
        ASSERT_EQ(rows.size(), 4u);
        EXPECT_EQ(rows[0][6], "0.weight");
        EXPECT_EQ(rows[0][7], "1.weight");
        std::vector<std::vector<int64_t>> weights;
        for (size_t f = 1; f < rows.size(); ++f)
            weights.push_back({std::llround(std::strtod(rows[f][6].c_str(), nullptr) * 10'000),
                               std::llround(std::strtod(rows[f][7].c_str(), nullptr) * 10'000)});
        // The rising security's strategy wins the larger weight: AX's first, CX's in the last fold.
        EXPECT_EQ(weights.front(), (std::vector<int64_t>{600'000, 200'000}));
        EXPECT_EQ(weights.back(), (std::vector<int64_t>{200'000, 600'000}));

        // One segment per fold from its first day: the first from the joined run's start.
        std::vector<core::PortfolioRun::WeightSegment> segments;
        for (size_t f = 0; f < folds.size(); ++f) segments.push_back({folds[f].oosStart, weights[f]});
        const auto run = core::RunFolder::read(root / "w" / "oos");
        const core::Json& config = run.config.portfolio->json();
        EXPECT_EQ(config["weight_segments"], core::toJson(segments));
        EXPECT_EQ(config["strategies"][0]["weight"], weights.front()[0]);
        EXPECT_EQ(config["strategies"][1]["weight"], weights.front()[1]);
        EXPECT_EQ(run.portfolio->strategies[0].weight, weights.front()[0]);

        // The joined run is the portfolio run with those weight segments.
        core::PortfolioRun segmented = pf;
        segmented.strategies[0].weight = weights.front()[0];
        segmented.strategies[1].weight = weights.front()[1];
        segmented.weightSegments = segments;
        plainRun(open, segmented, folds, root / "plain");
        for (const char* file : {"daily.csv", "fills.csv", "trades.csv", "strategies.csv"})
            EXPECT_EQ(fileText(root / "w" / "oos" / file), fileText(root / "plain" / file)) << file;
    }
}
