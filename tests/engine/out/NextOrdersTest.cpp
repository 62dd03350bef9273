// "run.orders" on runs of tiny stores whose next-session orders are worked out by hand: new
// signals, the stops and targets of open positions, orders filled at the last close, late orders,
// the status against the open data, a live account's replay, the written files and the refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "core/io/Files.h"
#include "core/json/Json.h"
#include "core/results/NextOrders.h"
#include "engine/live/LiveAccount.h"
#include "engine/live/Replay.h"
#include "engine/out/OrderTemplates.h"
#include "engine/out/Orders.h"
#include "engine/serve/ServeError.h"
#include "engine/study/Choices.h"
#include "engine/sim/RunJob.h"
#include "engine/sim/Signals.h"
#include "support/ServeProcess.h"
#include "tests/engine/sim/SimTestSupport.h"
#include "tests/engine/study/PortfolioFixture.h"

using namespace qm;
using core::Day;
using core::Money;
using core::NextOrders;
namespace fs = std::filesystem;

namespace {

int64_t money(double v) { return static_cast<int64_t>(std::llround(v * 1e6)); }

// Six days from 2024-01-01. AAA closes at 10 on the first day only: bought at the second day's
// open (10) and held, its stop 10 % under (9) and its target 20 % over (12) never reached. BBB
// closes at 20 until the last day's close of 10: a new signal, bought at the next open.
engine::data::MarketData ordersData(size_t days = 6, bool extra = false) {
    std::vector<simtest::Bar> a = {{10, 10, 10, 10}, {10, 11, 10, 11}};
    while (a.size() < days) a.push_back({11, 11.5, 10.5, 11});
    std::vector<simtest::Bar> b = simtest::flat(days, 20);
    b[5] = {10, 10, 10, 10};
    engine::data::MarketData d;
    d.securities.push_back(simtest::security(1, "AAA", a));
    d.securities.push_back(simtest::security(2, "BBB", b));
    if (extra) d.securities.push_back(simtest::security(3, "CCC", simtest::flat(days, 50)));
    return d;
}

const std::string kDip = "  enter when close == 10\n  size 100 shares\n  stop 10%\n  target 20%\n  fill next_open";

class NextOrdersTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        store_ = new std::shared_ptr<const engine::data::OpenStore>(simtest::makeStore(ordersData(), "orders"));
        run_ = new simtest::Run(simtest::runScript(*store_, simtest::strategy(kDip), {}, "orders_dip"));
    }
    static void TearDownTestSuite() {
        delete run_;
        delete store_;
    }
    void SetUp() override {
        root = simtest::tempDir(std::string("orders_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(root);
    }
    void TearDown() override { fs::remove_all(root); }

    static fs::path runDir() { return run_->summary.outDir; }
    static core::OrdersParams params(std::optional<std::string> tmpl, std::optional<fs::path> out = std::nullopt) {
        core::OrdersParams p;
        p.dir = runDir().string();
        p.templateText = std::move(tmpl);
        if (out) p.out = out->string();
        return p;
    }

    static std::shared_ptr<const engine::data::OpenStore>* store_;
    static simtest::Run* run_;
    fs::path root;
};

std::shared_ptr<const engine::data::OpenStore>* NextOrdersTest::store_ = nullptr;
simtest::Run* NextOrdersTest::run_ = nullptr;

// The failure a call ends with: code, details code and message.
struct Refusal {
    std::string code, detailsCode, message;
};
template <class F>
Refusal refusalOf(F&& f) {
    try {
        f();
    } catch (const engine::ServeError& e) {
        Refusal r{e.code().rawValue, "", e.what()};
        if (e.details() && e.details()->contains("code")) r.detailsCode = (*e.details())["code"].get<std::string>();
        return r;
    }
    return {};
}

}  // namespace

TEST_F(NextOrdersTest, TheNextSessionsOrdersByHand) {
    auto n = engine::out::nextOrders(runDir(), *store_);
    EXPECT_EQ(n.run, runDir().filename().string());
    EXPECT_EQ(n.after, "2024-01-06");
    EXPECT_EQ(n.status, NextOrders::Status::current);
    EXPECT_EQ(n.dataLast, "2024-01-06");
    EXPECT_FALSE(n.live);
    EXPECT_TRUE(n.excluded.empty());
    ASSERT_EQ(n.orders.size(), 3u);

    const auto& buy = n.orders[0];
    EXPECT_EQ(buy.strategy, "T");
    EXPECT_EQ(buy.security, 2);
    EXPECT_EQ(buy.ticker, "BBB");
    EXPECT_EQ(buy.name, "BBB Inc");
    EXPECT_EQ(buy.action, core::Side::buy);
    EXPECT_EQ(buy.steps, 100);
    EXPECT_EQ(buy.kind, core::OrderKind::marketOpen);
    EXPECT_EQ(buy.estimate, Money{money(10)});  // the last close
    EXPECT_EQ(buy.value, Money{money(1000)});
    EXPECT_EQ(buy.reason, "entry signal");
    EXPECT_FALSE(buy.dueSince);

    const auto& stop = n.orders[1];
    EXPECT_EQ(stop.ticker, "AAA");
    EXPECT_EQ(stop.action, core::Side::sell);
    EXPECT_EQ(stop.steps, 100);
    EXPECT_EQ(stop.kind, core::OrderKind::stop);
    EXPECT_EQ(stop.stop, Money{money(9)});  // 10 % under the entry at 10
    EXPECT_FALSE(stop.limit);
    EXPECT_EQ(stop.value, Money{money(900)});
    EXPECT_EQ(stop.reason, "stop");

    const auto& target = n.orders[2];
    EXPECT_EQ(target.ticker, "AAA");
    EXPECT_EQ(target.kind, core::OrderKind::limit);
    EXPECT_EQ(target.limit, Money{money(12)});  // 20 % over
    EXPECT_EQ(target.value, Money{money(1200)});
    EXPECT_EQ(target.reason, "target");

    // Only market orders count in the totals.
    EXPECT_EQ(n.marketBuys, Money{money(1000)});
    EXPECT_EQ(n.marketSells, Money{0});
    // The answer decodes as the application reads it.
    EXPECT_EQ(core::JsonIn(n.toJson()).as<NextOrders>(), n);
}

TEST_F(NextOrdersTest, TheStatusAgainstTheOpenData) {
    auto longer = simtest::makeStore(ordersData(7), "orders_longer");
    auto other = simtest::makeStore(ordersData(6, true), "orders_other");
    // The entry of the last close needs the run again on its own data; on other data, or with
    // none open, only the stop and target the folder holds are left.
    struct Case {
        std::string what;
        std::shared_ptr<const engine::data::OpenStore> open;
        NextOrders::Status status;
        std::optional<std::string> dataLast;
        size_t orders;
    };
    const std::vector<Case> cases = {
        {"the run's own data", *store_, NextOrders::Status::current, "2024-01-06", 3},
        {"nothing open", nullptr, NextOrders::Status::unknown, std::nullopt, 2},
        {"data that now ends a day later", longer, NextOrders::Status::stale, "2024-01-07", 2},
        {"other data ending on the same day", other, NextOrders::Status::otherData, "2024-01-06", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto n = engine::out::nextOrders(runDir(), c.open);
        EXPECT_EQ(n.status, c.status);
        EXPECT_EQ(n.dataLast, c.dataLast);
        ASSERT_EQ(n.orders.size(), c.orders);
        EXPECT_EQ(n.orders[c.orders - 2].stop, Money{money(9)});
        EXPECT_EQ(n.orders[c.orders - 1].limit, Money{money(12)});
        // Stops and limits are valued at their levels, priced or not.
        EXPECT_EQ(n.orders[c.orders - 1].value, Money{money(1200)});
    }
}

// The run was made on all the data; a lockbox sealed since hides its last days. Its next session
// lies behind the lockbox: the orders are "sealed", nothing is run again or priced at the last
// visible close (the market entry of its last close is unknown), stops and limits keep their own
// levels, and no template writes them out.
TEST_F(NextOrdersTest, ARunWhoseLastDayTheLockboxHidesIsSealed) {
    const core::LockboxRequest lockbox{Day{2024, 1, 4}, 0, core::LockboxState::sealed, std::nullopt};
    const auto sealed = std::make_shared<const engine::data::OpenStore>((*store_)->store(), (*store_)->path(), lockbox);
    ASSERT_EQ(engine::data::dayOf(sealed->through()), (Day{2024, 1, 3}));
    auto n = engine::out::nextOrders(runDir(), sealed);
    EXPECT_EQ(n.status, NextOrders::Status::sealed);
    EXPECT_EQ(n.after, "2024-01-06");
    EXPECT_EQ(n.dataLast, "2024-01-03");
    ASSERT_EQ(n.orders.size(), 2u);
    for (const auto& o : n.orders) EXPECT_FALSE(o.estimate && o.isMarket()) << o.ticker;
    EXPECT_EQ(n.orders[0].stop, Money{money(9)});
    EXPECT_EQ(n.orders[0].estimate, Money{money(9)});
    EXPECT_EQ(n.orders[1].limit, Money{money(12)});
    for (const char* tmpl : {"default", "ibkr-basket"}) {
        SCOPED_TRACE(tmpl);
        auto r = refusalOf([&] { engine::out::runOrders(params(std::string(tmpl)), sealed); });
        EXPECT_EQ(r.code, "BAD_REQUEST");
        EXPECT_NE(r.message.find("behind the lockbox"), std::string::npos) << r.message;
        r = refusalOf([&] { engine::out::runOrders(params(std::string(tmpl), root / "sealed.csv"), sealed); });
        EXPECT_EQ(r.code, "BAD_REQUEST");
    }
    EXPECT_FALSE(fs::exists(root / "sealed.csv"));
}

TEST_F(NextOrdersTest, OrdersFilledAtTheLastCloseAreExcluded) {
    auto r = simtest::runScript(*store_, simtest::strategy("  enter when close == 10\n  size 100 shares\n  fill same_close_approx"),
                                {}, "orders_sameclose");
    auto n = engine::out::nextOrders(r.summary.outDir, *store_);
    EXPECT_TRUE(n.orders.empty());
    ASSERT_EQ(n.excluded.size(), 1u);
    EXPECT_EQ(n.excluded[0].ticker, "BBB");
    EXPECT_EQ(n.excluded[0].action, core::Side::buy);
    EXPECT_EQ(n.excluded[0].kind, core::OrderKind::marketClose);
    EXPECT_EQ(n.excluded[0].steps, 100);
    EXPECT_EQ(n.excluded[0].value, Money{money(1000)});
    // Nothing to buy or sell at the market: both totals are zero.
    EXPECT_EQ(n.marketBuys, Money{0});
    EXPECT_EQ(n.marketSells, Money{0});
}

TEST_F(NextOrdersTest, AnExitWaitingForABarIsLate) {
    // DDD is bought at the second open (10) and its exit signal comes at the third close (12);
    // it has no bar after that, so the sell due at the fourth session still waits at the end.
    engine::data::MarketData d;
    d.securities.push_back(simtest::security(4, "DDD", {{10, 10, 10, 10}, {10, 11, 10, 11}, {12, 12, 12, 12}}));
    d.securities.push_back(simtest::security(5, "EEE", simtest::flat(6, 30)));
    auto store = simtest::makeStore(d, "orders_late");
    auto r = simtest::runScript(store, simtest::strategy("  enter when close == 10\n  exit when close == 12\n  size 100 shares"),
                                {}, "orders_late");
    auto n = engine::out::nextOrders(r.summary.outDir, store);
    EXPECT_EQ(n.after, "2024-01-06");
    ASSERT_EQ(n.orders.size(), 1u);
    EXPECT_EQ(n.orders[0].ticker, "DDD");
    EXPECT_EQ(n.orders[0].action, core::Side::sell);
    EXPECT_EQ(n.orders[0].kind, core::OrderKind::marketOpen);
    EXPECT_EQ(n.orders[0].steps, 100);
    EXPECT_EQ(n.orders[0].dueSince, "2024-01-04");
    EXPECT_EQ(n.orders[0].value, Money{money(1200)});  // at its last close
    EXPECT_EQ(n.marketSells, Money{money(1200)});

    // With no data open the market sell can't be priced, so its side has no total.
    auto unpriced = engine::out::nextOrders(r.summary.outDir, nullptr);
    ASSERT_EQ(unpriced.orders.size(), 1u);
    EXPECT_EQ(unpriced.orders[0].dueSince, "2024-01-04");
    EXPECT_FALSE(unpriced.orders[0].value);
    EXPECT_FALSE(unpriced.marketSells);
    EXPECT_EQ(unpriced.marketBuys, Money{0});
}

TEST_F(NextOrdersTest, TemplatesAsTextAndAsFiles) {
    // The list as text, byte for byte.
    auto listed = engine::out::runOrders(params("default"), *store_);
    ASSERT_TRUE(listed.text);
    EXPECT_FALSE(listed.written);
    EXPECT_EQ(*listed.text,
              "strategy,id,ticker,name,contract,action,quantity,type,limit,stop,estimate,value,currency,reason,due_since\n"
              "T,2,BBB,BBB Inc,,BUY,100,MARKET_OPEN,,,10,1000,USD,entry signal,\n"
              "T,1,AAA,AAA Inc,,SELL,100,STOP,,9,9,900,USD,stop,\n"
              "T,1,AAA,AAA Inc,,SELL,100,LIMIT,12,,12,1200,USD,target,\n");
    // Without a template: the orders alone.
    auto plain = engine::out::runOrders(params(std::nullopt), *store_);
    EXPECT_FALSE(plain.text);
    EXPECT_FALSE(plain.written);
    EXPECT_EQ(plain.orders, listed.orders);

    // The basket into a folder that does not exist yet, beside nothing else touched.
    const fs::path folder = root / "evening" / "orders";
    const fs::path basket = folder / "T basket 2024-01-06.csv";
    auto written = engine::out::runOrders(params("ibkr-basket", basket), *store_);
    ASSERT_TRUE(written.written);
    EXPECT_EQ(written.written->path, basket.string());
    EXPECT_EQ(written.written->templateText, "ibkr-basket");
    EXPECT_EQ(written.written->orders, 3);
    EXPECT_EQ(written.written->leftOut, 0);
    EXPECT_FALSE(written.text);
    EXPECT_EQ(core::readFile(basket),
              "Action,Quantity,Symbol,SecType,Exchange,Currency,TimeInForce,OrderType,LmtPrice,AuxPrice\n"
              "BUY,100,BBB,STK,SMART,USD,OPG,MKT,,\n"
              "SELL,100,AAA,STK,SMART,USD,DAY,STP,,9\n"
              "SELL,100,AAA,STK,SMART,USD,DAY,LMT,12,\n");

    // A user template over an existing file, which is replaced; a neighbour stays.
    core::writeFileAtomically(folder / "notes.txt", "mine");
    const fs::path out = folder / "T orders 2024-01-06.csv";
    core::writeFileAtomically(out, "old text that is longer than the new");
    core::writeFileAtomically(root / "mine.tmpl", "{{#orders}}\n{{action}} {{quantity}} {{ticker}}\n{{/orders}}\n");
    auto mine = engine::out::runOrders(params((root / "mine.tmpl").string(), out), *store_);
    ASSERT_TRUE(mine.written);
    EXPECT_EQ(mine.written->templateText, (root / "mine.tmpl").string());
    EXPECT_EQ(mine.written->orders, 3);
    EXPECT_FALSE(mine.written->leftOut);
    EXPECT_EQ(core::readFile(out), "BUY 100 BBB\nSELL 100 AAA\nSELL 100 AAA\n");
    EXPECT_EQ(core::readFile(folder / "notes.txt"), "mine");
    size_t files = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(folder)) ++files;
    EXPECT_EQ(files, 3u);  // no temporary file left behind

    // "out" alone writes the list.
    const fs::path list = root / "list.csv";
    auto byDefault = engine::out::runOrders(params(std::nullopt, list), *store_);
    ASSERT_TRUE(byDefault.written);
    EXPECT_EQ(byDefault.written->templateText, "default");
    EXPECT_EQ(core::readFile(list), *listed.text);
}

TEST_F(NextOrdersTest, RefusalsSayWhy) {
    // An intraday run and a run flat at every close have no next-session orders.
    const fs::path intraday = root / "intraday";
    fs::copy(runDir(), intraday, fs::copy_options::recursive);
    auto manifest = core::parseJson(core::readFile(intraday / "manifest.json"));
    manifest["bar_minutes"] = 5;
    core::writeFileAtomically(intraday / "manifest.json", core::dumpCompact(manifest));
    auto flat = simtest::runScript(*store_, simtest::strategy(kDip + "\n  flat at close"), {}, "orders_flat");

    fs::create_directories(root / "unfinished");
    core::writeFileAtomically(root / "unfinished" / "daily.csv", "");
    core::writeFileAtomically(root / "bad.tmpl", "{{#orders}}\n{{ticker}} {{qty}}\n{{/orders}}\n");
    const fs::path never = root / "never" / "orders.csv";
    struct Case {
        std::string what;
        core::OrdersParams params;
        std::string code, detailsCode, says;
    };
    auto at = [&](const fs::path& dir, std::optional<std::string> tmpl = std::nullopt, std::optional<fs::path> out = std::nullopt) {
        core::OrdersParams p;
        p.dir = dir.string();
        p.templateText = std::move(tmpl);
        if (out) p.out = out->string();
        return p;
    };
    const std::vector<Case> cases = {
        {"intraday", at(intraday), "INTRADAY_NO_ORDERS", "INTRADAY_NO_ORDERS", "intraday"},
        {"flat at close", at(flat.summary.outDir), "FLAT_AT_CLOSE_NO_ORDERS", "FLAT_AT_CLOSE_NO_ORDERS", "flat at every close"},
        {"no folder", at(root / "nothing"), "NOT_FOUND", "", "no run folder"},
        {"no manifest", at(root / "unfinished"), "BAD_REQUEST", "", "no manifest.json"},
        {"unknown template", at(runDir(), "basket", never), "BAD_REQUEST", "", "Unknown order template “basket”"},
        {"a template file that isn't there", at(runDir(), (root / "gone.tmpl").string(), never), "NOT_FOUND", "",
         "Unknown order template “" + (root / "gone.tmpl").string() + "”"},
        {"a template fault", at(runDir(), (root / "bad.tmpl").string(), never), "BAD_REQUEST", "",
         (root / "bad.tmpl").string() + " can’t be used: line 2: unknown field “qty”"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto r = refusalOf([&] { engine::out::runOrders(c.params, *store_); });
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.detailsCode, c.detailsCode);
        EXPECT_NE(r.message.find(c.says), std::string::npos) << r.message;
    }
    EXPECT_FALSE(fs::exists(never.parent_path()));
}

// A run made from the signals folder of the same script: given its signals, its next orders are the
// script's own, the last close's entry among them; without them, only what its folder left pending.
TEST_F(NextOrdersTest, ASignalsRunOrdersAsTheScriptThatWroteItsSignals) {
    const fs::path folder = root / "signals";
    engine::sim::computeSignals(**store_, simtest::strategy(kDip), {}).folder.write(folder);
    core::Json config = core::parseJson(core::readFile(folder / "config.json"));
    config["run"] = core::RunSettings{}.toJson();
    core::RunParams rp;
    rp.strategy.signals = folder.string();
    rp.config = core::RunParams::Config::ofFull(core::JSONValue(config));
    rp.outDir = (root / "run").string();
    engine::sim::runJob(rp, *store_);

    core::OrdersParams p;
    p.dir = (root / "run").string();
    p.templateText = "default";
    p.signalsFolder = folder.string();
    p.config = core::JSONValue(config);
    NextOrders fromSignals = engine::out::runOrders(p, *store_);
    NextOrders script = engine::out::runOrders(params("default"), *store_);
    ASSERT_EQ(script.orders.size(), 3u);
    EXPECT_EQ(fromSignals.orders, script.orders);
    EXPECT_EQ(fromSignals.excluded, script.excluded);
    EXPECT_EQ(fromSignals.status, script.status);
    EXPECT_EQ(fromSignals.text, script.text);

    // Without its signals: the stop and target of AAA, but not the last close's BBB entry.
    p.signalsFolder.reset();
    p.config.reset();
    const NextOrders bare = engine::out::runOrders(p, *store_);
    ASSERT_EQ(bare.orders.size(), 2u);
    for (const auto& o : bare.orders) EXPECT_EQ(o.ticker, "AAA");

    // Half of the pair, or signals that aren't the run's, are refused.
    p.signalsFolder = folder.string();
    EXPECT_EQ(refusalOf([&] { engine::out::runOrders(p, *store_); }).code, "BAD_REQUEST");
    const fs::path other = root / "other";
    engine::sim::computeSignals(**store_, simtest::strategy("  enter when close == 20\n  size 100 shares\n  fill next_open"), {})
        .folder.write(other);
    p.signalsFolder = other.string();
    p.config = core::JSONValue(config);
    const Refusal wrong = refusalOf([&] { engine::out::runOrders(p, *store_); });
    EXPECT_EQ(wrong.code, "BAD_REQUEST");
    EXPECT_NE(wrong.message.find("aren’t the signals it was made from"), std::string::npos) << wrong.message;
}

// A live account's replay: the account holds 50 CCC that the strategy sold on 2024-01-04 and 10
// BBB it bought on its own; the backtest holds nothing and orders nothing. Both are sold: CCC as
// the exit still due, then BBB, which the strategy never held.
TEST(NextOrdersLive, AReplayListsTheSellsStillDue) {
    std::vector<simtest::Bar> rising;
    for (int i = 0; i < 8; ++i) rising.push_back({10.0 + i, 10.75 + i, 9.75 + i, 10.5 + i});
    engine::data::MarketData d;
    d.securities.push_back(simtest::security(1, "AAA", rising));
    d.securities.push_back(simtest::security(2, "BBB", simtest::flat(8, 20)));
    d.securities.push_back(simtest::security(3, "CCC", rising));
    auto store = simtest::makeStore(d, "orders_live");
    auto run = simtest::runScript(store, simtest::strategy("  enter when close < 10.6\n  size 100 shares\n  max bars 2"), {},
                                  "orders_live");
    fs::path root = simtest::tempDir("orders_live_account");
    fs::create_directories(root / "live");
    const fs::path account = root / "live" / "ira";
    engine::live::makeAccount({account, run.summary.outDir, std::nullopt, std::string("IRA"), std::string("2024-01-01")},
                              {Day{2024, 1, 8}, false});
    core::writeFileAtomically(root / "fills.csv", "date,ticker,side,qty,price,commission\n"
                                                  "2024-01-02,AAA,BUY,100,11,1\n"
                                                  "2024-01-02,CCC,BUY,50,11,1\n"
                                                  "2024-01-03,BBB,BUY,10,20,0\n"
                                                  "2024-01-04,AAA,SELL,100,13,1\n");
    engine::live::importFiles(account, {(root / "fills.csv").string()}, {Day{2024, 1, 8}, false});
    engine::live::updateAccount(account, store);

    auto n = engine::out::nextOrders(account / "replay", store);
    EXPECT_EQ(n.live, true);
    EXPECT_EQ(n.run, "IRA");
    EXPECT_EQ(n.after, "2024-01-08");
    EXPECT_EQ(n.status, NextOrders::Status::current);
    ASSERT_EQ(n.orders.size(), 2u);
    const auto& sell = n.orders[0];
    EXPECT_EQ(sell.ticker, "CCC");
    EXPECT_EQ(sell.action, core::Side::sell);
    EXPECT_EQ(sell.steps, 50);  // what the account holds, not the strategy's 100
    EXPECT_EQ(sell.kind, core::OrderKind::marketOpen);
    EXPECT_EQ(sell.dueSince, "2024-01-04");
    EXPECT_EQ(sell.value, Money{money(50 * 17.5)});  // at the last close
    const auto& own = n.orders[1];
    EXPECT_EQ(own.ticker, "BBB");
    EXPECT_EQ(own.action, core::Side::sell);
    EXPECT_EQ(own.steps, 10);
    EXPECT_EQ(own.kind, core::OrderKind::marketOpen);
    EXPECT_EQ(own.reason, "not held by the strategy");
    EXPECT_FALSE(own.dueSince);
    EXPECT_EQ(n.marketSells, Money{money(875 + 200)});
    EXPECT_EQ(n.marketBuys, Money{0});
    // Each difference says what the orders do about it.
    ASSERT_TRUE(n.differences);
    std::map<std::string, std::string> sentences;
    for (const auto& diff : *n.differences) sentences[diff.ticker] = diff.sentence;
    EXPECT_EQ(sentences["CCC"], "CCC: The account holds 50, the strategy none. The orders sell all 50 at the open.");
    EXPECT_EQ(sentences["BBB"], "BBB: The account holds 10, the strategy none. All of it is ordered sold.");

    // A trailing separator names the same replay.
    EXPECT_EQ(engine::out::nextOrders((account / "replay").string() + "/", store), n);

    // With no data open the last close's entries are unknown: BBB, which the strategy might enter
    // there, is not ordered sold, and its difference says why.
    auto unopened = engine::out::nextOrders(account / "replay", nullptr);
    EXPECT_EQ(unopened.status, NextOrders::Status::unknown);
    ASSERT_EQ(unopened.orders.size(), 1u);
    EXPECT_EQ(unopened.orders[0].ticker, "CCC");
    ASSERT_TRUE(unopened.differences);
    bool said = false;
    for (const auto& diff : *unopened.differences)
        if (diff.ticker == "BBB") said = diff.sentence.find("open the data it was run on") != std::string::npos;
    EXPECT_TRUE(said);

    // With a lockbox sealed since before the account's last day, its orders are behind it: none
    // is priced at the last visible close.
    const core::LockboxRequest lockbox{Day{2024, 1, 5}, 0, core::LockboxState::sealed, std::nullopt};
    auto sealed = engine::out::nextOrders(
        account / "replay", std::make_shared<const engine::data::OpenStore>(store->store(), store->path(), lockbox));
    EXPECT_EQ(sealed.status, NextOrders::Status::sealed);
    EXPECT_EQ(sealed.live, true);
    for (const auto& o : sealed.orders) EXPECT_FALSE(o.value) << o.ticker;

    // The backtest itself is no live account and has nothing left to do.
    auto backtest = engine::out::nextOrders(account / "backtest", store);
    EXPECT_FALSE(backtest.live);
    EXPECT_TRUE(backtest.orders.empty());
    fs::remove_all(root);
}

// A live account of a rebalancing strategy whose holdings grew apart from its backtest: at the
// rebalance of the last close each holding is resized from what the account holds to its target
// at the account's own equity, the band weighed against the account's holding. The account holds
// twice the strategy's AAA (trimmed to the target), a little under the target of BBB (within the
// band: no order) and no CCC (bought whole). Its commission makes its equity differ from the
// backtest's, so the strategy's own targets at the last close are not the account's.
TEST(NextOrdersLive, ARebalanceResizesWhatTheAccountHolds) {
    engine::data::MarketData d;
    d.securities.push_back(simtest::security(1, "AAA", simtest::flat(7, 10)));
    d.securities.push_back(simtest::security(2, "BBB", simtest::flat(7, 20)));
    d.securities.push_back(simtest::security(3, "CCC", simtest::flat(7, 25)));
    auto store = simtest::makeStore(d, "orders_live_rebalance");
    auto run = simtest::runScript(
        store, simtest::strategy("  enter when close > 0\n  rank by close\n  size 30%\n  rebalance every 2 days, band 10%"), {},
        "orders_live_rebalance");
    std::map<int64_t, int64_t> model;
    for (const auto& t : run.folder.trades)
        if (t.isOpen()) model[t.security.rawValue] += t.qty.steps;
    ASSERT_EQ(model.size(), 3u);
    ASSERT_EQ(run.folder.daily.size(), 7u);  // the last close, day 6, is a rebalance day

    const int64_t bbb = model[2] * 97 / 100;
    fs::path root = simtest::tempDir("orders_live_rebalance_account");
    fs::create_directories(root / "live");
    const fs::path account = root / "live" / "rebal";
    engine::live::makeAccount({account, run.summary.outDir, std::nullopt, std::string("Rebal"), std::string("2024-01-01")},
                              {Day{2024, 1, 7}, false});
    core::writeFileAtomically(root / "fills.csv", "date,ticker,side,qty,price,commission\n"
                                                  "2024-01-02,AAA,BUY," + std::to_string(2 * model[1]) + ",10,150\n"
                                                  "2024-01-02,BBB,BUY," + std::to_string(bbb) + ",20,0\n");
    engine::live::importFiles(account, {(root / "fills.csv").string()}, {Day{2024, 1, 7}, false});
    engine::live::updateAccount(account, store);
    const core::RunFolder replay = core::RunFolder::read(account / "replay");
    const int64_t equity = replay.daily.back().equity.micros;
    ASSERT_NE(equity, run.folder.daily.back().equity.micros);
    auto target = [&](double price) { return static_cast<int64_t>(std::floor(static_cast<double>(equity) * 0.3 / (price * 1e6) + 1e-9)); };
    ASSERT_NE(target(25), model[3]) << "the strategy's own target would stand for the account's";
    ASSERT_LT(target(20) - bbb, target(20) / 10) << "BBB is within the band";

    auto n = engine::out::nextOrders(account / "replay", store);
    EXPECT_EQ(n.live, true);
    std::map<std::string, const NextOrders::Order*> byTicker;
    for (const auto& o : n.orders) {
        EXPECT_TRUE(byTicker.emplace(o.ticker, &o).second) << "two orders for " << o.ticker;
    }
    ASSERT_TRUE(byTicker.count("AAA"));
    EXPECT_EQ(byTicker["AAA"]->action, core::Side::sell);
    EXPECT_EQ(byTicker["AAA"]->steps, 2 * model[1] - target(10));
    const std::string trimmed = "trim (the account holds " + core::Quantity{2 * model[1], 0}.formatted() + ", the strategy " +
                                core::Quantity{model[1], 0}.formatted() + ")";
    EXPECT_EQ(byTicker["AAA"]->reason, trimmed);
    EXPECT_FALSE(byTicker.count("BBB"));
    ASSERT_TRUE(byTicker.count("CCC"));
    EXPECT_EQ(byTicker["CCC"]->action, core::Side::buy);
    EXPECT_EQ(byTicker["CCC"]->steps, target(25));
    EXPECT_EQ(byTicker["CCC"]->kind, core::OrderKind::marketOpen);
    ASSERT_TRUE(n.differences);
    EXPECT_EQ(n.differences->size(), 3u);
    // Each difference says what the orders do about it: a trim, nothing within the band, an entry.
    std::map<std::string, std::string> said;
    for (const auto& diff : *n.differences) said[diff.ticker] = diff.sentence;
    const auto held = [](int64_t steps) { return core::Quantity{steps, 0}.formatted(); };
    EXPECT_EQ(said["AAA"], "AAA: The account holds " + held(2 * model[1]) + ", the strategy " + held(model[1]) +
                               ". The orders sell " + held(2 * model[1] - target(10)) + " at the open.");
    EXPECT_EQ(said["BBB"], "BBB: The account holds " + held(bbb) + ", the strategy " + held(model[2]) +
                               ". Nothing of it is ordered: what the account holds is within the strategy’s rebalance band.");
    EXPECT_EQ(said["CCC"], "CCC: The account holds none, the strategy " + held(model[3]) + ". The orders buy " +
                               held(target(25)) + " at the open.");

    // The backtest itself resizes its own holdings within its band: nothing to do.
    EXPECT_TRUE(engine::out::nextOrders(account / "backtest", store).orders.empty());
    fs::remove_all(root);
}

// A walk-forward's joined run traded other settings in each window: no rerun of one script gives
// its orders, so it is refused, as are its choices and holdings, with or without data open.
TEST_F(NextOrdersTest, AWalkForwardsJoinedRunIsRefused) {
    const fs::path joined = root / "oos";
    fs::copy(runDir(), joined, fs::copy_options::recursive);
    core::writeFileAtomically(joined / "walkforward.json", "{}");
    for (const auto& open : {*store_, std::shared_ptr<const engine::data::OpenStore>()}) {
        const Refusal r = refusalOf([&] { engine::out::nextOrders(joined, open); });
        EXPECT_EQ(r.code, "BAD_REQUEST");
        EXPECT_NE(r.message.find("walk-forward’s joined run"), std::string::npos) << r.message;
    }
    core::HoldingsParams hp;
    hp.dir = joined.string();
    hp.date = "2024-01-05";
    const Refusal held = refusalOf([&] { engine::study::answerHoldings(hp, *store_, {}); });
    EXPECT_EQ(held.code, "BAD_REQUEST");
    EXPECT_NE(held.message.find("walk-forward’s joined run"), std::string::npos) << held.message;
}

// A live account that grew apart from its backtest: it bought 150 AAA where the strategy bought
// 100 (10 % of its equity at 10.5 … its own count is read from the backtest), and 10 BBB on its
// own. The stop covers the account's 150 and says the strategy holds fewer; BBB is sold in full
// and listed as a difference; the last close's CCC entry is sized from the account's equity, not
// the backtest's; the stop is on the cent grid.
TEST(NextOrdersLive, OrdersCoverWhatTheAccountHolds) {
    std::vector<simtest::Bar> aaa = {{10, 10.75, 9.75, 10.5}};
    for (int i = 1; i < 8; ++i) aaa.push_back({10.07 + i, 10.75 + i, 9.75 + i, 10.5 + i});
    std::vector<simtest::Bar> ccc = simtest::flat(8, 20);
    ccc[7] = {20, 20, 10.5, 10.5};
    engine::data::MarketData d;
    d.securities.push_back(simtest::security(1, "AAA", aaa));
    d.securities.push_back(simtest::security(2, "BBB", simtest::flat(8, 20)));
    d.securities.push_back(simtest::security(3, "CCC", ccc));
    auto store = simtest::makeStore(d, "orders_live_apart");
    auto run = simtest::runScript(store, simtest::strategy("  enter when close < 10.6\n  size 10%\n  stop 10%"), {},
                                  "orders_live_apart");
    fs::path root = simtest::tempDir("orders_live_apart_account");
    fs::create_directories(root / "live");
    const fs::path account = root / "live" / "apart";
    engine::live::makeAccount({account, run.summary.outDir, std::nullopt, std::string("Apart"), std::string("2024-01-01")},
                              {Day{2024, 1, 8}, false});
    core::writeFileAtomically(root / "fills.csv", "date,ticker,side,qty,price,commission\n"
                                                  "2024-01-02,AAA,BUY,150,11.07,0\n"
                                                  "2024-01-03,BBB,BUY,10,20,0\n");
    engine::live::importFiles(account, {(root / "fills.csv").string()}, {Day{2024, 1, 8}, false});
    engine::live::updateAccount(account, store);

    const core::RunFolder backtest = core::RunFolder::read(account / "backtest");
    const core::RunFolder replay = core::RunFolder::read(account / "replay");
    int64_t modelAAA = 0;
    for (const auto& t : backtest.trades)
        if (t.isOpen() && t.security.rawValue == 1) modelAAA += t.qty.steps;
    ASSERT_GT(modelAAA, 0);
    ASSERT_NE(modelAAA, 150);

    auto n = engine::out::nextOrders(account / "replay", store);
    EXPECT_EQ(n.live, true);
    const NextOrders::Order* stop = nullptr;
    const NextOrders::Order* entry = nullptr;
    std::vector<const NextOrders::Order*> bbb;
    for (const auto& o : n.orders) {
        if (o.ticker == "AAA" && o.kind == core::OrderKind::stop) stop = &o;
        if (o.ticker == "CCC" && o.action == core::Side::buy) entry = &o;
        if (o.ticker == "BBB") bbb.push_back(&o);
    }
    ASSERT_EQ(bbb.size(), 1u);
    EXPECT_EQ(bbb[0]->action, core::Side::sell);
    EXPECT_EQ(bbb[0]->steps, 10);
    EXPECT_EQ(bbb[0]->reason, "not held by the strategy");
    ASSERT_TRUE(stop);
    EXPECT_EQ(stop->steps, 150);
    EXPECT_EQ(stop->stop, Money{money(9.96)});  // 10 % under 11.07 is 9.963, a sell stop rounded down
    EXPECT_NE(stop->reason.find("the account holds 150, the strategy " + std::to_string(modelAAA)), std::string::npos)
        << stop->reason;

    // The entry: 10 % of the account's equity at the last close of 10.5.
    ASSERT_TRUE(entry);
    const int64_t accountEquity = replay.daily.back().equity.micros;
    EXPECT_NE(accountEquity, backtest.daily.back().equity.micros);
    EXPECT_EQ(entry->steps, static_cast<int64_t>(std::floor(static_cast<double>(accountEquity) * 0.1 / 10.5e6 + 1e-9)));

    ASSERT_TRUE(n.differences);
    ASSERT_EQ(n.differences->size(), 2u);
    EXPECT_EQ((*n.differences)[0].ticker, "AAA");
    EXPECT_EQ((*n.differences)[0].account, 150);
    EXPECT_EQ((*n.differences)[0].strategy, modelAAA);
    EXPECT_EQ((*n.differences)[0].sentence, "AAA: The account holds 150, the strategy " + std::to_string(modelAAA) +
                                                ". The orders sell all 150 on a stop.");
    EXPECT_EQ((*n.differences)[1].ticker, "BBB");
    EXPECT_EQ((*n.differences)[1].account, 10);
    EXPECT_EQ((*n.differences)[1].strategy, 0);
    EXPECT_EQ((*n.differences)[1].sentence, "BBB: The account holds 10, the strategy none. All of it is ordered sold.");
    // The answer reads back as the application decodes it.
    EXPECT_EQ(core::JsonIn(n.toJson()).as<NextOrders>(), n);
    fs::remove_all(root);
}

// What a live account holds of its own, where its strategy holds none: a long is sold and a short
// bought back in full at the strategy's fill timing (here the next close), each listed among the
// differences. AAA, which the strategy enters at the last close, is kept: the account holds it
// already, so neither the entry nor a sale is ordered.
TEST(NextOrdersLive, WhatTheStrategyDoesntHoldIsClosedOut) {
    std::vector<simtest::Bar> aaa = simtest::flat(8, 20);
    aaa[7] = {20, 20, 10, 10};
    engine::data::MarketData d;
    d.securities.push_back(simtest::security(1, "AAA", aaa));
    d.securities.push_back(simtest::security(2, "BBB", simtest::flat(8, 20)));
    d.securities.push_back(simtest::security(3, "CCC", simtest::flat(8, 30)));
    auto store = simtest::makeStore(d, "orders_live_own");
    auto run = simtest::runScript(store, simtest::strategy("  enter when close < 15\n  size 100 shares\n  fill next_close"),
                                  {.account = core::Account::regT()}, "orders_live_own");
    fs::path root = simtest::tempDir("orders_live_own_account");
    fs::create_directories(root / "live");
    const fs::path account = root / "live" / "own";
    engine::live::makeAccount({account, run.summary.outDir, std::nullopt, std::string("Own"), std::string("2024-01-01")},
                              {Day{2024, 1, 8}, false});
    core::writeFileAtomically(root / "fills.csv", "date,ticker,side,qty,price,commission\n"
                                                  "2024-01-02,AAA,BUY,40,20,0\n"
                                                  "2024-01-02,BBB,BUY,10,20,0\n"
                                                  "2024-01-03,CCC,SELL,5,30,0\n");
    engine::live::importFiles(account, {(root / "fills.csv").string()}, {Day{2024, 1, 8}, false});
    engine::live::updateAccount(account, store);

    auto n = engine::out::nextOrders(account / "replay", store);
    EXPECT_EQ(n.live, true);
    struct Want {
        std::string ticker;
        core::Side action;
        int64_t steps;
    };
    const std::vector<Want> want = {{"BBB", core::Side::sell, 10}, {"CCC", core::Side::cover, 5}};
    ASSERT_EQ(n.orders.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(want[i].ticker);
        EXPECT_EQ(n.orders[i].ticker, want[i].ticker);
        EXPECT_EQ(n.orders[i].action, want[i].action);
        EXPECT_EQ(n.orders[i].steps, want[i].steps);
        EXPECT_EQ(n.orders[i].kind, core::OrderKind::marketClose);
        EXPECT_EQ(n.orders[i].reason, "not held by the strategy");
    }
    EXPECT_EQ(n.marketSells, Money{money(200)});
    EXPECT_EQ(n.marketBuys, Money{money(150)});

    ASSERT_TRUE(n.differences);
    std::vector<std::string> sentences;
    for (const auto& diff : *n.differences) sentences.push_back(diff.sentence);
    EXPECT_EQ(sentences, (std::vector<std::string>{"AAA: The account holds 40, the strategy none. The strategy enters it "
                                                   "again; since the account holds it already, that entry isn’t ordered "
                                                   "and the account keeps its 40.",
                                                   "BBB: The account holds 10, the strategy none. All of it is ordered sold.",
                                                   "CCC: The account holds 5 short, the strategy none. All of it is ordered bought back."}));

    // The strategy's own run enters AAA and nothing else.
    auto backtest = engine::out::nextOrders(account / "backtest", store);
    ASSERT_EQ(backtest.orders.size(), 1u);
    EXPECT_EQ(backtest.orders[0].ticker, "AAA");
    EXPECT_EQ(backtest.orders[0].action, core::Side::buy);
    fs::remove_all(root);
}

// The differences read by ticker, whatever the order of the data's ids: here the ids run
// against the tickers (XIL is 1, JAG 2, BEF 3), and the account holds each where its strategy
// holds none.
TEST(NextOrdersLive, DifferencesAreListedByTicker) {
    engine::data::MarketData d;
    d.securities.push_back(simtest::security(1, "XIL", simtest::flat(8, 20)));
    d.securities.push_back(simtest::security(2, "JAG", simtest::flat(8, 30)));
    d.securities.push_back(simtest::security(3, "BEF", simtest::flat(8, 40)));
    auto store = simtest::makeStore(d, "orders_live_by_ticker");
    auto run = simtest::runScript(store, simtest::strategy("  enter when close < 15\n  size 100 shares"),
                                  {.account = core::Account::regT()}, "orders_live_by_ticker");
    fs::path root = simtest::tempDir("orders_live_by_ticker_account");
    fs::create_directories(root / "live");
    const fs::path account = root / "live" / "ticker";
    engine::live::makeAccount({account, run.summary.outDir, std::nullopt, std::string("Ticker"), std::string("2024-01-01")},
                              {Day{2024, 1, 8}, false});
    core::writeFileAtomically(root / "fills.csv", "date,ticker,side,qty,price,commission\n"
                                                  "2024-01-02,XIL,BUY,10,20,0\n"
                                                  "2024-01-02,JAG,SELL,5,30,0\n"
                                                  "2024-01-03,BEF,BUY,7,40,0\n");
    engine::live::importFiles(account, {(root / "fills.csv").string()}, {Day{2024, 1, 8}, false});
    engine::live::updateAccount(account, store);

    auto n = engine::out::nextOrders(account / "replay", store);
    ASSERT_TRUE(n.differences);
    std::vector<std::string> tickers;
    for (const auto& diff : *n.differences) tickers.push_back(diff.ticker);
    EXPECT_EQ(tickers, (std::vector<std::string>{"BEF", "JAG", "XIL"}));
    EXPECT_EQ(n.differences->front().sentence, "BEF: The account holds 7, the strategy none. All of it is ordered sold.");
    fs::remove_all(root);
}

// A live account follows one script; one whose backtest is a portfolio's (a folder changed by
// hand) gets no orders rather than a portfolio's sized from the whole account.
TEST(NextOrdersLive, AnAccountWhoseBacktestIsAPortfolioIsRefused) {
    auto store = pftest::swingStore("orders_live_pf", 30);
    auto run = simtest::runScript(store, simtest::strategy("  enter when close < 19\n  size 10 shares"), {}, "orders_live_pf");
    const auto portfolio = pftest::runPortfolio(store, "orders_live_pf");
    fs::path root = simtest::tempDir("orders_live_pf_account");
    fs::create_directories(root / "live");
    const fs::path account = root / "live" / "pf";
    engine::live::makeAccount({account, run.summary.outDir, std::nullopt, std::string("Pf"), std::string("2024-01-01")},
                              {Day{2024, 1, 30}, false});
    engine::live::updateAccount(account, store);
    EXPECT_NO_THROW(engine::out::nextOrders(account / "replay", store));
    fs::remove_all(account / "backtest");
    fs::copy(portfolio.url, account / "backtest", fs::copy_options::recursive);
    const Refusal r = refusalOf([&] { engine::out::nextOrders(account / "replay", store); });
    EXPECT_EQ(r.code, "BAD_REQUEST");
    EXPECT_NE(r.message.find("is a portfolio’s, and a live account trades one script"), std::string::npos) << r.message;
    fs::remove_all(root);
}

// Through the real engine: the data opened, a basket written, and a refusal with its codes.
TEST_F(NextOrdersTest, ThroughTheEngine) {
    qm::test::ServeProcess qlm;
    auto opened = qlm.call("data.open", {{"store", (*store_)->path()}}, 20000);
    ASSERT_EQ(opened["ok"], true) << opened.dump();

    const fs::path out = root / "made" / "basket.csv";
    auto reply = qlm.call("run.orders", {{"dir", runDir().string()}, {"template", "ibkr-basket"}, {"out", out.string()}}, 20000);
    ASSERT_EQ(reply["ok"], true) << reply.dump();
    auto n = core::JsonIn(reply["result"]).as<NextOrders>();
    EXPECT_EQ(n.status, NextOrders::Status::current);
    ASSERT_TRUE(n.written);
    EXPECT_EQ(n.written->orders, 3);
    EXPECT_EQ(n.written->leftOut, 0);
    EXPECT_TRUE(fs::exists(out));

    const fs::path intraday = root / "intraday";
    fs::copy(runDir(), intraday, fs::copy_options::recursive);
    auto manifest = core::parseJson(core::readFile(intraday / "manifest.json"));
    manifest["bar_minutes"] = 30;
    core::writeFileAtomically(intraday / "manifest.json", core::dumpCompact(manifest));
    auto refused = qlm.call("run.orders", {{"dir", intraday.string()}}, 20000);
    ASSERT_EQ(refused["ok"], false) << refused.dump();
    EXPECT_EQ(refused["error"]["code"], "INTRADAY_NO_ORDERS");
    EXPECT_EQ(refused["error"]["details"]["code"], "INTRADAY_NO_ORDERS");

    // The same data behind a lockbox sealed since: the orders are sealed and can't be exported.
    const core::LockboxRequest lockbox{Day{2024, 1, 4}, 0, core::LockboxState::sealed, std::nullopt};
    opened = qlm.call("data.open", {{"store", (*store_)->path()}, {"lockbox", lockbox.toJson()}}, 20000);
    ASSERT_EQ(opened["ok"], true) << opened.dump();
    reply = qlm.call("run.orders", {{"dir", runDir().string()}}, 20000);
    ASSERT_EQ(reply["ok"], true) << reply.dump();
    n = core::JsonIn(reply["result"]).as<NextOrders>();
    EXPECT_EQ(n.status, NextOrders::Status::sealed);
    EXPECT_FALSE(n.isDue());
    EXPECT_FALSE(n.marketBuys && n.marketBuys->micros > 0);
    const fs::path list = root / "made" / "sealed.csv";
    reply = qlm.call("run.orders", {{"dir", runDir().string()}, {"template", "default"}, {"out", list.string()}}, 20000);
    EXPECT_EQ(reply["ok"], false) << reply.dump();
    EXPECT_FALSE(fs::exists(list));
}
