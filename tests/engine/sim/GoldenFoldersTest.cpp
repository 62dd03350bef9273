// Run folders compared byte for byte with folders kept under tests/engine/sim/golden: the examples,
// a long-short margin script with borrow, corporate actions and delisting, futures with and without
// rolls, forex with carry, coins, intraday bars, a portfolio in sleeves and in shared cash, a search
// and a walk-forward study, and a live account's replay of given fills. Any change
// of what a run writes shows here file by file. To write the folders anew after an intended change
// of output, run this test with QLM_WRITE_GOLDEN=1 and review the difference in git.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "core/io/Files.h"
#include "engine/data/DataService.h"
#include "engine/live/LiveAccount.h"
#include "engine/live/Replay.h"
#include "engine/sim/PortfolioJob.h"
#include "engine/study/SearchJob.h"
#include "tests/engine/sim/PortfolioTestSupport.h"
#include "tests/engine/sim/SimTestSupport.h"
#include "tests/engine/study/StudyJobTestSupport.h"

using namespace simtest;
using namespace qm;
namespace data = qm::engine::data;
namespace sim = qm::engine::sim;
namespace study = qm::engine::study;
namespace live = qm::engine::live;

namespace {

const fs::path kGolden = fs::path(QM_SOURCE_DIR) / "tests/engine/sim/golden";

bool writingGolden() {
    const char* w = std::getenv("QLM_WRITE_GOLDEN");
    return w && std::string(w) == "1";
}

// Writes the folder's files as the golden copy of `name`, or compares them with it.
void checkAgainstGolden(const fs::path& folder, const std::string& name) {
    const auto got = pfsim::filesUnder(folder);
    ASSERT_FALSE(got.empty()) << name;
    const fs::path golden = kGolden / name;
    if (writingGolden()) {
        fs::remove_all(golden);
        for (const auto& [rel, bytes] : got) {
            fs::create_directories((golden / rel).parent_path());
            std::ofstream(golden / rel, std::ios::binary) << bytes;
        }
        return;
    }
    ASSERT_TRUE(fs::is_directory(golden)) << "no golden folder for " << name;
    const auto want = pfsim::filesUnder(golden);
    for (const auto& [rel, bytes] : want) {
        auto it = got.find(rel);
        if (it == got.end()) {
            ADD_FAILURE() << name << ": " << rel << " is no longer written";
            continue;
        }
        EXPECT_TRUE(it->second == bytes) << name << ": " << rel << " differs";
    }
    for (const auto& [rel, bytes] : got)
        EXPECT_TRUE(want.count(rel)) << name << ": " << rel << " is new";
}

fs::path runTo(const std::shared_ptr<const data::OpenStore>& store, core::RunParams p, const std::string& name) {
    p.outDir = tempDir("golden_" + name).string();
    p.threads = 1;
    const auto summary = sim::runJob(p, store);
    EXPECT_EQ(summary.status.type, core::RunStatus::Kind::completed) << name;
    return p.outDir;
}

core::RunParams scriptParams(const std::string& source, const core::RunSettings& settings,
                             std::map<std::string, double> params = {}) {
    core::RunParams p;
    p.strategy.source = source;
    p.strategy.params = std::move(params);
    p.config = core::RunParams::Config::ofRun(settings);
    return p;
}

std::shared_ptr<const data::OpenStore> sampleStore() {
    static const auto store = [] {
        fs::path p = tempDir("golden_sample");
        data::synthData((p / "store").string(), core::SynthPreset::sample);
        return data::OpenStore::open((p / "store").string(), std::nullopt);
    }();
    return store;
}

// Bars wandering up and down around `base`, the same every time.
std::vector<Bar> triangleWave(size_t n, double base, double step, int period) {
    std::vector<Bar> bars;
    for (size_t i = 0; i < n; ++i) {
        const int k = static_cast<int>(i) % period;
        const double c = base + step * (k < period / 2 ? k : period - k);
        const double o = c - step / 2;
        bars.push_back({o, std::max(o, c) + step, std::min(o, c) - step, c, 500'000 + static_cast<int64_t>(i % 7) * 10'000});
    }
    return bars;
}

data::Action action(DayNumber day, data::ActionKind kind) {
    data::Action a;
    a.date = day;
    a.kind = kind;
    return a;
}

// Stocks with a dividend, a split and a delisting among them, a futures chain, a currency pair and a
// coin, over 60 days from kDay0.
std::shared_ptr<const data::OpenStore> mixedStore() {
    static const auto store = [] {
        data::MarketData d;
        auto a = security(1, "AAA", triangleWave(60, 20, 0.5, 10));
        auto div = action(kDay0 + 12, data::ActionKind::dividend);
        div.amount = px(0.3);
        auto split = action(kDay0 + 30, data::ActionKind::split);
        split.num = 2;
        split.den = 1;
        a.actions = {div, split};
        auto b = security(2, "BBB", triangleWave(60, 50, 1.5, 8));
        auto c = security(3, "CCC", triangleWave(40, 8, 0.25, 6));
        c.delisting = data::Delisting{kDay0 + 39, "bankruptcy"};
        auto fut = security(5, "ES", triangleWave(60, 100, 2, 12));
        fut.kind = data::SecurityKind::future;
        fut.exchange = "FUT";
        fut.name = "E-mini";
        fut.pointValue = 50'000'000;
        auto fx = security(7, "EURUSD", triangleWave(60, 1.1, 0.01, 9));
        fx.kind = data::SecurityKind::forex;
        fx.exchange = "FX";
        auto coin = security(9, "BTC", triangleWave(60, 30000, 400, 7));
        coin.kind = data::SecurityKind::crypto;
        coin.exchange = "CRYPTO";
        d.securities = {a, b, c, fut, fx, coin};
        return makeStore(d, "golden_mixed");
    }();
    return store;
}

// A futures chain rolled twice: the data's back-adjusted chain with two roll actions, each moving
// to the next contract at a gap.
std::shared_ptr<const data::OpenStore> rollStore() {
    static const auto store = [] {
        data::MarketData d;
        auto fut = security(5, "ES", triangleWave(60, 100, 2, 12));
        fut.kind = data::SecurityKind::future;
        fut.exchange = "FUT";
        fut.name = "E-mini";
        fut.pointValue = 50'000'000;
        auto roll = action(kDay0 + 20, data::ActionKind::roll);
        roll.contract = "ESM4";
        roll.price = px(109);
        roll.from = px(104);
        auto second = action(kDay0 + 45, data::ActionKind::roll);
        second.contract = "ESU4";
        second.price = px(103);
        second.from = px(106);
        fut.actions = {roll, second};
        d.securities = {fut};
        return makeStore(d, "golden_rolls");
    }();
    return store;
}

std::shared_ptr<const data::OpenStore> intradayGoldenStore() {
    static const auto store = [] {
        constexpr int kMinuteOf[4] = {570, 600, 630, 660};
        data::MarketData d;
        for (int id = 1; id <= 2; ++id) {
            data::SecurityData s;
            s.id = id;
            s.name = "Intraday " + std::to_string(id);
            s.exchange = "NYSE";
            s.tickers.push_back({id == 1 ? "III" : "JJJ", kDay0, std::nullopt});
            const auto bars = triangleWave(80, 10.0 * id, 0.2, 6 + id);
            for (size_t i = 0; i < bars.size(); ++i) {
                s.addBar(kDay0 + static_cast<DayNumber>(i / 4), px(bars[i].o), px(bars[i].h), px(bars[i].l), px(bars[i].c),
                         bars[i].v);
                s.minute.push_back(static_cast<int16_t>(kMinuteOf[i % 4]));
            }
            d.securities.push_back(s);
        }
        d.barMinutes = 30;
        d.sessions.push_back({"NYSE", 570, 690});
        return makeStore(d, "golden_intraday");
    }();
    return store;
}

std::string universeScript(const std::string& universe, const std::string& body) {
    return "language 1\nstrategy \"G\" {\n  universe " + universe + "\n" + body + "\n}\n";
}

const std::string kSwing =
    "  enter when close < close[1] and close[1] < close[2]\n"
    "  size $2000\n"
    "  stop 3%\n"
    "  target 4%\n"
    "  max bars 5";

}  // namespace

TEST(SimGoldenFolders, Examples) {
    for (const char* example : {"rsi2_pullback", "ma_trend", "momentum_rotation", "down_days_overtuned"}) {
        SCOPED_TRACE(example);
        const auto source = core::readFile(fs::path(QM_SOURCE_DIR) / "resources/examples" / (std::string(example) + ".qlm"));
        const core::RunSettings year{.start = core::Day::fromIso("2019-01-02"), .end = core::Day::fromIso("2019-12-31")};
        checkAgainstGolden(runTo(sampleStore(), scriptParams(source, std::string(example) == "momentum_rotation" ? core::RunSettings{} : year), example), std::string("example_") + example);
    }
}

TEST(SimGoldenFolders, LongShortMarginWithActions) {
    core::RunSettings settings{.account = core::Account::regT(), .borrow = core::Borrow::flat(core::Ppm{36'500})};
    const auto source = universeScript("stocks",
                                       "  enter when close < close[1]\n"
                                       "  enter short when close > close[1] and close[1] > close[2]\n"
                                       "  size $2000\n"
                                       "  stop 5%\n"
                                       "  trail 4%\n"
                                       "  max bars 6");
    checkAgainstGolden(runTo(mixedStore(), scriptParams(source, settings), "longshort"), "long_short_regt");
}

TEST(SimGoldenFolders, MarketsOfEachKind) {
    struct Case {
        const char* name;
        const char* universe;
        core::RunSettings settings;
        std::string body = kSwing;
    };
    const std::vector<Case> cases = {
        {"futures", "futures", {.account = core::Account::regT()}, "  enter when close < close[1]\n  size 2 shares\n  stop 3%\n  max bars 4"},
        {"forex", "forex", {.account = core::Account::regT()}},
        {"coins", "crypto", {}},
        {"stocks_cash", "stocks", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        checkAgainstGolden(runTo(mixedStore(), scriptParams(universeScript(c.universe, c.body), c.settings), c.name),
                           std::string("market_") + c.name);
    }
}

TEST(SimGoldenFolders, IntradayBars) {
    checkAgainstGolden(runTo(intradayGoldenStore(), scriptParams(universeScript("all", kSwing), {}), "intraday"), "intraday");
}

TEST(SimGoldenFolders, PortfolioInSleevesAndSharedCash) {
    for (auto mode : {core::PortfolioMode::sleeves, core::PortfolioMode::shared}) {
        const std::string name = mode == core::PortfolioMode::sleeves ? "portfolio_sleeves" : "portfolio_shared";
        SCOPED_TRACE(name);
        core::PortfolioRun pf;
        pf.mode = mode;
        pf.strategies = {pfsim::member(pfsim::onlyIn("AAA", kSwing), 600'000, "Swing A"),
                         pfsim::member(universeScript("stocks", "  enter when close > close[1]\n  size 50 shares\n  max bars 3"),
                                       400'000, "Momentum")};
        core::RunParams p;
        p.strategy.portfolio = pf;
        p.config = core::RunParams::Config::ofRun(pfsim::cashOf(50'000));
        checkAgainstGolden(runTo(mixedStore(), p, name), name);
    }
}

TEST(SimGoldenFolders, FuturesRolls) {
    const auto source = universeScript("futures", "  enter when close < close[1]\n  size 2 shares\n  max bars 15");
    checkAgainstGolden(runTo(rollStore(), scriptParams(source, {.account = core::Account::regT()}), "rolls"),
                       "market_futures_rolls");
}

// A grid search and a rolling walk-forward of the rsi2 example on the small synthetic store: the
// study folders with their trials, folds and the joined out-of-sample run.
TEST(SimGoldenFolders, SearchAndWalkForwardStudies) {
    const auto open = studyjobtest::openSmall();
    const fs::path root = tempDir("golden_studies");
    core::SearchParams search = studyjobtest::gridSearch(root / "search");
    search.threads = 1;
    study::searchJob(search, open);
    checkAgainstGolden(root / "search", "study_search");

    core::WalkForwardParams w;
    w.search = studyjobtest::gridSearch(root / "walkforward");
    w.search.threads = 1;
    w.search.space.erase("stop_pct");
    w.search.params["stop_pct"] = 8;
    w.scheme = core::WalkForwardScheme::rolling;
    w.isDays = 250;
    w.oosDays = 60;
    study::walkForwardJob(w, open);
    checkAgainstGolden(root / "walkforward", "study_walkforward");
}

// A live account made from a cash run on the mixed store, its own fills booked through the
// simulated account (a dividend and a split while held, a delisting, a sale at another price):
// the replay and the backtest beside it.
TEST(SimGoldenFolders, LiveReplayOfGivenFills) {
    const fs::path root = tempDir("golden_live");
    // The account keeps the run folder's name, so the run gets the same name every time.
    core::RunParams source = scriptParams(universeScript("stocks", kSwing), {});
    const fs::path runDir = root / "source";
    source.outDir = runDir.string();
    source.threads = 1;
    ASSERT_EQ(sim::runJob(source, mixedStore()).status.type, core::RunStatus::Kind::completed);
    fs::create_directories(root / "live");
    const fs::path account = root / "live" / "acct";
    const live::OpenDataView view{.lastDay = core::Day{2024, 2, 29}, .sealed = false, .nextSession = std::nullopt};
    live::makeAccount(live::NewAccount{account, runDir, std::nullopt, std::string("Golden"), std::string("2024-01-01")}, view);
    core::writeFileAtomically(root / "fills.csv", "date,ticker,side,qty,price,commission\n"
                                                  "2024-01-05,AAA,BUY,100,20.6,1\n"
                                                  "2024-01-08,BBB,BUY,20,51.2,1\n"
                                                  "2024-01-10,CCC,BUY,200,8.3,1\n"
                                                  "2024-01-20,BBB,SELL,20,52.9,1\n"
                                                  "2024-02-05,AAA,SELL,150,10.9,1\n");
    ASSERT_EQ(live::importFiles(account, {(root / "fills.csv").string()}, view).fills, 5);
    live::updateAccount(account, mixedStore());
    checkAgainstGolden(account / "replay", "live_replay");
    checkAgainstGolden(account / "backtest", "live_backtest");
}
