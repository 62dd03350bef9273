// "live.update" end to end: an account made from a real run on a tiny store, fills on time, late,
// missed, not ordered and at other prices, the match rows and tracking figures worked out by hand;
// a failed update keeps the previous replay; one request through the real `qlm serve` pipe.
#include <gtest/gtest.h>

#include <set>

#include "core/io/Files.h"
#include "core/json/Json.h"
#include "core/messages/LiveShow.h"
#include "core/records/LiveTracking.h"
#include "core/records/MatchRow.h"
#include "core/run/RunFolder.h"
#include "engine/live/LiveAccount.h"
#include "engine/live/Replay.h"
#include "engine/serve/ServeError.h"
#include "support/ServeProcess.h"
#include "tests/engine/sim/SimTestSupport.h"

using namespace qm;
using namespace qm::engine::live;
using core::Day;
using core::MatchRow;
using core::Money;
using Status = MatchRow::Status;
namespace fs = std::filesystem;

namespace {

// Bar i opens at 10 + i and closes at 10.5 + i.
std::vector<simtest::Bar> replayRising(size_t n) {
    std::vector<simtest::Bar> b;
    for (size_t i = 0; i < n; ++i) {
        double o = 10.0 + static_cast<double>(i);
        // The order is open, high, low, close. The low and high matter to the fills below:
        // 2024-01-05 is bar 4 and spans 13.75 to 14.75, so a sale at 14.10 lies inside it and
        // raises no warning.
        b.push_back({o, o + 0.75, o - 0.25, o + 0.5});
    }
    return b;
}

// Eight daily bars from 2024-01-01: AAA (1), CCC (3) and DDD (4) rise by 1 a day, BBB (2) stays at
// 20. The strategy buys 100 of each riser at the second day's open (11) and sells them at the
// fourth day's open (13), paying 1 a fill.
class ReplayUpdateTest : public ::testing::Test {
protected:
    // The store and the source run are built once and shared by the tests of this fixture, which
    // must leave them unchanged. What a test alters belongs in its own account folder.
    static void SetUpTestSuite() {
        engine::data::MarketData d;
        d.securities.push_back(simtest::security(1, "AAA", replayRising(8)));
        d.securities.push_back(simtest::security(2, "BBB", simtest::flat(8, 20)));
        d.securities.push_back(simtest::security(3, "CCC", replayRising(8)));
        d.securities.push_back(simtest::security(4, "DDD", replayRising(8)));
        // Held through a plain pointer, so the store is released in TearDownTestSuite and not
        // during static destruction.
        store_ = new std::shared_ptr<const engine::data::OpenStore>(simtest::makeStore(d, "replay"));
        core::RunSettings settings;
        settings.commission = core::Commission{.perTrade = Money::dollars(1)};
        // Only the first close, 10.50, is below 10.6, since the second is already 11.50. Each
        // riser therefore trades once, and BBB at 20 never does.
        run_ = new simtest::Run(simtest::runScript(
            *store_, simtest::strategy("  enter when close < 10.6\n  size 100 shares\n  max bars 2\n  fill next_open"),
            settings, "replay_source"));
    }
    static void TearDownTestSuite() {
        delete run_;
        delete store_;
    }

    // Makes a fresh account with its fills imported but not yet replayed. The update is left to
    // the test, so a test can import more files first and have them counted in the same update.
    void SetUp() override {
        // The test's name is part of the folder's name, which keeps the accounts of different
        // tests apart.
        root = simtest::tempDir(std::string("replay_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(root / "live");
        account = root / "live" / "ira";
        makeAccount(NewAccount{account, run_->summary.outDir, std::nullopt, std::string("IRA"), std::string("2024-01-01")},
                    OpenDataView{Day{2024, 1, 8}, false});
        // Set against the run's orders, AAA is bought on time for 2 cents more and sold a day
        // late, CCC is bought by half and never sold, BBB was not ordered, and DDD has no fill at
        // all. The figures in the tests below are worked out from these four rows.
        core::writeFileAtomically(root / "fills.csv", "date,ticker,side,qty,price,commission\n"
                                                      "2024-01-02,AAA,BUY,100,11.02,1\n"
                                                      "2024-01-02,CCC,BUY,50,11,0.5\n"
                                                      "2024-01-03,BBB,BUY,10,20,0\n"
                                                      "2024-01-05,AAA,SELL,100,14.10,1\n");
        auto report = importFiles(account, {(root / "fills.csv").string()}, OpenDataView{Day{2024, 1, 8}, false});
        // A fatal failure in SetUp makes GoogleTest skip the test's body, so no test runs on an
        // incomplete import.
        ASSERT_EQ(report.fills, 4);
    }
    void TearDown() override { fs::remove_all(root); }

    // Static members, because the suite-wide setup runs without a test object and GoogleTest makes
    // a new object for each test.
    static std::shared_ptr<const engine::data::OpenStore>* store_;
    static simtest::Run* run_;
    fs::path root, account;
};

std::shared_ptr<const engine::data::OpenStore>* ReplayUpdateTest::store_ = nullptr;
simtest::Run* ReplayUpdateTest::run_ = nullptr;

}  // namespace

// An update leaves two run folders in the account: "backtest", the strategy run again from the
// account's first session, and "replay", the account's own fills. This test looks at the first.
TEST_F(ReplayUpdateTest, TheBacktestIsTheRunFromTheFirstSession) {
    updateAccount(account, *store_);
    auto backtest = core::RunFolder::read(account / "backtest");
    // The run started on the same day with the same cash, so the rerun trades as it did.
    EXPECT_EQ(backtest.fills, run_->folder.fills);
    EXPECT_EQ(backtest.daily.back().equity, run_->folder.daily.back().equity);
    ASSERT_EQ(backtest.fills.size(), 6u);
    // Three risers each gain (13 - 11) x 100 = 200, and their six fills cost 1 each: 100,594.
    EXPECT_EQ(backtest.daily.back().equity.micros, simtest::px(100000 + 3 * 200 - 6));
}

TEST_F(ReplayUpdateTest, MatchRowsByHand) {
    updateAccount(account, *store_);
    auto rows = MatchRow::read(account / "replay");
    // The quantities separate what was ordered (modelQty), what the account traded (qty) and the
    // part of the two that was paired (matched). The gaps are costs, so a negative one is in the
    // account's favour.
    struct Want {
        std::string day;
        int64_t id;
        bool buy;
        Status status;
        int64_t late, modelQty, qty, matched;
        double priceGap, commissionGap, missed, extra;
    };
    // Rows run by day and then by security id, and a late sell stands on the day it was made.
    // CCC's buy misses 50 x 11 = 550 and pays 0.50 instead of 1. Its sell was due on 2024-01-04,
    // four sessions before the last, and counts the full order of 1,300 as missed although only 50
    // shares are held. AAA's late sell brings (14.10 - 13) x 100 = 110 more, hence -110.
    const std::vector<Want> want = {
        {"2024-01-02", 1, true, Status::matched, 0, 100, 100, 100, 2, 0, 0, 0},        // 2 cents a share dearer
        {"2024-01-02", 3, true, Status::partial, 0, 100, 50, 50, 0, -0.5, 550, 0},     // half the order
        {"2024-01-02", 4, true, Status::missed, 0, 100, 0, 0, 0, -1, 1100, 0},         // never bought
        {"2024-01-03", 2, true, Status::extra, 0, 0, 10, 0, 0, 0, 0, 200},             // not ordered
        {"2024-01-04", 3, false, Status::carried, 4, 100, 0, 0, 0, -1, 1300, 0},       // still held
        {"2024-01-04", 4, false, Status::missed, 0, 100, 0, 0, 0, -1, 1300, 0},        // nothing to sell
        {"2024-01-05", 1, false, Status::late, 1, 100, 100, 100, -110, 0, 0, 0},       // a day late, for more
    };
    // Stops the test on a wrong count, so the loop can't read past the end of the rows.
    ASSERT_EQ(rows.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(i);
        const auto& r = rows[i];
        const auto& w = want[i];
        EXPECT_EQ(r.day.iso(), w.day);
        EXPECT_EQ(r.security.rawValue, w.id);
        EXPECT_EQ(r.buySide, w.buy);
        EXPECT_EQ(r.status, w.status);
        EXPECT_EQ(r.late, w.late);
        EXPECT_EQ(r.modelQty.steps, w.modelQty);
        EXPECT_EQ(r.qty.steps, w.qty);
        EXPECT_EQ(r.matched.steps, w.matched);
        EXPECT_EQ(r.priceGap.micros, simtest::px(w.priceGap));
        EXPECT_EQ(r.commissionGap.micros, simtest::px(w.commissionGap));
        EXPECT_EQ(r.missedValue.micros, simtest::px(w.missed));
        EXPECT_EQ(r.extraValue.micros, simtest::px(w.extra));
        // Only a row with something ordered names an order; the unordered BBB buy has order 0.
        EXPECT_EQ(r.order != 0, w.modelQty != 0);
    }
    // No blank line and no second final LF.
    std::string bytes = core::readFile(account / "replay" / "matches.csv");
    EXPECT_EQ(bytes.substr(bytes.size() - 2).find("\n\n"), std::string::npos);
}

TEST_F(ReplayUpdateTest, TheReplayIsACompleteRunFolderOfTheAccountsOwnFills) {
    auto summary = updateAccount(account, *store_);
    // The summary can be empty, as for an account with no session in the data yet, so it is
    // checked before it is read.
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->outDir, (account / "replay").string());
    auto replay = core::RunFolder::read(account / "replay");
    // The fingerprint ties the replay to the exact store it was computed on.
    EXPECT_EQ(replay.manifest.dataFingerprint, (*store_)->store()->fingerprint());
    // The account's four fills and none of the backtest's six.
    ASSERT_EQ(replay.fills.size(), 4u);
    EXPECT_EQ(replay.fills[0].price.micros, simtest::px(11.02));
    ASSERT_EQ(replay.daily.size(), 8u);
    // Cash: 100,000 − 1,103 − 550.50 − 200 + 1,409; held at the last close: 50 CCC at 17.50 and
    // 10 BBB at 20.
    EXPECT_EQ(replay.daily.back().cash.micros, simtest::px(99555.5));
    // Marked at the last close: 50 CCC x 17.50 and 10 BBB x 20.
    EXPECT_EQ(replay.daily.back().longValue.micros, simtest::px(875 + 200));
    // Cash and holdings together: 99,555.50 + 1,075.
    EXPECT_EQ(replay.daily.back().equity.micros, simtest::px(100630.5));
    // Day two: AAA 100 and CCC 50 at the 11.50 close.
    EXPECT_EQ(replay.daily[1].equity.micros, simtest::px(100000 - 1103 - 550.5 + 1150 + 575));
    // A holding still open at the end is a trade too, without an exit. Here AAA is closed while
    // CCC and BBB are open.
    ASSERT_EQ(replay.trades.size(), 3u);
    EXPECT_TRUE(replay.trades[0].exit);
    // The profit bears the commissions of both sides: 1,410 received, 1,102 paid and 2 in fees
    // leave 306.
    EXPECT_EQ(replay.trades[0].pnl.micros, simtest::px(1410 - 1102 - 2));
    // The copies the checks and the live page look for.
    EXPECT_TRUE(fs::exists(account / "replay" / "live.json"));
    std::string inputs = core::readFile(account / "replay" / "input_fills.csv");
    // The leading line feed pins the match to the start of a row, so number 1 can't be found
    // inside 11. After the row's number and date comes the security's id in place of the ticker.
    EXPECT_NE(inputs.find("\n1,2024-01-02,1,BUY,"), std::string::npos);
    EXPECT_NE(inputs.find("\n4,2024-01-05,1,SELL,"), std::string::npos);
    // live.show now reports the replay and hands the tracking on.
    auto show = showAccount(account);
    EXPECT_TRUE(show.replay);
    ASSERT_TRUE(show.tracking);
}

TEST_F(ReplayUpdateTest, TheReplayKeepsTheBenchmarkAndTheBootstrapOfItsRun) {
    // The same strategy measured against BBB.
    core::RunSettings settings;
    settings.commission = core::Commission{.perTrade = Money::dollars(1)};
    // The benchmark is named by security id: 2 is BBB, which stays at 20.
    settings.benchmark = core::SecurityID{2};
    auto benched = simtest::runScript(
        *store_, simtest::strategy("  enter when close < 10.6\n  size 100 shares\n  max bars 2\n  fill next_open"),
        settings, "replay_benchmark");
    // A second account beside the one SetUp made. It imports the same fills file but belongs to
    // the run with the benchmark.
    const fs::path other = root / "live" / "benched";
    makeAccount(NewAccount{other, benched.summary.outDir, std::nullopt, std::string("B"), std::string("2024-01-01")},
                OpenDataView{Day{2024, 1, 8}, false});
    importFiles(other, {(root / "fills.csv").string()}, OpenDataView{Day{2024, 1, 8}, false});
    auto summary = updateAccount(other, *store_);
    ASSERT_TRUE(summary);
    auto backtest = core::RunFolder::read(other / "backtest");
    auto replay = core::RunFolder::read(other / "replay");
    ASSERT_TRUE(backtest.benchmark);
    ASSERT_TRUE(replay.benchmark);
    EXPECT_EQ(*replay.benchmark, *backtest.benchmark);  // the same days, the same benchmark
    // Only the presence of the Monte Carlo part is compared, not its figures: the replay has one
    // exactly when the backtest has.
    EXPECT_EQ(replay.monteCarlo.has_value(), backtest.monteCarlo.has_value());
    EXPECT_NE(std::find(summary->files.begin(), summary->files.end(), "benchmark.csv"), summary->files.end());
    // The summary may list only files that were really written.
    for (const auto& f : summary->files) EXPECT_TRUE(fs::exists(other / "replay" / f)) << f;
}

// Uses the same fills as the match rows test, so these totals must agree with the rows listed
// there.
TEST_F(ReplayUpdateTest, TrackingFiguresByHand) {
    updateAccount(account, *store_);
    auto t = core::LiveTracking::read(account / "tracking.json");
    EXPECT_EQ(t.account.name, "IRA");
    EXPECT_EQ(t.account.firstSession, "2024-01-01");
    EXPECT_EQ(t.account.dataLast, "2024-01-08");
    EXPECT_EQ(t.account.fills, 4);
    EXPECT_EQ(t.account.waitingFills, 0);
    EXPECT_EQ(t.account.warnings, std::vector<std::string>{});
    EXPECT_EQ(t.headline.equity.micros, simtest::px(100630.5));
    EXPECT_EQ(t.headline.backtestEquity.micros, simtest::px(100594));
    // The gap is the account less the backtest, 100,630.50 - 100,594, so a positive gap means the
    // account is ahead.
    EXPECT_EQ(t.headline.gap.micros, simtest::px(36.5));
    ASSERT_TRUE(t.headline.gapPct);
    // Divided by the backtest's equity. The return gap further down is instead the difference of
    // the two returns, both measured on the 100,000 at the start.
    EXPECT_NEAR(*t.headline.gapPct, 36.5 / 100594, 1e-12);
    EXPECT_EQ(t.headline.since, "2024-01-01");
    EXPECT_EQ(t.headline.through, "2024-01-08");
    ASSERT_TRUE(t.yours && t.backtest);
    EXPECT_NEAR(*t.yours->totalReturn, 630.5 / 100000, 1e-12);  // no deposits: the plain return
    EXPECT_NEAR(*t.backtest->totalReturn, 594.0 / 100000, 1e-12);
    EXPECT_NEAR(*t.headline.returnGap, 36.5 / 100000, 1e-12);
    EXPECT_EQ(t.yours->closedTrades, 1);
    // CCC and BBB are still held, while the backtest has closed its three trades.
    EXPECT_EQ(t.yours->openTrades, 2);
    EXPECT_EQ(t.backtest->closedTrades, 3);
    EXPECT_EQ(t.execution.rows, 7);
    EXPECT_EQ(t.execution.byStatus.at("matched"), 1);
    EXPECT_EQ(t.execution.byStatus.at("missed"), 2);
    // Only the matched shares count: 2 more paid on AAA's buy and 110 more received on its late
    // sell.
    EXPECT_EQ(t.execution.priceGap.micros, simtest::px(2 - 110));
    // CCC's half order saves 0.50, and the three trades that were never made save 1 each.
    EXPECT_EQ(t.execution.commissionGap.micros, simtest::px(-3.5));
    // In the order of the rows: half of CCC's buy, DDD's buy, CCC's sell still due and DDD's sell.
    EXPECT_EQ(t.execution.missedValue.micros, simtest::px(550 + 1100 + 1300 + 1300));
    EXPECT_EQ(t.execution.extraValue.micros, simtest::px(200));
    EXPECT_EQ(t.execution.lateFills, 1);
    EXPECT_EQ(t.execution.lateDaysMax, 1);
    EXPECT_EQ(t.execution.sellsStillDue, 1);
    ASSERT_TRUE(t.relation.correlation);
    // Just the range is checked, as the correlation is not worked out by hand here.
    EXPECT_LE(std::abs(*t.relation.correlation), 1.0);
}

TEST_F(ReplayUpdateTest, DepositsReachTheBacktestAndLeaveTheReturnsAlone) {
    // The test data has a bar on each calendar day, so 2024-01-06 and 2024-01-07 are sessions
    // although they fall on a weekend.
    core::writeFileAtomically(root / "statement.csv", "date,category,ticker,amount\n"
                                                      "2024-01-06,transfer,,5000\n"
                                                      "2024-01-07,other_fees,,-10\n");
    importFiles(account, {(root / "statement.csv").string()}, OpenDataView{Day{2024, 1, 8}, false});
    updateAccount(account, *store_);
    auto t = core::LiveTracking::read(account / "tracking.json");
    EXPECT_EQ(t.account.transfers, 1);
    // Both lines are counted here, while the count of transfers above takes only the deposit.
    EXPECT_EQ(t.account.statementLines, 2);
    // The deposit is paid into the backtest as well; otherwise it would show up as a gap of 5,000
    // between the two.
    EXPECT_EQ(t.headline.backtestEquity.micros, simtest::px(100594 + 5000));
    // The fee of 10 is charged to the account alone.
    EXPECT_EQ(t.headline.equity.micros, simtest::px(100630.5 + 5000 - 10));
    // The deposit is no return of the backtest's, which is flat by then.
    EXPECT_NEAR(*t.backtest->totalReturn, 594.0 / 100000, 1e-12);
    // The transfer is not a category to compare, so the fee is the only one listed.
    ASSERT_EQ(t.statement.categories.size(), 1u);
    EXPECT_EQ(t.statement.categories[0].name, "other_fees");
    EXPECT_EQ(t.statement.categories[0].total.statement.micros, simtest::px(-10));
    // The gap is the statement less the model. The replay books no such fee, so it is -10 - 0.
    EXPECT_EQ(t.statement.categories[0].total.gap.micros, simtest::px(-10));
}

TEST_F(ReplayUpdateTest, AFailedUpdateKeepsThePreviousReplay) {
    updateAccount(account, *store_);
    // Reads the files again at each call. They come from both run folders and the tracking, so a
    // failure that replaced just one of them would be noticed.
    auto snapshot = [&] {
        return core::readFile(account / "replay" / "manifest.json") + core::readFile(account / "replay" / "matches.csv") +
               core::readFile(account / "tracking.json") + core::readFile(account / "backtest" / "daily.csv");
    };
    const std::string before = snapshot();
    // A new fill the failed updates must not show.
    core::writeFileAtomically(root / "more.csv", "date,ticker,side,qty,price,commission\n2024-01-08,BBB,SELL,10,20,0\n");
    // Needed for the comparison to mean something: updates are repeatable, so without a new fill
    // an update that went through by mistake would leave the same bytes as one that kept the old
    // files.
    importFiles(account, {(root / "more.csv").string()}, OpenDataView{Day{2024, 1, 8}, false});

    struct Case {
        std::string name;
        std::function<void()> update;
    };
    const std::vector<Case> cases = {
        {"a script that no longer compiles",
         [&] {
             // Kept to be put back after the failure, because the later cases and the good update
             // at the end compile this same script.
             const std::string good = core::readFile(account / "pinned" / "script.qlm");
             // The account compiles the copy in its own "pinned" folder, so breaking that copy is
             // enough to make the update fail.
             core::writeFileAtomically(account / "pinned" / "script.qlm", "language 1\nstrategy \"T\" {\n  enter when )\n}\n");
             EXPECT_THROW(updateAccount(account, *store_), engine::ServeError);
             core::writeFileAtomically(account / "pinned" / "script.qlm", good);
         }},
        {"cancelled",
         [&] {
             engine::sim::SimControl c;
             // Answers yes from the first time it is asked, so the update is stopped as soon as it
             // looks.
             c.cancelled = [] { return true; };
             // Cancelling has its own exception type, which lets a caller tell it from an error to
             // report.
             EXPECT_THROW(updateAccount(account, *store_, c), engine::sim::SimCancelled);
         }},
        {"no data open", [&] { EXPECT_THROW(updateAccount(account, nullptr), engine::ServeError); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.update();
        EXPECT_EQ(snapshot(), before);
        // A name that starts with a dot would be a work folder the failed update had left in the
        // account.
        for (const auto& e : fs::directory_iterator(account))
            EXPECT_NE(e.path().filename().string()[0], '.') << e.path();
    }
    // And the next good update shows the new fill.
    updateAccount(account, *store_);
    // The sale of 10 BBB on 2024-01-08 adds a fill and a match row, so the files must differ now.
    EXPECT_NE(snapshot(), before);
}

// The second update runs over an account that already has its results. The files compared must
// therefore depend on neither the time of the update nor what an earlier one left.
TEST_F(ReplayUpdateTest, UpdatesAreByteForByteRepeatable) {
    updateAccount(account, *store_);
    const std::string first = core::readFile(account / "replay" / "matches.csv") +
                              core::readFile(account / "replay" / "daily.csv") + core::readFile(account / "tracking.json");
    updateAccount(account, *store_);
    EXPECT_EQ(core::readFile(account / "replay" / "matches.csv") + core::readFile(account / "replay" / "daily.csv") +
                  core::readFile(account / "tracking.json"),
              first);
}

// ---- Through `qlm serve` ---------------------------------------------------------------------

namespace {

// A running `qlm serve` that keeps every line it answers.
class ReplayQlm {
public:
    // Sends the request; returns its reply (null after 60 s without it) and keeps the lines before.
    core::Json call(const std::string& method, const core::Json& params) { return serve_.call(method, params, 60000, &seen); }
    // Handed to the calls by address to collect the lines that come before a reply, such as
    // progress events. A test can search them once the reply is in.
    std::vector<core::Json> seen;

private:
    // One process for the life of the object, so a store opened by one call is still open for the
    // next.
    qm::test::ServeProcess serve_;
};

}  // namespace

TEST_F(ReplayUpdateTest, OneUpdateThroughTheEngine) {
    ReplayQlm qlm;
    // The process has just started and holds no store, so the request must fail with a code of its
    // own and leave the process able to answer the next ones.
    core::Json none = qlm.call("live.update", {{"dir", account.string()}});
    // A null reply means the wait ran out; this is checked before the reply is indexed.
    ASSERT_FALSE(none.is_null());
    EXPECT_EQ(none["ok"], false);
    EXPECT_EQ(none["error"]["code"], "NO_DATA");

    core::Json open = qlm.call("data.open", {{"store", (*store_)->path()}});
    ASSERT_EQ(open["ok"], true) << open.dump();
    core::Json reply = qlm.call("live.update", {{"dir", account.string()}});
    ASSERT_EQ(reply["ok"], true) << reply.dump();
    EXPECT_EQ(reply["result"]["out_dir"], (account / "replay").string());
    bool simulating = false;
    // The simulate phase must have been reported on the pipe while the update ran, ahead of its
    // reply.
    for (const auto& l : qlm.seen)
        if (l.contains("event") && l["event"] == "progress" && l["data"]["phase"] == "simulate") simulating = true;
    EXPECT_TRUE(simulating);

    core::Json shown = qlm.call("live.show", {{"dir", account.string()}});
    ASSERT_EQ(shown["ok"], true);
    auto show = core::JsonIn(shown["result"]).as<core::LiveShow>();
    EXPECT_TRUE(show.replay);
    ASSERT_TRUE(show.tracking);
    // The same seven rows as when the update is called directly, now read back through the engine.
    EXPECT_EQ(show.tracking->execution.rows, 7);
}

TEST_F(ReplayUpdateTest, AnAccountStartingAfterTheDataWaitsForNewerDataWithoutAProblem) {
    // Made on the session after the data's last day, as the Trade Live sheet offers first: the
    // data holds none of its sessions yet.
    const fs::path next = root / "live" / "next";
    // The first session, 2024-01-09, is the day after the last day of the data, 2024-01-08.
    makeAccount(NewAccount{next, run_->summary.outDir, std::nullopt, std::string("Next"), std::string("2024-01-09")},
                OpenDataView{Day{2024, 1, 8}, false});
    // Lists the names at the top of the account folder. A set is used because directory iteration
    // has no fixed order, which would upset the comparison.
    auto listing = [&] {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(next)) names.insert(e.path().filename().string());
        return names;
    };
    const auto before = listing();
    const std::string liveJson = core::readFile(next / "live.json");

    ReplayQlm qlm;
    core::Json open = qlm.call("data.open", {{"store", (*store_)->path()}});
    ASSERT_EQ(open["ok"], true) << open.dump();
    core::Json reply = qlm.call("live.update", {{"dir", next.string()}});
    ASSERT_EQ(reply["ok"], true) << reply.dump();
    // Having no session to replay yet is not an error: the request succeeds, and its result is an
    // empty object instead of a run summary.
    EXPECT_EQ(reply["result"], core::Json::object());
    // Nothing written: no replay, no backtest, no tracking, no scratch folder left behind.
    EXPECT_EQ(listing(), before);
    EXPECT_FALSE(fs::exists(next / "replay"));
    EXPECT_FALSE(fs::exists(next / "tracking.json"));
    // The listing compares names only, so the content of live.json is checked separately.
    EXPECT_EQ(core::readFile(next / "live.json"), liveJson);
    core::Json shown = qlm.call("live.show", {{"dir", next.string()}});
    ASSERT_EQ(shown["ok"], true) << shown.dump();
    auto show = core::JsonIn(shown["result"]).as<core::LiveShow>();
    EXPECT_FALSE(show.replay);
    EXPECT_FALSE(show.tracking);
    EXPECT_EQ(show.account.firstSession, "2024-01-09");
}

TEST_F(ReplayUpdateTest, AReplayedAccountOnDataEndingBeforeItsFirstSessionIsRefusedAndKept) {
    // Replayed on the eight days, then asked again on data that ends before the account begins.
    const fs::path late = root / "live" / "late";
    // Starting on 2024-01-06 leaves three sessions in the eight-day data, enough for a first
    // replay.
    makeAccount(NewAccount{late, run_->summary.outDir, std::nullopt, std::string("Late"), std::string("2024-01-06")},
                OpenDataView{Day{2024, 1, 8}, false});
    ASSERT_TRUE(updateAccount(late, *store_));
    // Unlike the account that was never replayed, this one has results to lose, so the same lack
    // of sessions must be refused instead of quietly accepted.
    const std::string replayed = core::readFile(late / "replay" / "manifest.json") + core::readFile(late / "tracking.json");

    engine::data::MarketData shorter;
    // Four bars end on 2024-01-04, two days before the account starts.
    shorter.securities.push_back(simtest::security(1, "AAA", replayRising(4)));
    auto earlier = simtest::makeStore(shorter, "replay_earlier");
    // Caught by hand instead of with EXPECT_THROW, because the code and the message are both
    // checked.
    try {
        updateAccount(late, earlier);
        ADD_FAILURE() << "the replay on data ending 2024-01-04 was not refused";
    } catch (const engine::ServeError& e) {
        EXPECT_EQ(e.code(), core::EngineErrorCode::noData);
        // The text is compared byte for byte, including the curly apostrophe in "data’s", so it
        // must be changed here whenever the message changes.
        EXPECT_NE(std::string(e.what()).find("The account starts on 2024-01-06, after the data’s last day 2024-01-04"),
                  std::string::npos)
            << e.what();
    }
    EXPECT_EQ(core::readFile(late / "replay" / "manifest.json") + core::readFile(late / "tracking.json"), replayed);
}

TEST_F(ReplayUpdateTest, WarningsAndTickersTheDataDoesNotKnow) {
    // These rows join the four from SetUp: a price no trade of that day could have had, a purchase
    // larger than the cash, and a ticker missing from the store.
    core::writeFileAtomically(root / "odd.csv", "date,ticker,side,qty,price,commission\n"
                                                "2024-01-03,AAA,BUY,1,50,0\n"        // the bar's high is 12.75
                                                "2024-01-04,BBB,BUY,10000,20,0\n"    // 200,000 from 100,000
                                                "2024-01-04,ZZZ,BUY,1,5,0\n");       // no such ticker
    importFiles(account, {(root / "odd.csv").string()}, OpenDataView{Day{2024, 1, 8}, false});
    updateAccount(account, *store_);
    auto t = core::LiveTracking::read(account / "tracking.json");
    EXPECT_EQ(t.account.warnings, (std::vector<std::string>{"FILL_OUTSIDE_BAR", "CASH_NEGATIVE"}));
    // Seven fills were imported, and the one with the unknown ticker still counts here although
    // the replay can't book it.
    EXPECT_EQ(t.account.fills, 7);
    // The unknown ticker is reported as a note and not as a warning code.
    ASSERT_EQ(t.statement.notes.size(), 1u);
    EXPECT_NE(t.statement.notes[0].find("1 fill names a ticker"), std::string::npos);
    auto replay = core::RunFolder::read(account / "replay");
    EXPECT_EQ(replay.fills.size(), 6u);  // the unknown ticker is left out
    ASSERT_EQ(replay.warnings.size(), 2u);
    EXPECT_EQ(replay.warnings[0].code, "FILL_OUTSIDE_BAR");
    // Index 3 is 2024-01-04. The fills before it leave 98,096.50, and paying 200,000 for BBB takes
    // the cash to -101,903.50. The fill is booked in full all the same.
    EXPECT_LT(replay.daily[3].cash.micros, 0);
}

TEST_F(ReplayUpdateTest, AFillThatTurnsAPositionOverClosesOneTradeAndOpensTheNext) {
    // The account holds no DDD, so the first sale opens a short of 30. The purchase of 50 then
    // covers those 30 and opens a long position with the other 20.
    core::writeFileAtomically(root / "flip.csv", "date,ticker,side,qty,price,commission\n"
                                                 "2024-01-06,DDD,SELL,30,15,0\n"
                                                 "2024-01-07,DDD,BUY,50,16,1\n");
    importFiles(account, {(root / "flip.csv").string()}, OpenDataView{Day{2024, 1, 8}, false});
    updateAccount(account, *store_);
    auto replay = core::RunFolder::read(account / "replay");
    std::vector<core::TradeRow> ddd;
    for (const auto& t : replay.trades)
        if (t.security.rawValue == 4) ddd.push_back(t);
    // Three fills' worth of effect from two fills: one ends the short and starts the long, so the
    // purchase must be split between two trades.
    ASSERT_EQ(ddd.size(), 2u);
    EXPECT_EQ(ddd[0].direction, core::Direction::short_);
    EXPECT_EQ(ddd[0].qty.steps, 30);
    // Sold for 30 x 15 = 450 and bought back for 30 x 16 = 480.
    EXPECT_EQ(ddd[0].pnl.micros, simtest::px(450 - 480 - 0.6));  // 30 of the 50 bear 3/5 of the commission
    EXPECT_EQ(ddd[1].direction, core::Direction::long_);
    // The remaining 20 shares are still held at the end, so this trade has no exit.
    EXPECT_FALSE(ddd[1].exit);
    EXPECT_EQ(ddd[1].qty.steps, 20);
    EXPECT_EQ(ddd[1].entryPrice.micros, simtest::px(16));
    // The 20 shares are worth 350 at 17.50 and cost 320, and they bear the other 2/5 of the
    // commission, which leaves 29.60.
    EXPECT_EQ(ddd[1].pnl.micros, simtest::px(20 * 17.5 - 320 - 0.4));  // marked at the last close
    // CCC, BBB and now DDD; AAA was sold on 2024-01-05.
    EXPECT_EQ(replay.daily.back().longs, 3);
    EXPECT_EQ(replay.daily[5].shortValue.micros, simtest::px(-30 * 15.5));  // short 30 at the 15.50 close
}

TEST(ReplayActions, DividendsAndSplitsOnTheAccountsHoldings) {
    // AAA pays 0.50 a share on 2024-01-06 and splits 2 for 1 on 2024-01-07; the account holds 100
    // from 2024-01-02 on, the backtest sold before either.
    engine::data::MarketData d;
    // Builds its own store instead of using the fixture's, whose securities have no dividends or
    // splits.
    auto s = simtest::security(1, "AAA", replayRising(8));
    engine::data::Action dividend;
    dividend.date = simtest::kDay0 + 5;
    dividend.kind = engine::data::ActionKind::dividend;
    dividend.amount = simtest::px(0.5);
    engine::data::Action split;
    split.date = simtest::kDay0 + 6;
    split.kind = engine::data::ActionKind::split;
    // New shares over old: 2 for 1 turns 100 shares into 200.
    split.num = 2;
    split.den = 1;
    s.actions = {dividend, split};
    d.securities.push_back(s);
    auto store = simtest::makeStore(d, "replay_actions");
    auto run = simtest::runScript(store, simtest::strategy("  enter when close < 10.6\n  size 100 shares\n  max bars 2"), {},
                                  "replay_actions");

    struct Case {
        std::string name, statement;
        double cash;
        std::optional<std::string> paid;
        std::optional<double> paidAmount;
        double gap;
    };
    // The cash is 98,950 in both cases, because a dividend on the statement is compared with the
    // one the rules book and not added to it. The gap is the statement less the model: 0 - 50
    // without a statement, and 48 - 50 with one.
    const std::vector<Case> cases = {
        {"no statement: the dividend the data pays is booked", "", 100000 - 1100 + 50, std::nullopt, std::nullopt, -50},
        {"the statement's dividend is paired beside the one the rules book", "2024-01-08,dividends,AAA,48\n",
         100000 - 1100 + 50, "2024-01-08", 48, -2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both cases use the same folder name, so the folder is removed at the end of each round
        // and the second starts with a new account.
        fs::path root = simtest::tempDir("replay_actions_account");
        fs::create_directories(root / "live");
        fs::path account = root / "live" / "a";
        makeAccount(NewAccount{account, run.summary.outDir, std::nullopt, std::string("A"), std::string("2024-01-01")},
                    OpenDataView{Day{2024, 1, 8}, false});
        core::writeFileAtomically(root / "fills.csv", "date,ticker,side,qty,price,commission\n2024-01-02,AAA,BUY,100,11,0\n");
        std::vector<std::string> files = {(root / "fills.csv").string()};
        // An empty text means the account imports no statement file at all, not a file without
        // rows.
        if (!c.statement.empty()) {
            core::writeFileAtomically(root / "statement.csv", "date,category,ticker,amount\n" + c.statement);
            files.push_back((root / "statement.csv").string());
        }
        importFiles(account, files, OpenDataView{Day{2024, 1, 8}, false});
        updateAccount(account, store);

        auto replay = core::RunFolder::read(account / "replay");
        EXPECT_EQ(replay.daily.back().cash.micros, simtest::px(c.cash));
        // The test's bars do not drop at the split, so the doubled holding is still marked at
        // 17.50.
        EXPECT_EQ(replay.daily.back().longValue.micros, simtest::px(200 * 17.5));  // 200 shares after the split
        auto t = core::LiveTracking::read(account / "tracking.json");
        ASSERT_EQ(t.statement.dividends.size(), 1u);
        const auto& div = t.statement.dividends[0];
        EXPECT_EQ(div.ticker, "AAA");
        // The dividend is listed under its ex-date, while the day the statement shows it paid is
        // kept apart in "paid".
        EXPECT_EQ(div.exDate, "2024-01-06");
        // The dividend comes a day before the split, so it is paid on the original 100 shares: 100
        // x 0.50.
        EXPECT_EQ(div.model, Money::dollars(50));
        EXPECT_EQ(div.paid, c.paid);
        // Both sides become optional micros, so a missing statement amount equals a missing
        // expectation and is not taken for an amount of 0.
        EXPECT_EQ(div.statement ? std::optional<int64_t>(div.statement->micros) : std::nullopt,
                  c.paidAmount ? std::optional<int64_t>(simtest::px(*c.paidAmount)) : std::nullopt);
        ASSERT_EQ(t.statement.categories.size(), 1u);
        EXPECT_EQ(t.statement.categories[0].name, "dividends");
        EXPECT_EQ(t.statement.categories[0].total.gap.micros, simtest::px(c.gap));
        // The ex-date and the payment both fall in January, so they share one month.
        ASSERT_EQ(t.statement.categories[0].months.size(), 1u);
        EXPECT_EQ(t.statement.categories[0].months[0].month, "2024-01");
        fs::remove_all(root);
    }
}
