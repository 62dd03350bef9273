// The evening routine of a project window against the real engine on the sample project: a live
// account's newest broker file imported and replayed, its orders written, the data's last day
// scanned into the project; the steps that stop and what they leave; the scheduled run with its
// notice and the sheet it opens.
#include <QDir>
#include <fstream>

#include "ProjectFlowsSupport.h"
#include "kit/Model/ProjectData.h"
#include "kit/Model/ProjectLive.h"
#include "kit/Design/DateText.h"
#include "kit/Model/EveningSheetModel.h"
#include "kit/Model/ProjectEvening.h"

using namespace qm;
using namespace qm::kit;
using namespace qm::kit::testing;
using Outcome = EveningResult::Outcome;

namespace {

// Turns the event loop until the future is done, then takes its result. Calling result() straight
// away would block this thread and with it any step that is delivered through its event loop.
// EXPECT is used because the ASSERT macros return void and can't stand in a function that returns
// a value.
template <class T>
T finished(QFuture<T> f, int ms = 300000) {
    EXPECT_TRUE(spinUntil([&] { return f.isFinished(); }, ms));
    return f.result();
}

// The run's own fills from `first` on, as the system's fills file.
std::string ownFills(const core::RunFolder& run, core::Day first) {
    // The column order has to match the lines built below, and the broker files that tests write
    // by hand use the same header.
    std::string out = "date,ticker,side,qty,price,commission\n";
    for (const auto& f : run.fills) {
        // An account takes fills from its first session on, so earlier ones are left out.
        if (f.moment.day < first) continue;
        const auto* s = run.security(f.security);
        if (!s) continue;
        // The ticker is asked for on the day of the fill, since a security's ticker can depend on
        // the date; without one for that day its name stands in. Quantity is formatted with an
        // empty separator, because a grouping comma would split the CSV field.
        out += f.moment.day.iso() + "," + s->ticker(f.moment.day).value_or(s->name) + "," +
               (f.side == core::Side::buy ? "BUY" : "SELL") + "," + f.qty.formatted("") + "," + f.price.description() +
               "," + f.commission.description() + "\n";
    }
    return out;
}

// Keeps the order of the steps, so one comparison checks which steps ran, how many there were and
// in what sequence.
std::vector<std::string> names(const EveningResult& r) {
    std::vector<std::string> out;
    for (const auto& s : r.steps) out.push_back(s.name);
    return out;
}

// The outcomes in step order, to be compared as a whole in the same way as the names.
std::vector<Outcome> outcomes(const EveningResult& r) {
    std::vector<Outcome> out;
    for (const auto& s : r.steps) out.push_back(s.outcome);
    return out;
}

// Counts the entries directly inside the folder, subfolders included. The error-code overloads
// make a folder that doesn't exist count as 0 instead of throwing, which the tests use for folders
// that the routine may not have created.
size_t filesIn(const fs::path& folder) {
    std::error_code ec;
    size_t n = 0;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) ++n;
    return n;
}

// Adds a live account and its broker files to the project fixture. makeAccount fills runFolder_
// and first_, and brokerFolder reads both, so makeAccount has to be called first.
class EveningFlowTest : public ProjectFlowTest {
protected:
    void SetUp() override {
        ProjectFlowTest::SetUp();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }
    // The default locale belongs to the whole process, so it is put back for the tests that
    // follow.
    void TearDown() override {
        QLocale::setDefault(QLocale::system());
        ProjectFlowTest::TearDown();
    }

    // A live account made from an rsi2_pullback run, starting at the run's first fill.
    LiveAccountEntry makeAccount(ProjectModel& m) {
        runToEnd(m, "rsi2_pullback");
        const RunEntry run = m.runs().at(0);
        // startTradeLive takes no run as an argument, so the run is selected beforehand.
        m.setSelection(SidebarItem::run(run.id()));
        runFolder_ = finished(m.runFolder(run));
        m.live().startTradeLive();
        TradeLiveModel* sheet = m.live().liveState().tradeLive();
        EXPECT_TRUE(sheet);
        // The function returns a value, so ASSERT can't be used; an empty entry goes back instead.
        // Callers check that account.url isn't empty before they go on.
        if (!sheet) return {};
        // The fills are taken to be in time order and not empty. Starting the account on the first
        // fill's day lets ownFills hand it the run's whole history.
        first_ = runFolder_->fills.front().moment.day;
        sheet->setName("Main Account");
        sheet->setFirstSession(first_);
        await(m.live().createLiveAccount(sheet));
        EXPECT_EQ(m.live().liveAccounts().size(), 1u);
        return m.live().liveAccounts().at(0);
    }
    // A broker folder holding the run's own fills, with an older file beside it that must not be read.
    fs::path brokerFolder(const fs::path& project) {
        const fs::path folder = project.parent_path() / "Downloads";
        fs::create_directories(folder);
        std::ofstream(folder / "U1234567_old.csv") << "not, a fills file\n";
        // Both files are created moments apart, so the old one is dated back 48 hours to make
        // "newest" clear. Its text is no fills table, so reading it by mistake would show in the
        // fills step.
        fs::last_write_time(folder / "U1234567_old.csv", fs::file_time_type::clock::now() - std::chrono::hours(48));
        std::ofstream(folder / "U1234567_today.csv") << ownFills(*runFolder_, first_);
        return folder;
    }
    static std::string scanPath(ProjectModel& m) { return script(m, "oversold_above_trend").relativePath; }

    // Shared ownership keeps the loaded run alive for the whole test, since the fills and
    // securities are used long after makeAccount returns.
    std::shared_ptr<const core::RunFolder> runFolder_;
    core::Day first_;
};

}  // namespace

TEST_F(EveningFlowTest, ARoutineImportsReplaysWritesOrdersAndScans) {
    const fs::path folder = freshFolder();
    ProjectModel& m = openSample(folder);
    const LiveAccountEntry account = makeAccount(m);
    // makeAccount returns an empty entry when the sheet didn't open, and the steps below need a
    // real account.
    ASSERT_FALSE(account.url.empty());
    const fs::path broker = brokerFolder(folder);
    const fs::path orders = folder.parent_path() / "Orders";
    // One fill after the data's last day, which waits for the data.
    ASSERT_TRUE(m.projectData().openData() && m.projectData().openData()->lastDate);
    // The security of the last fill is reused so that the extra line carries a ticker the data
    // knows.
    const auto* security = runFolder_->security(runFolder_->fills.back().security);
    ASSERT_TRUE(security);
    // The sum is done on day numbers, three calendar days past the data's last day, so the new
    // fill lies beyond anything the data can replay.
    const core::Day later = core::Day::fromDaysSinceEpoch(m.projectData().openData()->lastDate->daysSinceEpoch() + 3);
    // Opened for appending, so the run's own fills stay and one line is added: a BUY of 1 at 10
    // with no commission. This is the single fill reported as waiting below.
    std::ofstream(broker / "U1234567_today.csv", std::ios::app)
        << later.iso() << "," << security->ticker(runFolder_->fills.back().moment.day).value_or(security->name)
        << ",BUY,1,10,0\n";

    EveningRoutine routine;
    // The pattern fits both files in the broker folder, so the choice between them rests on their
    // modification times.
    routine.accounts = {{account.id(), broker.string(), "u1234567*.CSV"}};
    // The orders folder has not been created here; the routine has to make it.
    routine.orders = EveningRoutine::Orders{orders.string(), "default"};
    routine.scans = {{scanPath(m)}};
    // The sample project holds other scripts such as rsi2_pullback, but only the one scan is
    // offered.
    EXPECT_EQ(m.evening().scanPaths(), std::vector<std::string>{scanPath(m)});

    auto running = m.evening().runEvening(routine);
    // runEvening marks the window as busy before it returns, without the event loop being turned.
    // The refusal tested next depends on this.
    EXPECT_TRUE(m.evening().eveningRunning());
    // A second run in the same window is refused and changes nothing.
    auto second = m.evening().runEvening(routine);
    // The refusal is there at once, without waiting for the first run. An empty result stands for
    // "refused", as distinct from a result that contains a stopped step.
    ASSERT_TRUE(second.isFinished());
    EXPECT_FALSE(second.result());
    const auto answered = finished(running);
    ASSERT_TRUE(answered);
    const EveningResult& r = *answered;
    EXPECT_FALSE(m.evening().eveningRunning());
    // The account takes three steps, fills, replay and orders, in that order: the replay needs the
    // imported fills, and the orders follow from the replay. ASSERT is used because the steps are
    // indexed below.
    ASSERT_EQ(names(r), (std::vector<std::string>{"Data", "Account Main Account, fills", "Account Main Account, replay",
                                                  "Account Main Account, orders", "Scan " + scanPath(m)}))
        << r.steps.back().detail;
    // The data step is skipped because the sample is generated and has no source, and this doesn't
    // hold up the steps after it.
    for (const auto& s : r.steps)
        EXPECT_EQ(s.outcome, s.name == "Data" ? Outcome::skipped : Outcome::done) << s.name << ": " << s.detail;
    EXPECT_EQ(r.steps[0].detail, "\u201cSample\u201d is generated data, with no source to read.");

    // The newest matching file was read, whatever the case of its name.
    const std::string fillsDetail = r.steps[1].detail;
    // rfind with position 0 tests whether the text starts with the given words.
    EXPECT_EQ(fillsDetail.rfind("U1234567_today.csv: ", 0), 0u) << fillsDetail;
    // The 1 is the line appended above. It is reported but doesn't make the step fail.
    EXPECT_NE(fillsDetail.find(" fills in the account; 1 are after your data and wait for it"), std::string::npos)
        << fillsDetail;
    ASSERT_TRUE(m.projectData().openData() && m.projectData().openData()->lastDate);
    // The replay ends on the data's last day, not on the later day of the waiting fill.
    EXPECT_EQ(r.steps[2].detail, "Replayed on " + DateText::day(*m.projectData().openData()->lastDate) + ".");
    EXPECT_TRUE(m.live().liveState().problems().empty());

    // The orders: one file in the orders folder, named after the account and the session.
    ASSERT_EQ(filesIn(orders), 1u) << r.steps[3].detail;
    // Reading the first entry without a check is sound because the count of one was just asserted.
    const fs::path ordersFile = fs::directory_iterator(orders)->path();
    EXPECT_EQ(ordersFile.filename().string().rfind("Main Account orders ", 0), 0u) << ordersFile;
    EXPECT_EQ(ordersFile.extension(), ".csv");
    EXPECT_NE(r.steps[3].detail.find(" orders for the session after "), std::string::npos) << r.steps[3].detail;
    EXPECT_NE(r.steps[3].detail.find(", in " + ordersFile.string() + "."), std::string::npos) << r.steps[3].detail;
    EXPECT_GT(core::readFile(ordersFile).size(), 0u);

    // The scan: the data's last day's rows, filed in the project; the engine's output is gone.
    const auto& scan = r.steps[4];
    // Both fields are optional and are dereferenced below.
    ASSERT_TRUE(scan.rows && scan.file);
    // The path is relative to the project folder and has one folder for each data day, so scans of
    // different days don't overwrite each other.
    EXPECT_EQ(*scan.file, "evening/scans/" + m.projectData().openData()->lastDate->iso() + "/oversold_above_trend.csv");
    const std::string rows = core::readFile(folder / *scan.file);
    // Each line ends in a newline and the first is the header, so 4 newlines mean 3 rows.
    EXPECT_EQ(static_cast<int64_t>(std::count(rows.begin(), rows.end(), '\n')) - 1, *scan.rows);
    EXPECT_NE(scan.detail.find(" on " + DateText::day(*m.projectData().openData()->lastDate)), std::string::npos)
        << scan.detail;
    // filesIn gives 0 both for an empty folder and for one that is not there, so either way of
    // tidying up passes.
    EXPECT_EQ(filesIn(home() / "scans"), 0u);

    // Kept as the project's last result, unseen.
    auto stored = EveningResult::read(folder);
    ASSERT_TRUE(stored);
    // Compares the whole result after a round trip through the file, so a field lost in writing or
    // reading shows up here.
    EXPECT_EQ(*stored, r);
    // runEvening leaves the mark unset; in the scheduled run it is set when the sheet is shown.
    EXPECT_FALSE(stored->seen);
    ASSERT_TRUE(r.finished);
    EXPECT_LE(r.started, *r.finished);

    // A second run over the same day replaces the day's scan file.
    std::ofstream(folder / *scan.file) << "stale rows\n";
    // The file was overwritten with junk first, so getting the same rows back proves that it was
    // written anew and not kept or appended to.
    const auto again = finished(m.evening().runEvening(routine));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->steps.back().outcome, Outcome::done) << again->steps.back().detail;
    EXPECT_EQ(core::readFile(folder / *scan.file), rows);
    EXPECT_EQ(filesIn(home() / "scans"), 0u);
}

// An account made on the session after the data's last day, the Trade Live sheet's first choice:
// its broker file's fill waits for the data, nothing is replayed and no orders are written, which
// the routine says without stopping, and the scans still run.
TEST_F(EveningFlowTest, AnAccountStartingAfterTheDataIsSkippedWithoutStoppingTheRoutine) {
    const fs::path folder = freshFolder();
    ProjectModel& m = openSample(folder);
    // The steps of makeAccount are repeated here because that helper sets the first session to the
    // run's first fill, and this test needs the date the sheet proposes.
    runToEnd(m, "rsi2_pullback");
    m.setSelection(SidebarItem::run(m.runs().at(0).id()));
    m.live().startTradeLive();
    TradeLiveModel* sheet = m.live().liveState().tradeLive();
    ASSERT_TRUE(sheet);
    sheet->setName("Next Account");
    await(m.live().createLiveAccount(sheet), 300000);
    ASSERT_EQ(m.live().liveAccounts().size(), 1u);
    const LiveAccountEntry account = m.live().liveAccounts().at(0);
    ASSERT_TRUE(m.projectData().openData() && m.projectData().openData()->lastDate);
    const core::Day last = *m.projectData().openData()->lastDate;
    // Asks the engine for the stored account, so the first session comes from what was saved and
    // not from the sheet.
    const auto show = finished(m.engine().liveShow(QString::fromStdString(account.url.string())));
    const auto first = core::Day::fromIso(show.account.firstSession);
    // The premise of the test: if the account started within the data there would be something to
    // replay, and the skipped steps below would be wrong.
    ASSERT_TRUE(first && last < *first) << show.account.firstSession;

    const fs::path broker = folder.parent_path() / "Downloads";
    fs::create_directories(broker);
    // One fill dated on the account's first session, which is already after the data's last day.
    std::ofstream(broker / "U1234567_today.csv") << "date,ticker,side,qty,price,commission\n"
                                                 << first->iso() << ",SYN0001,BUY,10,10,1\n";
    const fs::path orders = folder.parent_path() / "Orders";
    EveningRoutine routine;
    routine.accounts = {{account.id(), broker.string(), "*.csv"}};
    routine.orders = EveningRoutine::Orders{orders.string(), "default"};
    routine.scans = {{scanPath(m)}};
    const auto answered = finished(m.evening().runEvening(routine));
    ASSERT_TRUE(answered);
    const EveningResult& r = *answered;
    ASSERT_EQ(names(r), (std::vector<std::string>{"Data", "Account Next Account, fills", "Account Next Account, replay",
                                                  "Account Next Account, orders", "Scan " + scanPath(m)}))
        << r.steps.back().detail;
    // Importing counts as done even though the only fill has to wait. Replay and orders are
    // skipped, not stopped, and that difference is what lets the scan still run.
    EXPECT_EQ(outcomes(r), (std::vector<Outcome>{Outcome::skipped, Outcome::done, Outcome::skipped, Outcome::skipped,
                                                 Outcome::done}));
    EXPECT_EQ(r.steps[1].detail, "U1234567_today.csv: 0 fills in the account; 1 are after your data and wait for it");
    EXPECT_EQ(r.steps[2].detail, "Nothing to replay yet: the account starts on " + DateText::day(*first) +
                                     ", after your data\u2019s last day " + DateText::day(last) + ".");
    EXPECT_EQ(r.steps[3].detail, "No orders from the account until your data reaches its first session.");
    EXPECT_TRUE(m.live().liveState().problems().empty()) << m.live().liveState().problems().begin()->second;
    EXPECT_FALSE(account.hasReplay());
    // Holds whether or not the orders folder was created, since filesIn counts a folder that isn't
    // there as 0.
    EXPECT_EQ(filesIn(orders), 0u);
}

TEST_F(EveningFlowTest, AStoppedStepEndsTheRunAndKeepsWhatWasDone) {
    const fs::path folder = freshFolder();
    ProjectModel& m = openSample(folder);
    const LiveAccountEntry account = makeAccount(m);
    ASSERT_FALSE(account.url.empty());
    const fs::path broker = brokerFolder(folder);
    const fs::path empty = folder.parent_path() / "Empty";
    fs::create_directories(empty);

    // A routine with nothing in it runs only the data step.
    auto r = finished(m.evening().runEvening(EveningRoutine()));
    ASSERT_TRUE(r);
    // The data step is there even when the routine asks for nothing.
    EXPECT_EQ(names(*r), std::vector<std::string>{"Data"});

    // One routine that stops: its accounts, the names of the steps expected up to the stop, and
    // the exact detail of the last one.
    struct Case {
        const char* what;
        std::vector<EveningRoutine::Account> accounts;
        std::vector<std::string> names;
        std::string stop;
    };
    const std::string main = "Account Main Account";
    // An unknown account or a lack of a broker file ends the run in a step named after the account
    // alone, without ", fills". The second case finds the account by its plain name. The third
    // lists the same account twice, first with a file and then without, to show that finished
    // steps remain in the result.
    const std::vector<Case> cases = {
        {"no such account", {{"nobody", broker.string(), "*.csv"}}, {"Data", "Account nobody"},
         "The project has no live account of that name."},
        {"no broker file", {{"Main Account", empty.string(), "*.csv"}}, {"Data", main},
         "No file matching *.csv in " + empty.string() + ". Download the day\u2019s activity and run the routine again."},
        {"a second account without its file after a good one",
         {{account.id(), broker.string(), "U1234567_today.csv"}, {account.id(), broker.string(), "nothing*.csv"}},
         {"Data", main + ", fills", main + ", replay", main + ", orders", main},
         "No file matching nothing*.csv in " + broker.string() +
             ". Download the day\u2019s activity and run the routine again."},
    };
    // The order of the cases matters: r is declared outside the loop, and the checks after it look
    // at the result of the last case.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EveningRoutine routine;
        routine.accounts = c.accounts;
        routine.orders = EveningRoutine::Orders{(folder.parent_path() / "Orders").string(), "ibkr-basket"};
        // Each routine has a valid scan, so its absence from the expected names shows that the
        // stop kept it from running.
        routine.scans = {{scanPath(m)}};
        r = finished(m.evening().runEvening(routine));
        ASSERT_TRUE(r);
        EXPECT_EQ(names(*r), c.names) << r->steps.back().detail;
        // The last step stopped; no scan ran after it.
        EXPECT_EQ(r->steps.back().outcome, Outcome::stopped);
        // stoppedAt finds the step that ended the run, here the last one.
        EXPECT_EQ(r->stoppedAt(), r->steps.back());
        EXPECT_EQ(r->steps.back().detail, c.stop);
        EXPECT_TRUE(r->finished);
        // A stopped run is stored too, replacing the result of the case before it.
        EXPECT_EQ(EveningResult::read(folder), r);
    }
    // The good account's steps stay done: its basket was written.
    EXPECT_EQ(outcomes(*r), (std::vector<Outcome>{Outcome::skipped, Outcome::done, Outcome::done, Outcome::done,
                                                  Outcome::stopped}));
    // The "ibkr-basket" template puts the word "basket" into the file name where the default one
    // puts "orders".
    EXPECT_NE(r->steps[3].detail.find("Main Account basket "), std::string::npos) << r->steps[3].detail;

    // Scans all run, whatever the one before did.
    EveningRoutine scans;
    // The missing script comes first, so the valid one after it shows whether the routine goes on.
    // A stopped scan doesn't end the run, unlike a stopped account.
    scans.scans = {{"scans/gone.qlm"}, {scanPath(m)}};
    r = finished(m.evening().runEvening(scans));
    ASSERT_TRUE(r);
    EXPECT_EQ(outcomes(*r), (std::vector<Outcome>{Outcome::skipped, Outcome::stopped, Outcome::done}));
    EXPECT_EQ(r->steps[1].detail, "The project has no script scans/gone.qlm.");

    // A result that can't be written is still the run's whole result.
    fs::remove(EveningResult::url(folder));
    fs::create_directory(EveningResult::url(folder));  // no file can replace a folder
    r = finished(m.evening().runEvening(scans));
    ASSERT_TRUE(r);
    // The same outcomes as before: failing to store the result adds no step and changes none.
    EXPECT_EQ(outcomes(*r), (std::vector<Outcome>{Outcome::skipped, Outcome::stopped, Outcome::done}));
    EXPECT_TRUE(r->finished);
    // Confirms that the write really was blocked, as the folder still stands in the file's place.
    EXPECT_TRUE(fs::is_directory(EveningResult::url(folder)));
    // The window has to be free again after a failed write, or later routines would be refused.
    EXPECT_FALSE(m.evening().eveningRunning());
}

TEST_F(EveningFlowTest, WithoutOpenDataTheAccountsAndScansSayWhy) {
    const fs::path folder = freshFolder();
    ProjectModel& m = openSample(folder);
    const LiveAccountEntry account = makeAccount(m);
    ASSERT_FALSE(account.url.empty());
    // Takes the open data away from the model after the account was made, since making the account
    // needed a run on that data.
    m.projectData().setOpenData(std::nullopt);
    EveningRoutine routine;
    // The scan goes first by itself: with an account in the routine the run would stop there and
    // not reach the scan's message.
    routine.scans = {{scanPath(m)}};
    auto r = finished(m.evening().runEvening(routine));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->steps.back().detail, "The project has no data open to scan.");
    // The folder and the pattern play no part in the outcome, because the open data is checked
    // before a broker file is looked for. The routine still has its scan, which the stop keeps out
    // of the steps below.
    routine.accounts = {{account.id(), "~", "*"}};
    r = finished(m.evening().runEvening(routine));
    ASSERT_TRUE(r);
    EXPECT_EQ(names(*r), (std::vector<std::string>{"Data", "Account Main Account"}));
    EXPECT_EQ(r->steps.back().detail, "Open the project\u2019s data first.");
}

TEST_F(EveningFlowTest, TheScheduledRunPostsItsNoticeShowsWhatStoppedAndQuits) {
    const fs::path folder = freshFolder();
    // Collects the notices the model posts and lets the test say whether the application is in
    // front.
    Recorded record;
    ProjectModel& m = openSample(folder, &record);
    int quits = 0;
    // Replaces the real quit with a counter, so the test process goes on and the number of quits
    // can be checked.
    m.evening().quitApplication = [&] { ++quits; };

    // Without "routine.json": a stopped "Routine" step, shown and marked seen, and no quitting.
    await(m.evening().runScheduledEvening(true));
    auto last = EveningResult::read(folder);
    ASSERT_TRUE(last);
    // Without a routine the run doesn't get as far as the data step; "Routine" is the single step
    // in the result.
    ASSERT_EQ(last->steps.size(), 1u);
    EXPECT_EQ(last->steps[0], (EveningResult::Step{"Routine", Outcome::stopped, "The project has no routine.json."}));
    // Showing the result in the sheet marks it as seen, and the mark is stored in the project as
    // well.
    EXPECT_TRUE(last->seen);
    ASSERT_TRUE(m.evening().eveningSheet());
    EXPECT_EQ(m.evening().eveningSheet()->result(), last);
    // Quitting was asked for with true, yet a stop that is being shown keeps the application open.
    EXPECT_EQ(quits, 0);
    EXPECT_TRUE(record.notices.empty());
    // Closed by hand, so that a sheet found later must have been opened anew.
    m.evening().setEveningSheet(nullptr);
    m.evening().showUnseenEvening();  // seen already: nothing opens again
    EXPECT_FALSE(m.evening().eveningSheet());

    // In the background, quitting: the notice of what was done, then the quit; nothing opens.
    EveningRoutine routine;
    routine.scans = {{scanPath(m)}};
    routine.write(folder);
    // The state is set before the run, because it decides between a notice and an open sheet.
    record.applicationActive = false;
    await(m.evening().runScheduledEvening(true));
    // The count goes from 0 to 1: with nothing stopped and nobody at the window, the quit takes
    // place.
    EXPECT_EQ(quits, 1);
    ASSERT_EQ(record.notices.size(), 1u);
    last = EveningResult::read(folder);
    // Two steps, the data and the scan, which makes steps[1] below the scan.
    ASSERT_TRUE(last && last->steps.size() == 2);
    EXPECT_EQ(record.notices[0].title, folder.filename().string());
    // The body gives the scan's detail but not the data step's, which was merely skipped.
    EXPECT_EQ(record.notices[0].body, "Evening routine done.\n" + last->steps[1].detail);
    EXPECT_EQ(record.notices[0].project, folder);
    EXPECT_FALSE(m.evening().eveningSheet());

    // In front, not quitting, a stop: no notice, the sheet opens on the stopped result.
    routine.scans = {{"scans/gone.qlm"}};
    // The scheduled run reads the routine from the project folder, so a change has to be written
    // there to count.
    routine.write(folder);
    record.applicationActive = true;
    await(m.evening().runScheduledEvening(false));
    // Both counts are unchanged from the background run, so this run neither quit nor posted a
    // notice.
    EXPECT_EQ(quits, 1);
    EXPECT_EQ(record.notices.size(), 1u);
    ASSERT_TRUE(m.evening().eveningSheet());
    ASSERT_TRUE(m.evening().eveningSheet()->result());
    EXPECT_TRUE(m.evening().eveningSheet()->result()->seen);
    EXPECT_EQ(m.evening().eveningSheet()->result()->stoppedAt()->detail, "The project has no script scans/gone.qlm.");
    // The sheet carries the routine that was just written, beside the result it reports.
    EXPECT_EQ(m.evening().eveningSheet()->routine(), routine);

    // The notice's words.
    using S = EveningResult::Step;
    struct Case {
        std::vector<S> steps;
        std::string body;
    };
    // With a stop, the body names the first stopped step and its detail and leaves out the rest,
    // so the third case says nothing of b.qlm. Without one it lists the details of the scans, one
    // per line, and leaves out the data step. No steps at all still reads as done.
    const std::vector<Case> cases = {
        {{{"Data", Outcome::done, "Adds 1 trading day."},
          {"Account A, fills", Outcome::done, "f.csv: 3 fills in the account"},
          {"Account A, replay", Outcome::stopped, "The engine failed."}},
         "Evening routine stopped at Account A, replay: The engine failed."},
        {{{"Data", Outcome::skipped, "generated"}, {"Scan a.qlm", Outcome::done, "3 rows"}, {"Scan b.qlm", Outcome::done, "1 row"}},
         "Evening routine done.\n3 rows\n1 row"},
        {{{"Data", Outcome::done, "up"}, {"Scan a.qlm", Outcome::stopped, "gone"}, {"Scan b.qlm", Outcome::stopped, "also"}},
         "Evening routine stopped at Scan a.qlm: gone"},
        {{}, "Evening routine done."},
    };
    for (const auto& c : cases) {
        EveningResult r;
        r.steps = c.steps;
        // The notice is worked out from the result and the folder alone, so results made by hand
        // are enough and no routine has to run.
        const JobNotice n = ProjectEvening::notice(r, m.folder());
        EXPECT_EQ(n.body, c.body);
        EXPECT_EQ(n.title, "Sample");
        EXPECT_EQ(n.project, folder);
        // An evening notice belongs to no job, so the two fields that describe one stay empty.
        EXPECT_FALSE(n.job);
        EXPECT_FALSE(n.kind);
    }
}


TEST_F(EveningFlowTest, TheDataStepUpdatesOnlyWhenTheDataOnlyGainsDays) {
    const fs::path fixture = fs::path(QM_FIXTURES_DIR) / "data" / "import-good";
    const fs::path folder = freshFolder("Csv");
    const std::string entryName = "Csv " + std::to_string(projects);
    {
        // The import uses an engine of its own, which is shut down within this block before the
        // project's model opens the entry.
        EngineClient client(QString(QM_QLM_PATH), QString::fromStdString((home() / "Logs" / "engine-csv.log").string()));
        auto imported = library().importFolder(fixture, entryName, client, false);
        ASSERT_TRUE(spinUntil([&] { return imported.isFinished(); }, 120000));
        // The future is already done here; waitForFinished is called because it rethrows an
        // exception stored in it, so a failed import ends the test with its reason.
        imported.waitForFinished();
        ASSERT_TRUE(waitFor(client.shutdown()));
    }
    fs::create_directories(folder);
    ProjectFile file;
    file.data = entryName;
    Project::create(folder, file);
    ProjectModel& m = open(folder);
    std::vector<std::string> committed;
    // Set before the model starts, so that the list holds whatever is committed from then on, by
    // the start as well as by the routine.
    m.dataCommitted = [&](const std::string& name) { committed.push_back(name); };
    started(m);
    ASSERT_TRUE(m.projectData().openData());
    // The fingerprint identifies the data's content, so comparing it later tells whether the entry
    // was changed.
    const std::string before = library().entry(entryName)->fingerprint;

    // A folder of the user's with one more trading day: the entry takes it and the window reopens it.
    const fs::path newer = folder.parent_path() / "export";
    // The fixture is shared by tests, so the lines are added to a copy.
    fs::copy(fixture, newer, fs::copy_options::recursive);
    // Two lines for two securities but with one date, 2024-01-16, so the step has to report 1
    // trading day and not 2.
    std::ofstream(newer / "bars.csv", std::ios::app)
        << "10,2024-01-16,105,106,104,105.5,100000\n40,2024-01-16,21,21.5,20.5,21,120000\n";
    EveningRoutine routine;
    routine.dataSource = newer.string();
    auto r = finished(m.evening().runEvening(routine));
    ASSERT_TRUE(r);
    ASSERT_EQ(r->steps.size(), 1u);
    EXPECT_EQ(r->steps[0].outcome, Outcome::done) << r->steps[0].detail;
    EXPECT_EQ(r->steps[0].detail.rfind("Adds 1 trading day", 0), 0u) << r->steps[0].detail;
    const std::string updated = library().entry(entryName)->fingerprint;
    EXPECT_NE(updated, before);
    // One name in the list means that the entry was committed once and that the start committed
    // nothing.
    EXPECT_EQ(committed, std::vector<std::string>{entryName});
    ASSERT_TRUE(m.projectData().openData());
    // The window has to hold the updated entry, not the copy it opened at the start.
    EXPECT_EQ(m.projectData().openData()->fingerprint, updated);
    EXPECT_EQ(m.projectData().openData()->lastDate, core::Day::fromIso("2024-01-16"));

    // The same folder again: up to date, and no staged copy is left.
    r = finished(m.evening().runEvening(routine));
    ASSERT_TRUE(r);
    // Having nothing to add counts as done, not as skipped, which is kept for data without a
    // source.
    EXPECT_EQ(r->steps[0], (EveningResult::Step{"Data", Outcome::done,
                                                "\u201c" + entryName + "\u201d is up to date through Jan 16, 2024."}));
    EXPECT_FALSE(fs::exists(library().entryFolder(entryName) / "store.new"));

    // An earlier close changed: nothing changes and the routine stops for the user.
    std::string bars = core::readFile(newer / "bars.csv");
    // The line is replaced in full, with its close going from 102.75 to 102.25 and the other
    // fields as they were. The date is well before the last day, so this is changed history and
    // not a new day.
    const std::string old = "10,2024-01-03,101,103,100.5,102.75,120000";
    // If the fixture no longer held this line, find would give npos and replace would throw; the
    // check gives a clear failure first.
    ASSERT_NE(bars.find(old), std::string::npos);
    bars.replace(bars.find(old), old.size(), "10,2024-01-03,101,103,100.5,102.25,120000");
    core::writeFileAtomically(newer / "bars.csv", bars);
    // This script doesn't exist, so if the routine went on past the data step, a second step would
    // appear.
    routine.scans = {{"scans/never.qlm"}};
    r = finished(m.evening().runEvening(routine));
    ASSERT_TRUE(r);
    ASSERT_EQ(r->steps.size(), 1u);  // the scan never ran
    EXPECT_EQ(r->steps[0].outcome, Outcome::stopped);
    // The date named is the first day that differs, the one edited above.
    EXPECT_EQ(r->steps[0].detail.rfind("History changed from Jan 3, 2024: ", 0), 0u) << r->steps[0].detail;
    EXPECT_NE(r->steps[0].detail.find(" Nothing was changed. Update it from the Data Library to decide."), std::string::npos);
    // The entry keeps the fingerprint of the earlier update, so the refused change left no trace
    // in it.
    EXPECT_EQ(library().entry(entryName)->fingerprint, updated);
    // The staged copy has to be cleared after a refusal as well as after a success.
    EXPECT_FALSE(fs::exists(library().entryFolder(entryName) / "store.new"));

    // A folder that isn't there, written from the home folder.
    routine.dataSource = "~/no such export";
    r = finished(m.evening().runEvening(routine));
    ASSERT_TRUE(r);
    // The message gives the path as it was written, with its "~", not the expanded one.
    EXPECT_EQ(r->steps[0].detail, "The folder ~/no such export isn\u2019t there.");

    // A project whose data names no entry of the library.
    ProjectFile none = m.file();
    none.data = "Nowhere";
    // Changes the file the model holds, so the data name has no entry behind it from here on.
    m.contents().setFile(none);
    r = finished(m.evening().runEvening(EveningRoutine()));
    ASSERT_TRUE(r);
    // The routine is empty, yet it stops: here the data step fails by itself, unlike generated
    // data, which is skipped.
    EXPECT_EQ(r->steps[0], (EveningResult::Step{"Data", Outcome::stopped,
                                                "The project has no data from the library to update."}));
}

TEST_F(EveningFlowTest, BasketsAndTemplatesGoWhereTheTildePathsSay) {
    const fs::path folder = freshFolder();
    ProjectModel& m = openSample(folder);
    const LiveAccountEntry account = makeAccount(m);
    ASSERT_FALSE(account.url.empty());
    // The home folder is the user's; "~" must mean it, never a folder named "~".
    const fs::path home = folder.parent_path() / "home";
    // HOME belongs to the whole process, so the old value is kept to be put back. The local name
    // home also hides the fixture's home() in this test.
    const QByteArray savedHome = qgetenv("HOME");
    qputenv("HOME", QByteArray::fromStdString(home.string()));
    // The destructor puts HOME back however the test ends, including the early return of a failed
    // ASSERT.
    struct RestoreHome {
        QByteArray value;
        ~RestoreHome() { qputenv("HOME", value); }
    } restore{savedHome};
    fs::create_directories(home / "Downloads");
    std::ofstream(home / "Downloads" / "U1234567_today.csv") << ownFills(*runFolder_, first_);
    // A template of the user's own: the session it follows on the first line, then one ticker for
    // each order. Its output has to start with "after ".
    std::ofstream(home / "basket.tmpl") << "after {{after}}\n{{#orders}}\n{{ticker}}\n{{/orders}}\n";

    struct Case {
        const char* templateName;
        std::string kind;    // in the file's name
        std::string starts;  // the file's first line
    };
    // The first case names a built-in template, the second a template file under "~". An empty
    // kind skips the check on the file name, which is made for the built-in one.
    const std::vector<Case> cases = {
        {"ibkr-basket", "basket",
         "Action,Quantity,Symbol,SecType,Exchange,Currency,TimeInForce,OrderType,LmtPrice,AuxPrice"},
        {"~/basket.tmpl", "", "after "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.templateName);
        // Without this the file from the case before would still be there and the count of one
        // below would fail.
        fs::remove_all(home / "Orders");
        EveningRoutine routine;
        routine.accounts = {{account.id(), "~/Downloads", "U1234567_*.csv"}};
        routine.orders = EveningRoutine::Orders{"~/Orders", c.templateName};
        auto r = finished(m.evening().runEvening(routine));
        ASSERT_TRUE(r);
        ASSERT_EQ(names(*r), (std::vector<std::string>{"Data", "Account Main Account, fills", "Account Main Account, replay",
                                                       "Account Main Account, orders"}))
            << r->steps.back().detail;
        // Checked before the folder is read, so a failed step gives its own reason.
        EXPECT_EQ(r->steps.back().outcome, Outcome::done) << r->steps.back().detail;
        // The step names the file under "~", as the sheet shows paths.
        EXPECT_NE(r->steps.back().detail.find(", in ~/Orders/Main Account "), std::string::npos) << r->steps.back().detail;
        std::vector<fs::path> written;
        for (const auto& e : fs::directory_iterator(home / "Orders")) written.push_back(e.path());
        ASSERT_EQ(written.size(), 1u);
        const std::string name = written[0].filename().string();
        EXPECT_EQ(name.rfind("Main Account ", 0), 0u) << name;
        if (!c.kind.empty()) { EXPECT_NE(name.find(" " + c.kind + " "), std::string::npos) << name; }
        const std::string text = core::readFile(written[0]);
        EXPECT_EQ(text.rfind(c.starts, 0), 0u) << text;
        // Nothing was written to a folder literally named "~".
        EXPECT_FALSE(fs::exists(fs::current_path() / "~"));
        // A path used without expanding "~" would be taken as relative, so both the working folder
        // and the project folder are checked.
        EXPECT_FALSE(fs::exists(folder / "~"));
    }
}

TEST_F(EveningFlowTest, ADamagedRoutineIsSaidAndKeptUntilSaveSetsItAside) {
    const fs::path folder = freshFolder();
    ProjectModel& m = openSample(folder);
    // The folder for the schedule's files is set to a place inside the test's own directory,
    // before the sheet is used and saved.
    m.evening().eveningAgentFolder = folder.parent_path() / "units";
    EveningRoutine routine;
    routine.scans = {{scanPath(m)}};
    routine.write(folder);
    const std::string whole = core::readFile(EveningRoutine::url(folder));
    // Half of the text cuts the JSON off before its closing bracket, so it can't be parsed, yet
    // its bytes can still be recognised later.
    const std::string half = whole.substr(0, whole.size() / 2);
    core::writeFileAtomically(EveningRoutine::url(folder), half);

    // The sheet says what can't be read and what Save will do; nothing is written.
    m.evening().showEvening();
    ASSERT_TRUE(m.evening().eveningSheet());
    ASSERT_TRUE(m.evening().eveningSheet()->problem());
    EXPECT_EQ(m.evening().eveningSheet()->problem()->rfind("routine.json can\u2019t be read: ", 0), 0u) << *m.evening().eveningSheet()->problem();
    EXPECT_NE(m.evening().eveningSheet()->problem()->find("Save sets it aside as \u201croutine.damaged.json\u201d"), std::string::npos);
    // The sheet starts from an empty routine and not from the parts that could still be made out.
    EXPECT_EQ(m.evening().eveningSheet()->routine(), EveningRoutine());
    // Opening the sheet must not touch the file, as its bytes are the only record of the user's
    // routine.
    EXPECT_EQ(core::readFile(EveningRoutine::url(folder)), half);

    // The scheduled run stops on the same reason, and still leaves the file.
    m.evening().setEveningSheet(nullptr);
    // The sheet was closed just before, so the one found below was opened by this run because of
    // its stop.
    await(m.evening().runScheduledEvening(false));
    const auto last = EveningResult::read(folder);
    ASSERT_TRUE(last && last->steps.size() == 1u);
    EXPECT_EQ(last->steps[0].outcome, Outcome::stopped);
    EXPECT_EQ(last->steps[0].detail.rfind("routine.json can\u2019t be read: ", 0), 0u) << last->steps[0].detail;
    EXPECT_EQ(core::readFile(EveningRoutine::url(folder)), half);

    // Save, the user's choice, keeps the damaged bytes beside the routine it writes.
    ASSERT_TRUE(m.evening().eveningSheet());
    // The reference is to the sheet the model holds, so the model must keep that sheet open while
    // the lines below use it.
    EveningSheetModel& sheet = *m.evening().eveningSheet();
    // The sheet began empty, so the scan is chosen again, which makes the saved scans equal to
    // those of the first routine.
    sheet.setScanned(true, scanPath(m));
    // The callback takes a list of strings and does nothing here, so saving has no effect through
    // it.
    ASSERT_TRUE(sheet.save(folder, [](const std::vector<std::string>&) {}));
    EXPECT_FALSE(sheet.problem());
    // The bytes are the same as the damaged ones, so they were set aside unchanged.
    EXPECT_EQ(core::readFile(folder / "routine.damaged.json"), half);
    ASSERT_TRUE(EveningRoutine::read(folder));
    EXPECT_EQ(EveningRoutine::read(folder)->scans, routine.scans);
    // Saves a second time, now over a routine that can be read, to show that setting aside is tied
    // to damage and not to saving.
    ASSERT_TRUE(sheet.save(folder, [](const std::vector<std::string>&) {}));
    EXPECT_FALSE(fs::exists(folder / "routine.damaged 2.json")) << "a readable routine is saved over as always";
}
