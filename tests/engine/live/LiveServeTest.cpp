// The live account methods and the support bundle through the real `qlm serve` pipe.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/io/Files.h"
#include "core/json/Json.h"
#include "core/messages/BundleFiles.h"
#include "core/messages/LiveImportReport.h"
#include "core/messages/LiveRemoved.h"
#include "core/messages/LiveShow.h"
#include "support/RunFolderFixture.h"
#include "support/ServeProcess.h"

using qm::core::Json;
using qm::test::ScratchDir;
namespace fs = std::filesystem;

namespace {

// A running `qlm serve`: one request at a time, answered by id.
class Qlm {
public:
    // Sends the request and returns its reply line as JSON (null after 20 s without it).
    Json call(const std::string& method, const Json& params) { return serve_.call(method, params, 20000); }

private:
    // Owned by this object, so each test that makes a Qlm talks to an engine of its own, and the
    // calls within a test share one process.
    qm::test::ServeProcess serve_;
};

// Reads a successful reply into its message type. The check is an EXPECT because gtest's ASSERT
// macros return without a value and can't be used in a function that has a result; on a refusal
// the whole reply is printed.
template <class T>
T resultOf(const Json& reply) {
    EXPECT_EQ(reply["ok"], true) << reply.dump();
    return qm::core::JsonIn(reply["result"]).as<T>();
}

// The failure code of a reply, or an empty text when it succeeded or no reply came. A test that
// expects a refusal therefore fails in both cases instead of reading an error that isn't there.
std::string codeOf(const Json& reply) {
    if (reply.is_null() || reply["ok"] == true) return "";
    return reply["error"]["code"].get<std::string>();
}

}  // namespace

// Takes one account through making, importing, removing, showing and restoring in a single engine
// process. Each step depends on what the one before left on disk.
TEST(LiveServe, AnAccountIsMadeFilledAndShownThroughTheEngine) {
    ScratchDir scratch("live-serve");
    fs::path run = scratch / "runs" / "r1", account = scratch / "live" / "ira";
    qm::test::writeFolder(run, qm::test::runFolderFiles());
    qm::test::writeTextFile(scratch / "fills.csv", "date,ticker,side,qty,price,commission\n"
                                                   "2024-03-05,AAPL,BUY,100,150.25,1\n"
                                                   "2024-03-06,AAPL,SELL,40,151,1\n"
                                                   "2024-03-07,AAPL,SELL,x,151,1\n");
    Qlm qlm;
    auto made = resultOf<qm::core::LiveShow>(qlm.call(
        "live.new", {{"dir", account.string()}, {"run", run.string()}, {"name", "IRA"}, {"first_session", "2024-03-04"}}));
    EXPECT_EQ(made.account.name, "IRA");
    EXPECT_EQ(made.account.cash.micros, 25'000'000'000);

    auto report = resultOf<qm::core::LiveImportReport>(
        qlm.call("live.import", {{"dir", account.string()}, {"files", {(scratch / "fills.csv").string()}}}));
    ASSERT_EQ(report.files.size(), 1u);
    EXPECT_EQ(report.files[0].added, 2);
    EXPECT_EQ(report.files[0].problems,
              (std::vector<qm::core::LiveImportReport::FileReport::Problem>{{4, "`x` is not a quantity above zero"}}));
    EXPECT_EQ(report.fills, 2);

    auto removed = resultOf<qm::core::LiveRemoved>(qlm.call("live.remove", {{"dir", account.string()}, {"fills", {1}}}));
    // One fill removed and one left in the account.
    EXPECT_EQ(removed, (qm::core::LiveRemoved{1, 1}));
    auto shown = resultOf<qm::core::LiveShow>(qlm.call("live.show", {{"dir", account.string()}}));
    EXPECT_EQ(shown.fills, 1);
    ASSERT_EQ(shown.removed.size(), 1u);
    // The quantity travels as text, not as a number.
    EXPECT_EQ(shown.removed[0].qty, "100");
    auto restored =
        resultOf<qm::core::LiveRestored>(qlm.call("live.restore", {{"dir", account.string()}, {"fills", {1, 1}}}));
    // One restored although its number was sent twice, two fills in the account, none still
    // removed.
    EXPECT_EQ(restored, (qm::core::LiveRestored{1, 2, 0}));

    // Refusals come back as failures with their codes, and the engine keeps serving.
    EXPECT_EQ(codeOf(qlm.call("live.show", {{"dir", "live/ira"}})), "BAD_REQUEST");
    // This path leads to the very account just used, and is refused all the same because of its
    // `..` part.
    EXPECT_EQ(codeOf(qlm.call("live.show", {{"dir", (account / ".." / "ira").string()}})), "BAD_REQUEST");
    EXPECT_EQ(codeOf(qlm.call("live.new", {{"dir", (scratch / "live" / "b").string()},
                                           {"run", run.string()},
                                           {"first_session", "March 4"}})),
              "BAD_REQUEST");
    // The folder exists but holds accounts rather than being one.
    EXPECT_EQ(codeOf(qlm.call("live.show", {{"dir", (scratch / "live").string()}})), "NOT_FOUND");

    // The support bundle answers in the same process.
    auto listed = resultOf<qm::core::BundleFiles>(qlm.call("support.bundle", {{"dir", run.string()}, {"trades", false}}));
    EXPECT_EQ(std::count(listed.files.begin(), listed.files.end(), "script.qlm"), 1);
    // The request said no trades, so the run's trades.csv must not be listed.
    EXPECT_EQ(std::count(listed.files.begin(), listed.files.end(), "trades.csv"), 0);
}

// A file saved as Latin-1 may hold bytes that aren't valid UTF-8, and replies are JSON, which
// can't carry them as they are. The bad line must be reported in a form that can be sent, without
// costing the good line.
TEST(LiveServe, ALatin1ByteRefusesItsLineAndTheRestIsStoredOnce) {
    ScratchDir scratch("live-latin1");
    fs::path run = scratch / "runs" / "r1", account = scratch / "live" / "ira";
    qm::test::writeFolder(run, qm::test::runFolderFiles());
    // The byte C9 followed by a comma isn't valid UTF-8. The comma also ends the hex escape in the
    // C++ literal; a hex digit in its place would be read as part of the escape.
    qm::test::writeTextFile(scratch / "fills.csv", "date,ticker,side,qty,price,commission\n"
                                                   "2024-03-05,AAPL,BUY,100,150.25,1\n"
                                                   "2024-03-06,AAPL\xC9,SELL,40,151,1\n");
    Qlm qlm;
    // An ASSERT, since the imports below mean nothing without the account.
    ASSERT_EQ(codeOf(qlm.call("live.new", {{"dir", account.string()}, {"run", run.string()}, {"first_session", "2024-03-04"}})), "");
    const Json files{{"dir", account.string()}, {"files", {(scratch / "fills.csv").string()}}};
    auto report = resultOf<qm::core::LiveImportReport>(qlm.call("live.import", files));
    ASSERT_EQ(report.files.size(), 1u);
    EXPECT_EQ(report.files[0].added, 1);
    // The doubled backslash means the message spells the byte out as four plain characters: a
    // backslash, x, C and 9.
    EXPECT_EQ(report.files[0].problems,
              (std::vector<qm::core::LiveImportReport::FileReport::Problem>{{3, "`AAPL\\xC9` is not a ticker"}}));
    // Importing the same file again finds its good line already there and says the same of the other.
    auto again = resultOf<qm::core::LiveImportReport>(qlm.call("live.import", files));
    EXPECT_EQ(again.files[0].added, 0);
    EXPECT_EQ(again.files[0].already, 1);
    EXPECT_EQ(again.fills, 1);
}

// Four engines make accounts from three runs into one folder at once, time after time: each time
// exactly one is answered OK, the others are told the folder was taken (or already holds an
// account), and the account is the winner's whole: its run, its cash, its pinned parameters.
TEST(LiveServe, RequestsRacingForOneAccountFolderLeaveOneWholeAccount) {
    // All the folders of all the races live under this one scratch folder, so the accounts of
    // earlier races stay beside the later ones.
    ScratchDir scratch("live-race");
    std::vector<fs::path> runs;
    for (int r = 0; r < 3; ++r) {
        auto files = qm::test::runFolderFiles();
        // Gives the runs different parameters, n being 10, 11 and 12, so the pinned file tells
        // which run an account was made from.
        files["params.json"] = R"({"n":)" + std::to_string(10 + r) + "}";
        runs.push_back(scratch / "runs" / ("r" + std::to_string(r)));
        qm::test::writeFolder(runs.back(), files);
    }
    std::vector<std::unique_ptr<qm::test::ServeProcess>> engines;
    for (int i = 0; i < 4; ++i) {
        engines.push_back(std::make_unique<qm::test::ServeProcess>());
        // Waits for each engine's first line before any race starts. Otherwise the time the
        // processes take to start would spread the requests out, and they would hardly meet.
        engines.back()->readLine(20000);
    }
    for (int race = 0; race < 30; ++race) {
        SCOPED_TRACE("race " + std::to_string(race));
        const fs::path account = scratch / "live" / ("a" + std::to_string(race));
        if (race % 2) fs::create_directories(account);  // made empty first, as a save panel may
        // Sends to all four before reading a reply, so that the requests overlap. With three runs,
        // engines 0 and 3 both use the first one; the cash, 1,000 for engine 0 and 4,000 for
        // engine 3, tells them apart.
        for (size_t i = 0; i < engines.size(); ++i)
            engines[i]->send(Json{{"v", 1},
                                  {"id", "n"},
                                  {"method", "live.new"},
                                  {"params",
                                   {{"dir", account.string()},
                                    {"run", runs[i % runs.size()].string()},
                                    {"cash", 1'000'000'000 * int64_t(i + 1)},
                                    {"first_session", "2024-03-04"}}}});
        int winners = 0;
        size_t winner = 0;
        for (size_t i = 0; i < engines.size(); ++i) {
            // The engines can share the id "n" because each has its own pipe. The reply is the
            // last line returned; other lines may come before it.
            const auto lines = engines[i]->until("n", 30000);
            ASSERT_FALSE(lines.empty());
            const Json& reply = lines.back();
            if (reply.contains("result")) {
                ++winners;
                winner = i;
                continue;
            }
            const std::string m = reply["error"]["message"];
            EXPECT_EQ(reply["error"]["code"], "BAD_REQUEST") << m;
            // Which of the two a loser gets depends on timing, so either is accepted: the winner's
            // account may already be there, or the folder may be taken while the loser is at work.
            EXPECT_TRUE(m.find("was taken by another request") != std::string::npos ||
                        m.find("already exists and isn’t empty") != std::string::npos)
                << m;
        }
        // Stops the test at once if there is no winner or more than one, because the checks below
        // read the account as the work of engine `winner`.
        ASSERT_EQ(winners, 1);
        const Json live = qm::core::parseJson(qm::core::readFile(account / "live.json"));
        // Run, cash and parameters must all point to the same engine. An account mixed from two
        // requests would fail at least one of these checks.
        EXPECT_EQ(live["run"], runs[winner % runs.size()].filename().string());
        EXPECT_EQ(live["cash"], 1'000'000'000 * int64_t(winner + 1));
        EXPECT_EQ(qm::core::readFile(account / "pinned" / "params.json"),
                  qm::core::readFile(runs[winner % runs.size()] / "params.json"));
        // Looks beside the account for staging folders. The parent is shared by all the races, so
        // one left behind by an earlier race would show up here as well.
        std::vector<std::string> beside;
        for (const auto& e : fs::directory_iterator(account.parent_path()))
            if (e.path().filename().string().find(".staging-") != std::string::npos) beside.push_back(e.path().filename());
        EXPECT_EQ(beside, std::vector<std::string>{});
    }
}
