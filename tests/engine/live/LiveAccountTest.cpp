// Live account folders: making an account from a run, importing broker files into it, removing
// and restoring fills, and the replay's copies of the inputs.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>

#include "core/io/Files.h"
#include "core/json/Json.h"
#include "engine/live/LiveAccount.h"
#include "engine/serve/ServeError.h"
#include "support/RunFolderFixture.h"

using namespace qm::engine;
using namespace qm::engine::live;
using qm::core::Day;
using qm::core::Json;
using qm::core::Money;
using qm::test::readTextFile;
using qm::test::ScratchDir;
using qm::test::writeFolder;
using qm::test::writeTextFile;
namespace fs = std::filesystem;

namespace {

// What a refused call told its caller, copied out of the exception so a test can check the code
// and the sentence separately. An empty code means that nothing was thrown.
struct Failure {
    std::string code;
    std::string message;
};

// Runs the call and turns a ServeError into a Failure. A call that succeeds gives an empty code
// and "no failure", so a test that expected a refusal fails on a readable comparison. An exception
// of another type isn't caught here and fails the test through gtest.
template <class F>
Failure failureOf(F&& f) {
    try {
        f();
    } catch (const ServeError& e) {
        return {e.code().rawValue, e.what()};
    }
    return {"", "no failure"};
}

// gtest builds a fresh fixture for each test, so each starts from its own scratch folder with a
// complete run in it and no account yet. Tests call make() first, then import(), and read the
// account's files back from disk.
class LiveAccountTest : public ::testing::Test {
protected:
    void SetUp() override {
        run = scratch / "runs" / "r1";
        writeFolder(run, qm::test::runFolderFiles());
        // Just a path at this point: makeAccount has to create the folder, and the refusal tests
        // rely on it not existing beforehand.
        account = scratch / "live" / "my-account";
    }
    // Makes the account with first session 2024-03-04.
    qm::core::LiveShow make(std::optional<std::string> first = "2024-03-04") {
        // The fields are the account folder, the run, the starting cash, the name and the first
        // session. Leaving the cash out takes the run's initial cash. The data view ends on
        // Thursday 2024-03-28, and its second field, false here, says whether the lockbox is
        // sealed.
        NewAccount r{account, run, std::nullopt, std::string("My account"), std::move(first)};
        return makeAccount(r, OpenDataView{Day{2024, 3, 28}, false});
    }
    fs::path file(const std::string& name, const std::string& text) {
        fs::path p = scratch / "in" / name;
        writeTextFile(p, text);
        return p;
    }
    // Imports into the fixture's account. The data view's last day decides which fills are taken
    // in now and which wait, so tests pass a later one to let April fills through.
    qm::core::LiveImportReport import(const std::vector<fs::path>& files,
                                      OpenDataView data = OpenDataView{Day{2024, 3, 28}, false}) {
        std::vector<std::string> texts;
        for (const auto& f : files) texts.push_back(f.string());
        // Added after the other files so their places in the report don't shift: the report keeps
        // the order of the request, and this one comes last.
        if (relative) texts.push_back("in/a.csv");
        return importFiles(account, texts, data);
    }

    ScratchDir scratch{"live"};
    fs::path run, account;
    // Stays set until a test clears it, so a test that turns it on must turn it off before its
    // next plain import.
    bool relative = false;  // add a relative path to the next import
};

const std::string kFills = "date,ticker,side,qty,price,commission\n";

}  // namespace

TEST_F(LiveAccountTest, NewAccountWritesLiveJsonAndPinsTheRunsScriptAndSettings) {
    auto show = make();
    Json live = qm::core::parseJson(readTextFile(account / "live.json"));
    EXPECT_EQ(live["name"], "My account");
    EXPECT_EQ(live["first_session"], "2024-03-04");
    EXPECT_EQ(live["start"], "2024-03-01");  // the session before a Monday
    // Amounts are whole millionths of the currency unit: 25'000'000'000 is 25,000.
    EXPECT_EQ(live["cash"], 25'000'000'000);  // the run's initial cash
    // Compares the written text, so the order of the keys counts too: n before k isn't
    // alphabetical, and sorting the keys would fail here.
    EXPECT_EQ(live["params"].dump(), R"({"n":20,"k":1.5})");
    for (const char* name : {"script.qlm", "params.json", "config.json", "assumptions.json", "manifest.json"})
        EXPECT_EQ(readTextFile(account / "pinned" / name), qm::test::runFolderFiles()[name]) << name;
    EXPECT_EQ(show.account.name, "My account");
    EXPECT_EQ(show.fills, 0);
    EXPECT_FALSE(show.replay);
    EXPECT_FALSE(show.lastFill);
    // The script edited later leaves the account's copy alone.
    writeTextFile(run / "script.qlm", "edited");
    // Holds because the pinned script is a copy with its own contents; a link to the run's file
    // would show the edit.
    EXPECT_NE(readTextFile(account / "pinned" / "script.qlm"), "edited");
}

// Leaves out the name and first session to test what fills them in, and gives the cash to show
// that it wins over the run's own.
TEST_F(LiveAccountTest, FirstSessionDefaultsToTheSessionAfterTheData) {
    // The trailing slash matters: a std::filesystem path that ends in one has an empty filename,
    // yet the name taken from the folder must still come out as "my-account".
    NewAccount r{account.string() + "/", run, Money{5'000'000'000}, std::nullopt, std::nullopt};
    auto show = makeAccount(r, OpenDataView{Day{2024, 3, 29}, false});  // a Friday
    EXPECT_EQ(show.account.firstSession, "2024-04-01");
    EXPECT_EQ(show.account.cash, Money{5'000'000'000});
    EXPECT_EQ(show.account.name, "my-account");
}

TEST_F(LiveAccountTest, FirstSessionSkipsTheExchangesHolidaysAndFollowsTheDataCalendar) {
    // One view of the data, the first session asked for, if any, and the two days the account
    // should end up with.
    struct Case {
        const char* what;
        OpenDataView data;
        std::optional<std::string> given;
        const char* first;
        const char* start;  // the day whose close holds the starting cash
    };
    // In the first case the data ends on Tuesday 2024-12-31; Wednesday is New Year's Day, so the
    // next session is Thursday 2025-01-02. The third case has the same last day, but the view's
    // third field names 2025-01-03, and that wins over the computed day. In the last case the
    // start lies after the data's end on 2024-11-01, so it can't come from the data's own days.
    const Case cases[] = {
        // The run trades NYSE and NASDAQ stocks: New Year's Day is no session.
        {"after the year's last day", OpenDataView{Day{2024, 12, 31}, false}, std::nullopt, "2025-01-02", "2024-12-31"},
        {"after Thanksgiving's eve", OpenDataView{Day{2024, 11, 27}, false}, std::nullopt, "2024-11-29", "2024-11-27"},
        // A calendar that goes on past what the data lets through names the session itself.
        {"a calendar beyond the data", OpenDataView{Day{2024, 12, 31}, false, Day{2025, 1, 3}}, std::nullopt, "2025-01-03",
         "2024-12-31"},
        // A first session given after a holiday starts from the session before it.
        {"given after a holiday", OpenDataView{Day{2024, 11, 1}, false}, std::string("2025-01-02"), "2025-01-02",
         "2024-12-31"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case uses the same account path, and makeAccount refuses a folder that isn't
        // empty, so the last case's account has to go first.
        fs::remove_all(account);
        NewAccount r{account, run, std::nullopt, std::nullopt, c.given};
        const auto shown = makeAccount(r, c.data);
        EXPECT_EQ(shown.account.firstSession, c.first);
        EXPECT_EQ(shown.account.start, c.start);
    }
}

// Each case spoils one file of an otherwise good run and expects the exact sentence. For the
// portfolio and the walk-forward an empty JSON object is enough, so it is the file's presence that
// refuses the run.
TEST_F(LiveAccountTest, RunsThatCantTradeLiveAreRefusedAndLeaveNoFolder) {
    struct Case {
        const char* file;
        std::string text;
        std::string message;
    };
    std::vector<Case> cases{
        // A broker fill names no strategy, so an account follows one script, never a portfolio.
        {"portfolio.json", "{}",
         "A live account trades one script for now: a broker fill doesn’t say which strategy of a portfolio it belongs to."},
        {"walkforward.json", "{}",
         "A walk-forward’s joined run changes its settings from window to window. Trade the script with the settings you chose."},
        {"config.json", R"({"strategy":{"exits":{"flat_at_close":true}},"run":{}})",
         "A strategy that’s flat at close can’t trade live: it exits at each session’s close, which next-session orders can’t do."},
        {"config.json", R"({"strategy":{"markets":["exchange","futures"]},"run":{}})",
         "Futures can’t trade live yet: a broker reports each contract and each roll as trades of its own, which a live account doesn’t read."},
        {"symbols.json",
         R"([{"id":30,"name":"Euro Co","kind":"STOCK","exchange":"XETRA","tickers":[],"currency":"EUR"}])",
         "Euro Co is priced in EUR and the account is in USD. A live account trades only securities in its own currency."},
        {"assumptions.json", R"({"fill":"same_close_approx","same_bar":"stop_first","delisting":{},"borrow_assumed":false,"notes":[]})",
         "This script fills at the signal day’s own close, which leaves no orders to place. Change `fill` to next_open or next_close to trade it."},
        {"manifest.json",
         R"({"engine_version":"0.1.0","protocol_version":1,"language_version":1,"config_hash":"c","data_fingerprint":"f","bar_minutes":5})",
         "An intraday run can’t trade live: Quillmar makes no orders bar by bar."},
    };
    for (const auto& c : cases) {
        // Puts back whichever fixture file the last case overwrote. The two files removed next
        // aren't undone by this, so they are deleted by hand; fs::remove just returns false when
        // the file isn't there.
        writeFolder(run, qm::test::runFolderFiles());
        fs::remove(run / "walkforward.json");
        fs::remove(run / "portfolio.json");
        writeTextFile(run / c.file, c.text);
        auto f = failureOf([&] { make(); });
        EXPECT_EQ(f.code, "BAD_REQUEST") << c.file;
        EXPECT_EQ(f.message, c.message) << c.file;
        // A refused request must leave nothing behind, and the next case needs the path free: a
        // leftover folder could bring a different refusal.
        EXPECT_FALSE(fs::exists(account)) << c.file;
    }
    // The last case left an intraday manifest in the run. It is put right here so that the missing
    // script is the one thing wrong below.
    writeFolder(run, qm::test::runFolderFiles());
    fs::remove(run / "walkforward.json");
    fs::remove(run / "portfolio.json");
    fs::remove(run / "script.qlm");
    EXPECT_EQ(failureOf([&] { make(); }).message, "This run was made from a signals folder. A live account trades a script.");
    // With a script in place again, the sealed flag in the data view is what's left to refuse.
    writeTextFile(run / "script.qlm", "x");
    EXPECT_EQ(failureOf([&] { makeAccount({account, run, {}, {}, "2024-03-04"}, OpenDataView{Day{2024, 3, 28}, true}); })
                  .message,
              "The project’s lockbox is sealed. A live account needs your newest data: reveal it first.");
}

// A disk that fills while the account is written (files past a size limit fail as a full disk
// does): the engine's failure, a sentence naming the file and why, and no account folder left.
TEST_F(LiveAccountTest, AnAccountThatCantBeWrittenLeavesNoFolder) {
    // The limit belongs to the whole test process, not to this test, so the old value is kept to
    // be put back.
    struct rlimit was {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &was), 0);
    struct rlimit small = was;
    // Lowers the soft limit and leaves the hard one alone, since an unprivileged process may raise
    // its soft limit again only up to the hard one.
    small.rlim_cur = 16;  // less than any file of the account
    // Must come before the limit drops: by default SIGXFSZ ends the process, while with the signal
    // ignored the write fails with EFBIG and the engine can report it.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // Nothing is checked until the limit and the handler are back, because gtest's own output
    // would fall under the 16-byte limit if it went to a file.
    const Failure f = failureOf([&] { make(); });
    ::setrlimit(RLIMIT_FSIZE, &was);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(f.code, "ENGINE_ERROR") << f.message;
    // Finding the text from the end at position 0 tests that the message starts with it. The path
    // must be the one under the account folder that was asked for, in its pinned part.
    EXPECT_EQ(f.message.rfind("Can’t write “" + (account / "pinned").string() + "/", 0), 0u) << f.message;
    // The system's own words for EFBIG are looked up rather than spelled out, as they differ
    // between platforms.
    EXPECT_NE(f.message.find(std::error_code(EFBIG, std::generic_category()).message()), std::string::npos) << f.message;
    EXPECT_FALSE(fs::exists(account));
    // With room again the same request makes the account.
    EXPECT_NO_THROW(make());
    EXPECT_TRUE(fs::exists(account / "live.json"));
}

// Covers the day's format, the cash, the name and the folder itself. BAD_REQUEST marks what the
// caller can put right, NOT_FOUND a run or account that isn't there, and ENGINE_ERROR a disk that
// won't do what was asked.
TEST_F(LiveAccountTest, BadRequestsOfNewAccounts) {
    // In turn: digits without padding, a day February doesn't have, another order of the parts,
    // and an empty text, which is refused rather than read as "not given".
    for (const char* first : {"2024-3-4", "2024-02-30", "04/03/2024", ""}) {
        auto f = failureOf([&] { make(std::string(first)); });
        EXPECT_EQ(f.code, "BAD_REQUEST") << first;
        EXPECT_EQ(f.message, "`first_session` must be a day written YYYY-MM-DD, not `" + std::string(first) + "`.");
    }
    EXPECT_EQ(failureOf([&] { makeAccount({account, run, Money{0}, {}, {}}, {Day{2024, 3, 28}, false}); }).message,
              "The starting cash must be a positive amount.");
    // A name that is given must be one: not blank, and no control characters (a NUL among them).
    for (const std::string& name : {std::string(), std::string("  "), std::string("IRA\0x", 5), std::string("two\nlines")}) {
        // The name with a NUL was built with its length, 5, because a plain C string would end at
        // the NUL and give the valid name "IRA".
        auto f = failureOf([&] { makeAccount({account, run, {}, name, "2024-03-04"}, {Day{2024, 3, 28}, false}); });
        EXPECT_EQ(f.code, "BAD_REQUEST") << name;
        EXPECT_NE(f.message.find("The account’s name"), std::string::npos) << f.message;
        EXPECT_FALSE(fs::exists(account)) << name;
    }
    // A folder that can't be made (its parent is a file) is the engine's failure, named with its path.
    writeTextFile(scratch / "plain", "x");
    auto unmade = failureOf([&] { makeAccount({scratch / "plain" / "acct", run, {}, {}, "2024-03-04"}, {Day{2024, 3, 28}, false}); });
    EXPECT_EQ(unmade.code, "ENGINE_ERROR");
    EXPECT_NE(unmade.message.find((scratch / "plain" / "acct").string()), std::string::npos) << unmade.message;
    // The file standing where a folder was needed must survive the failed attempt unchanged.
    EXPECT_EQ(readTextFile(scratch / "plain"), "x");
    EXPECT_EQ(failureOf([&] { makeAccount({account, scratch / "nope", {}, {}, {}}, {}); }).code, "NOT_FOUND");
    // An account may not be placed inside the run folder it is made from.
    EXPECT_EQ(failureOf([&] { makeAccount({run / "live", run, {}, {}, "2024-03-04"}, {}); }).code, "BAD_REQUEST");
    // An account folder that holds something already is never written into.
    writeTextFile(account / "keep.txt", "mine");
    EXPECT_EQ(failureOf([&] { make(); }).code, "BAD_REQUEST");
    EXPECT_EQ(readTextFile(account / "keep.txt"), "mine");
    EXPECT_FALSE(fs::exists(account / "live.json"));
    // This folder exists, as the parent of the account's folder, but it holds no account, and that
    // alone must give NOT_FOUND.
    EXPECT_EQ(failureOf([&] { showAccount(scratch / "live"); }).code, "NOT_FOUND");
}

// Follows one account through six imports and counts the fills after them: 3, still 3, 5, 6, still
// 6, then 7. A fill is matched by its id where both sides have one, otherwise by its content, and
// each stored fill answers for one line of a file.
TEST_F(LiveAccountTest, ImportCountsEveryFillOnceAcrossImportsAndFormats) {
    make();
    auto csv = file("mine.csv", kFills +
                                    "2024-03-01,AAPL,BUY,10,150,1\n"   // before the first session
                                    "2024-03-05,AAPL,BUY,100,150.25,1\n"
                                    "2024-03-05,AAPL,BUY,100,150.25,1\n"  // a second, equal fill
                                    "2024-03-06,MSFT,SELL,5,400,1\n"
                                    "2024-04-02,MSFT,SELL,5,410,1\n"  // after the data: waits
                                    "2024-04-03,MSFT,SELL,5,411,1\n"
                                    "bad line\n");
    auto r = import({csv});
    ASSERT_EQ(r.files.size(), 1u);
    auto f = r.files[0];
    EXPECT_EQ(f.format, "quillmar_fills");
    EXPECT_EQ(f.added, 3);
    EXPECT_EQ(f.beforeFirstSession, 1);
    EXPECT_EQ(f.waiting, 2);
    // The later of the two waiting days: data up to this day lets both of them in.
    EXPECT_EQ(f.waitingUntil, "2024-04-03");
    EXPECT_EQ(f.problems.size(), 1u);
    EXPECT_EQ(f.problems[0].line, 8);
    EXPECT_EQ(r.fills, 3);
    // Prices and commissions are stored in millionths, so 150.25 becomes 150250000. The ref is
    // empty because this format carries no ids, and the waiting fills aren't stored at all: they
    // come in when the file is read again with newer data.
    EXPECT_EQ(readTextFile(account / "input_fills.csv"),
              "number,date,ticker,side,qty,price,commission,removed,ref\n"
              "1,2024-03-05,AAPL,BUY,100,150250000,1000000,0,\n"
              "2,2024-03-05,AAPL,BUY,100,150250000,1000000,0,\n"
              "3,2024-03-06,MSFT,SELL,5,400000000,1000000,0,\n");

    // The same file again adds nothing; once the data reaches April the waiting fills come in.
    auto again = import({csv});
    EXPECT_EQ(again.files[0].added, 0);
    // The two equal buys count as two matches, since each line of the file uses up one stored
    // fill.
    EXPECT_EQ(again.files[0].already, 3);
    auto later = import({csv}, OpenDataView{Day{2024, 4, 5}, false});
    EXPECT_EQ(later.files[0].added, 2);
    EXPECT_EQ(later.files[0].already, 3);
    EXPECT_EQ(later.files[0].waiting, 0);

    // The broker's own export of the same days: the two equal fills carry ids; one is the CSV's
    // pair, and a third fill with an id is new. Lower-case tickers are the same security.
    auto flex = file("flex.csv",
                     "\"Symbol\",\"TradeDate\",\"Buy/Sell\",\"Quantity\",\"TradePrice\",\"IBCommission\",\"TradeID\"\n"
                     "\"AAPL\",\"20240305\",\"BUY\",\"100\",\"150.25\",\"-1\",\"T1\"\n"
                     "\"aapl\",\"20240305\",\"BUY\",\"100\",\"150.25\",\"-1\",\"T2\"\n"
                     "\"AAPL\",\"20240305\",\"BUY\",\"100\",\"150.25\",\"-1\",\"T3\"\n");
    // The export writes days without dashes and commissions as negative amounts, yet T1 and T2
    // must pair with the two stored buys. No unpaired buy is left for T3, so it is added.
    auto fr = import({flex}).files[0];
    EXPECT_EQ(fr.format, "ibkr_flex");
    EXPECT_EQ(fr.already, 2);
    EXPECT_EQ(fr.added, 1);
    // Read again, the export matches by its ids alone.
    auto fr2 = import({flex}).files[0];
    EXPECT_EQ(fr2.already, 3);
    EXPECT_EQ(fr2.added, 0);
    // Five fills from the CSV plus T3. The April fills stay, although the later imports used a
    // view that ends in March.
    EXPECT_EQ(showAccount(account).fills, 6);

    // The CSV's two fills took on the ids T1 and T2, so a later export holding only another fill
    // of the same content, T4, brings a new fill.
    auto t4 = file("t4.csv",
                   "\"Symbol\",\"TradeDate\",\"Buy/Sell\",\"Quantity\",\"TradePrice\",\"IBCommission\",\"TradeID\"\n"
                   "\"AAPL\",\"20240305\",\"BUY\",\"100\",\"150.25\",\"-1\",\"T4\"\n");
    // By now the three equal buys hold T1, T2 and T3. Matching on content alone would take T4 for
    // one of them and lose a real trade.
    EXPECT_EQ(import({t4}).files[0].added, 1);
    EXPECT_EQ(showAccount(account).fills, 7);
    // The CSV has no ids, so its two buys match by content even though the stored ones now carry
    // ids. All five of its usable lines are found and none is added.
    EXPECT_EQ(import({csv}, OpenDataView{Day{2024, 4, 5}, false}).files[0].already, 5);
}

// Equal fills in one file are separate trades, but the same fill in two files is one trade seen
// twice, even when both files come in the same import.
TEST_F(LiveAccountTest, TwoFilesOfOneImportAndStatementLines) {
    make();
    auto a = file("a.csv", kFills + "2024-03-05,AAPL,BUY,100,150.25,1\n");
    auto b = file("b.csv", kFills + "2024-03-05,AAPL,BUY,100,150.25,1\n2024-03-07,AAPL,SELL,100,151,1\n");
    auto s = file("s.csv", "date,category,ticker,amount\n2024-03-15,dividends,AAPL,24\n2024-02-15,dividends,AAPL,20\n");
    auto junk = file("notes.txt", "hello\n");
    relative = true;
    // The report has six entries for five files given here, the relative path being the sixth. A
    // file that can't be used gets a problem in its own entry, and the others are still imported.
    auto r = import({a, b, s, junk, scratch / "in" / "missing.csv"});
    relative = false;
    ASSERT_EQ(r.files.size(), 6u);
    EXPECT_EQ(r.files[5].problems, (std::vector<qm::core::LiveImportReport::FileReport::Problem>{{0, "the path is not absolute"}}));
    EXPECT_EQ(r.files[0].added, 1);
    // The second file's buy is the one the first file has just brought in, so its sell is the one
    // new fill.
    EXPECT_EQ(r.files[1].added, 1);
    EXPECT_EQ(r.files[1].already, 1);
    EXPECT_EQ(r.files[2].format, "quillmar_statement");
    EXPECT_EQ(r.files[2].statementAdded, 1);
    // The February dividend falls before the first session on 2024-03-04. It is counted under a
    // reason in skipped, not reported as a problem.
    EXPECT_EQ(r.files[2].skipped, (std::map<std::string, int64_t>{{"statement line before the first session", 1}}));
    EXPECT_EQ(r.files[3].format, "unknown");
    EXPECT_EQ(r.files[3].problems.size(), 1u);
    EXPECT_EQ(r.files[4].problems, (std::vector<qm::core::LiveImportReport::FileReport::Problem>{{0, "there is no file here"}}));
    EXPECT_EQ(r.fills, 2);
    EXPECT_EQ(r.statement, 1);
    EXPECT_EQ(import({s}).files[0].statementAlready, 1);
    // The files that were read are kept in the account; the junk is not.
    int copies = 0;
    for (const auto& e : fs::directory_iterator(account / "imports")) {
        ++copies;
        EXPECT_EQ(e.path().filename().string().find("notes"), std::string::npos);
    }
    // One copy each of a, b and s: importing s a second time must not leave a second copy.
    EXPECT_EQ(copies, 3);
}

// A removed fill stays in the account's file with a mark. That is how a later import recognises it
// and how restoring brings it back under its old number.
TEST_F(LiveAccountTest, RemovedFillsStayOutAndComeBack) {
    make();
    auto csv = file("f.csv", kFills + "2024-03-05,AAPL,BUY,100,150.25,1\n2024-03-06,MSFT,SELL,5,400.5,1\n");
    import({csv});
    // A number given twice counts once, here and when restoring.
    auto removed = removeFills(account, {2, 2});
    EXPECT_EQ(removed.removed, 1);
    EXPECT_EQ(removed.fills, 1);
    // Removing a fill that is already out isn't a failure; it changes nothing and reports 0.
    EXPECT_EQ(removeFills(account, {2}).removed, 0);
    auto show = showAccount(account);
    ASSERT_EQ(show.removed.size(), 1u);
    EXPECT_EQ(show.removed[0], (qm::core::RemovedFill{2, "2024-03-06", "MSFT", "SELL", "5", Money{400'500'000}}));
    // With fill 2 out, the last fill falls back to the one before it.
    EXPECT_EQ(show.lastFill, "BUY 100 AAPL at 150.25 on 2024-03-05");
    // Reading the file again leaves the removed fill out.
    auto again = import({csv}).files[0];
    // The line still matches the removed fill, so it is neither added again nor counted among
    // those already there.
    EXPECT_EQ(again.removedEarlier, 1);
    EXPECT_EQ(again.already, 1);
    EXPECT_EQ(again.added, 0);
    // A number the account doesn't hold changes nothing.
    std::string before = readTextFile(account / "input_fills.csv");
    // Fill 1 exists and comes first, so a removal that worked number by number would have taken it
    // out before failing on 9. The unchanged file shows that the request is refused whole.
    auto f = failureOf([&] { removeFills(account, {1, 9}); });
    EXPECT_EQ(f.code, "BAD_REQUEST");
    EXPECT_EQ(f.message, "The account has no fill numbered 9.");
    EXPECT_EQ(readTextFile(account / "input_fills.csv"), before);
    // A fill that was never removed can't be restored, and the request changes nothing.
    auto never = failureOf([&] { restoreFills(account, {2, 1}); });
    EXPECT_EQ(never.code, "BAD_REQUEST");
    EXPECT_EQ(never.message, "Fill 1 was never removed, so there is nothing to restore.");
    EXPECT_EQ(readTextFile(account / "input_fills.csv"), before);
    auto restored = restoreFills(account, {2, 2});
    EXPECT_EQ(restored.restored, 1);
    EXPECT_EQ(restored.fills, 2);
    // Here the field holds how many fills are still out after restoring, not how many were put
    // back.
    EXPECT_EQ(restored.removed, 0);
    EXPECT_TRUE(showAccount(account).removed.empty());
    EXPECT_EQ(showAccount(account).lastFill, "SELL 5 MSFT at 400.5 on 2024-03-06");
}

// The reply shows tracking under two conditions: the replay folder has its manifest, and the
// tracking file parses into the expected shape. The test meets them one at a time, then breaks the
// second.
TEST_F(LiveAccountTest, ShowCarriesTheTrackingFileOnlyOnceReplayedAndReadable) {
    make();
    // The headline's figures agree with each other: 101,000 less 100,000 is a gap of 1,000, all in
    // millionths.
    const std::string tracking = R"({
      "account": {"name": "My account", "first_session": "2024-03-04", "data_last": "2024-03-28", "fills": 0,
                  "waiting_fills": 0, "transfers": 0, "statement_lines": 0, "warnings": []},
      "headline": {"equity": 101000000000, "backtest_equity": 100000000000, "gap": 1000000000,
                   "since": "2024-03-04", "through": "2024-03-28"},
      "yours": null, "backtest": null, "relation": {},
      "execution": {"rows": 0, "by_status": {}, "price_gap": 0, "commission_gap": 0, "missed_value": 0,
                    "extra_value": 0, "late_fills": 0, "late_days_max": 0, "sells_still_due": 0},
      "statement": {"lines": 0, "notes": [], "dividends": [], "categories": []}})";
    writeTextFile(account / "tracking.json", tracking);
    EXPECT_FALSE(showAccount(account).tracking);  // not replayed yet
    writeTextFile(account / "replay" / "manifest.json", "{}");
    auto shown = showAccount(account);
    ASSERT_TRUE(shown.tracking);
    EXPECT_EQ(shown.tracking->headline.gap, Money{1'000'000'000});
    // The reply reads back whole on the application's side.
    EXPECT_EQ(qm::core::readJson<qm::core::LiveShow>(qm::core::dumpCompact(shown.toJson())), shown);

    // A tracking file the application could not read is left out rather than spoiling the reply.
    std::string noGap = tracking;
    // Cuts exactly the 18 characters of the key, its value and the comma, which leaves valid JSON
    // that lacks one field. The opening quote in the search keeps it from matching price_gap.
    noGap.replace(noGap.find("\"gap\": 1000000000,"), 18, "");
    writeTextFile(account / "tracking.json", noGap);
    auto damaged = showAccount(account);
    // The replay flag follows the manifest, so a damaged tracking file doesn't hide that a replay
    // was made.
    EXPECT_TRUE(damaged.replay);
    EXPECT_FALSE(damaged.tracking);
    // Valid JSON again, but a list where an object belongs.
    writeTextFile(account / "tracking.json", "[1, 2]");
    EXPECT_FALSE(showAccount(account).tracking);
}

TEST_F(LiveAccountTest, DamagedOrLinkedAccountFilesAreRefused) {
    make();
    writeTextFile(account / "input_fills.csv", "number,date\n");
    auto f = failureOf([&] { showAccount(account); });
    EXPECT_EQ(f.code, "BAD_REQUEST");
    EXPECT_EQ(f.message.rfind("The account’s input_fills.csv, line 1: expected the header", 0), 0u) << f.message;
    // The damaged file has to go first, because create_symlink fails on a path that exists.
    fs::remove(account / "input_fills.csv");
    writeTextFile(scratch / "elsewhere.csv", "x");
    fs::create_symlink(scratch / "elsewhere.csv", account / "input_fills.csv");
    EXPECT_EQ(failureOf([&] { showAccount(account); }).message,
              "The account’s input_fills.csv is a link; a live account holds plain files.");
    EXPECT_EQ(failureOf([&] { import({file("x.csv", kFills)}); }).code, "BAD_REQUEST");
    // The import must not have written through the link into a file outside the account.
    EXPECT_EQ(readTextFile(scratch / "elsewhere.csv"), "x");
}

// Three fills cover the three outcomes: AAPL gets an id and is written, ZZZ has no id and is
// returned to the caller, and MSFT is left out because it was removed.
TEST_F(LiveAccountTest, ReplayCopiesCarryLiveJsonAndNumberedFills) {
    make();
    import({file("f.csv", kFills + "2024-03-05,AAPL,BUY,100,150.25,1\n2024-03-06,ZZZ,SELL,5,400,1\n"
                                   "2024-03-07,MSFT,BUY,1,400,0\n")});
    removeFills(account, {3});
    fs::create_directories(account / "replay");
    // The caller supplies the lookup from ticker and day to security id; returning nothing means
    // the ticker isn't known.
    auto unresolved = writeReplayInputs(AccountFolder::load(account), account / "replay",
                                        [](const std::string& t, const Day&) -> std::optional<int64_t> {
                                            if (t == "AAPL") return 10;
                                            if (t == "MSFT") return 20;
                                            return std::nullopt;
                                        });
    // MSFT would have got id 20, so it is missing from the copy because of its removal, not
    // because of the lookup.
    ASSERT_EQ(unresolved.size(), 1u);
    EXPECT_EQ(unresolved[0].ticker, "ZZZ");
    // The copy has its own columns: an id is added, the removed mark and the ref are dropped, and
    // the number stays the account's own.
    EXPECT_EQ(readTextFile(account / "replay" / "input_fills.csv"),
              "number,date,id,side,qty,price,commission,ticker\n1,2024-03-05,10,BUY,100,150250000,1000000,AAPL\n");
    EXPECT_EQ(readTextFile(account / "replay" / "live.json"), readTextFile(account / "live.json"));
}

TEST_F(LiveAccountTest, FixtureFilesOfEachKindImportTogether) {
    make();
    fs::path fixtures = fs::path(QM_FIXTURES_DIR) / "live";
    // The order decides the counts below: the broker's export goes first, so what the other two
    // files share with it shows up there as already present.
    auto r = import({fixtures / "flex-march.csv", fixtures / "fills.csv", fixtures / "statement.csv"});
    ASSERT_EQ(r.files.size(), 3u);
    const auto& flex = r.files[0];
    EXPECT_EQ(flex.format, "ibkr_flex");
    EXPECT_EQ(flex.added, 3);
    EXPECT_EQ(flex.statementAdded, 4);
    EXPECT_EQ(flex.skipped,
              (std::map<std::string, int64_t>{{"not a stock or fund", 1}, {"order or lot summary", 1}, {"summary row", 1}}));
    EXPECT_TRUE(flex.problems.empty());
    const auto& fills = r.files[1];
    EXPECT_EQ(fills.format, "quillmar_fills");
    EXPECT_EQ(fills.already, 1);  // the AAPL buy the export holds too
    EXPECT_EQ(fills.added, 1);
    EXPECT_EQ(fills.problems, (std::vector<qm::core::LiveImportReport::FileReport::Problem>{{4, "`ten` is not a quantity above zero"}}));
    const auto& statement = r.files[2];
    EXPECT_EQ(statement.statementAlready, 1);  // the dividend
    EXPECT_EQ(statement.statementAdded, 1);
    // Three fills from the export and one from the CSV; below, four statement lines from the
    // export and one from the statement.
    EXPECT_EQ(r.fills, 4);
    EXPECT_EQ(r.statement, 5);
    EXPECT_EQ(readTextFile(account / "input_statement.csv"),
              "number,date,category,ticker,amount,kind,ref\n"
              "1,2024-03-04,transfer,,10000000000,cash,flex-cash:800001\n"
              "2,2024-03-15,dividends,AAPL,24000000,cash,flex-cash:800002\n"
              "3,2024-03-15,withholding,AAPL,-3600000,cash,flex-cash:800003\n"
              "4,2024-03-31,margin_interest,,-1250000,accrual,\n"
              "5,2024-03-29,other_fees,,-10000000,cash,\n");
}
