// A live account made from an rsi2_pullback run of the sample project against a real engine: Trade
// Live, a fills file made from the run's own fills (one left out, one at a worse price, one added),
// the replay and its match rows, removing and restoring a fill, accounts made on other data, and
// deleting the account.
#include <fstream>

#include "ProjectFlowsSupport.h"
#include "kit/Model/ProjectData.h"
#include "kit/Model/ProjectLive.h"
#include "kit/Model/ProjectRefresh.h"
#include "kit/Model/ProjectRepro.h"
#include "kit/Results/LiveLoaded.h"

using namespace qm;
using namespace qm::kit;
using namespace qm::kit::testing;

namespace {

template <class T>
T awaited(QFuture<T> f) {
    EXPECT_TRUE(spinUntil([&] { return f.isFinished(); }, 300000));
    return f.result();
}

// The run's fills from `first` on, as the system's own fills file: the first left out, the second
// bought a cent dearer, and a fill the strategy never ordered added.
std::string brokerFills(const core::RunFolder& run, core::Day first) {
    std::string out = "date,ticker,side,qty,price,commission\n";
    int kept = 0;
    std::string lastTicker;
    for (const auto& f : run.fills) {
        if (f.moment.day < first) continue;
        const auto* s = run.security(f.security);
        if (!s) continue;
        const std::string ticker = s->ticker(f.moment.day).value_or(s->name);
        if (kept++ == 0) continue;  // left out
        core::Money price = f.price;
        if (kept == 2) price.micros += f.side == core::Side::buy ? 10'000 : -10'000;
        out += f.moment.day.iso() + "," + ticker + "," + (f.side == core::Side::buy ? "BUY" : "SELL") + "," +
               f.qty.formatted("") + "," + price.description() + "," + f.commission.description() + "\n";
        lastTicker = ticker;
    }
    // Not ordered: one share bought on the last fill's day.
    out += run.fills.back().moment.day.iso() + "," + lastTicker + ",BUY,1,10,0\n";
    return out;
}

}  // namespace

TEST_F(ProjectFlowTest, ALiveAccountIsMadeFromARunFilledReplayedAndDeleted) {
    const fs::path folder = freshFolder();
    ProjectModel& m = openSample(folder);
    runToEnd(m, "rsi2_pullback");
    ASSERT_EQ(m.runs().size(), 1u);
    const RunEntry run = m.runs()[0];
    m.setSelection(SidebarItem::run(run.id()));
    // A wrong result reported with no run named covers the shown run.
    ASSERT_TRUE(m.reproChecks().canReportWrongResult());
    m.reproChecks().reportWrongResult();
    ASSERT_TRUE(m.reproChecks().wrongResult());
    EXPECT_EQ(*m.reproChecks().wrongResult(), (WrongResultTarget{run, false}));
    m.reproChecks().setWrongResult(std::nullopt);
    const auto runFolder = awaited(m.runFolder(run));
    ASSERT_TRUE(runFolder && runFolder->fills.size() > 10);
    ASSERT_TRUE(m.projectData().openData() && m.projectData().openData()->lastDate);
    EXPECT_FALSE(m.live().tradeLiveBlocker(run)) << *m.live().tradeLiveBlocker(run);
    EXPECT_EQ(*m.live().tradeLiveBlocker(std::nullopt), "Select a saved run of a script to trade it live.");

    // The sheet's model: the run's name, its cash, no first session.
    m.live().startTradeLive();
    TradeLiveModel* sheet = m.live().liveState().tradeLive();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->name(), "rsi2_pullback");
    EXPECT_EQ(sheet->cash(), runFolder->config.run.initialCash.value_or(core::RunSettings::defaultInitialCash));
    EXPECT_FALSE(sheet->firstSessionText());
    EXPECT_EQ(sheet->dataLast, m.projectData().openData()->lastDate);
    // An earlier first session: the run's first fill, so the account starts where the backtest
    // trades first and its fills match the model's orders.
    const core::Day first = runFolder->fills.front().moment.day;
    sheet->setFirstSession(first);
    await(m.live().createLiveAccount(sheet));
    EXPECT_FALSE(m.live().liveState().tradeLive());  // the sheet closed
    ASSERT_EQ(m.live().liveAccounts().size(), 1u);
    const LiveAccountEntry account = m.live().liveAccounts()[0];
    EXPECT_EQ(m.live().selectedLive(), account);
    EXPECT_EQ(m.live().liveState().tab(), LiveTab::tracking);
    EXPECT_TRUE(account.hasReplay());
    // With the account selected, the report covers its replay, named after the account.
    ASSERT_TRUE(m.reproChecks().canReportWrongResult());
    m.reproChecks().reportWrongResult();
    ASSERT_TRUE(m.reproChecks().wrongResult());
    EXPECT_TRUE(m.reproChecks().wrongResult()->live);
    EXPECT_EQ(m.reproChecks().wrongResult()->run.url, account.replay());
    EXPECT_EQ(m.reproChecks().wrongResult()->run.script, account.name);
    EXPECT_FALSE(m.reproChecks().wrongResult()->run.created);
    m.reproChecks().reportWrongResult(run);  // a run named is reported whatever is selected
    EXPECT_EQ(*m.reproChecks().wrongResult(), (WrongResultTarget{run, false}));
    m.reproChecks().setWrongResult(std::nullopt);
    EXPECT_TRUE(m.live().liveState().updating().empty());
    EXPECT_TRUE(m.live().liveState().problems().empty()) << m.live().liveState().problems().begin()->second;

    // The broker's fills come in and the account is replayed.
    const fs::path fills = folder.parent_path() / "broker-fills.csv";
    std::ofstream(fills) << brokerFills(*runFolder, first);
    const int64_t reloads = m.live().liveState().reloads();
    await(m.live().importBrokerFiles({fills}, account));
    ASSERT_TRUE(m.live().liveState().importOutcome());
    const auto& outcome = *m.live().liveState().importOutcome();
    ASSERT_TRUE(outcome.report) << outcome.failure.value_or("");
    ASSERT_EQ(outcome.report->files.size(), 1u);
    EXPECT_GT(outcome.report->files[0].added, 2);
    EXPECT_GE(m.live().liveState().reloads(), reloads + 2);  // the import, then the replay
    EXPECT_TRUE(m.live().liveState().problems().empty()) << m.live().liveState().problems().begin()->second;

    auto show = awaited(m.engine().liveShow(QString::fromStdString(account.url.string())));
    ASSERT_TRUE(show.tracking);
    const LiveLoaded loaded = awaited(LiveLoaded::load(account, show));
    ASSERT_TRUE(loaded.replay);
    EXPECT_TRUE(loaded.backtest);
    ASSERT_FALSE(loaded.matches.empty());
    std::set<core::MatchRow::Status> statuses;
    for (const auto& r : loaded.matches) statuses.insert(r.status);
    ASSERT_TRUE(statuses.count(core::MatchRow::Status::matched)) << core::MatchRow::toBytes(loaded.matches).substr(0, 1500) << core::readFile(fills);
    EXPECT_TRUE(statuses.count(core::MatchRow::Status::missed));
    EXPECT_TRUE(statuses.count(core::MatchRow::Status::extra));
    ASSERT_FALSE(loaded.fillSeqs.empty());

    // Remove Your Fill: the fills behind a matched row go, then come back.
    const core::MatchRow* matched = nullptr;
    for (const auto& r : loaded.matches)
        if (r.status == core::MatchRow::Status::matched) matched = &r;
    const auto numbers = loaded.fillNumbers({matched, matched});
    ASSERT_FALSE(numbers.empty());
    EXPECT_EQ(numbers, loaded.fillNumbers({matched}));  // a row twice sends its fills once
    await(m.live().removeLiveFills(numbers, account));
    show = awaited(m.engine().liveShow(QString::fromStdString(account.url.string())));
    EXPECT_EQ(show.removed.size(), numbers.size());
    await(m.live().restoreLiveFills(numbers, account));
    show = awaited(m.engine().liveShow(QString::fromStdString(account.url.string())));
    EXPECT_TRUE(show.removed.empty());
    EXPECT_TRUE(m.live().liveState().problems().empty());

    // Replayed on the open data: not stale; on other data, or never replayed, stale.
    EXPECT_TRUE(
        ProjectLive::staleLiveAccounts(m.live().liveAccounts(), m.projectData().openData()->fingerprint, {}).empty());
    EXPECT_EQ(ProjectLive::staleLiveAccounts(m.live().liveAccounts(), "other", {}).size(), 1u);
    EXPECT_TRUE(ProjectLive::staleLiveAccounts(m.live().liveAccounts(), "other", {account.id()}).empty());
    m.live().updateStaleLiveAccounts({});
    EXPECT_FALSE(m.live().liveState().staleReplay);  // nothing to do

    // While a replay runs the account can't be replayed again, nor moved away: the replay would
    // write its folder again. Once it has ended, deleting it selects the first script.
    auto replay = m.live().updateLive(account);
    EXPECT_EQ(m.live().liveUpdateBlocker(account), "Updating\u2026");
    try {
        m.live().deleteLiveAccount(account, [](const fs::path& url) { fs::remove_all(url); });
        ADD_FAILURE() << "deleted while its replay was under way";
    } catch (const ProjectError& e) {
        EXPECT_EQ(std::string(e.what()), "\u201crsi2_pullback\u201d can\u2019t be moved to the Trash while it updates. Move it "
                                         "to the Trash once the update has finished.");
    }
    EXPECT_TRUE(fs::exists(account.url / "live.json"));
    EXPECT_EQ(m.live().liveAccounts().size(), 1u);
    EXPECT_EQ(*m.selection(), SidebarItem::live(account.id()));
    EXPECT_FALSE(awaited(m.live().updateLive(account)));
    EXPECT_TRUE(awaited(replay));
    EXPECT_FALSE(m.live().liveState().problems().count(account.id()));
    m.live().deleteLiveAccount(account, [](const fs::path& url) { fs::remove_all(url); });
    EXPECT_TRUE(m.live().liveAccounts().empty());
    EXPECT_EQ(*m.selection(), SidebarItem::script(m.scripts().front().relativePath));
    EXPECT_FALSE(fs::exists(account.url)) << "the deleted account's folder came back";
}

TEST_F(ProjectFlowTest, TradeLiveSaysWhyARunCantTradeLive) {
    const fs::path folder = freshFolder();
    ProjectModel& m = openSample(folder);
    // A folder without the script marker was made from signalsRun.
    const fs::path signalsRun = folder / "runs" / "signals-run";
    fs::create_directories(signalsRun);
    EXPECT_EQ(*m.live().tradeLiveBlocker(RunEntry{signalsRun, std::nullopt, "signals-run"}),
              "This run was made from a signals folder. A live account trades a script.");
    std::ofstream(signalsRun / "walkforward.json") << "{}";
    EXPECT_NE(m.live().tradeLiveBlocker(RunEntry{signalsRun, std::nullopt, "signals-run"})->find("walk-forward"), std::string::npos);
    m.contents().setPortfolioRunIDs({"signals-run"});
    EXPECT_NE(m.live().tradeLiveBlocker(RunEntry{signalsRun, std::nullopt, "signals-run"})->find("one script"), std::string::npos);
}

// An account's folder renamed in a file manager takes the selection with it, and one gone from the
// disk leaves the window on the first script, as one moved to the Trash here does: no page stays
// on an account that is no longer there.
TEST_F(ProjectFlowTest, TheSelectionFollowsALiveAccountRenamedOrRemovedOnDisk) {
    const fs::path folder = freshFolder();
    ProjectModel& m = openSample(folder);
    runToEnd(m, "rsi2_pullback");
    ASSERT_EQ(m.runs().size(), 1u);
    m.setSelection(SidebarItem::run(m.runs()[0].id()));
    ASSERT_TRUE(m.projectData().openData() && m.projectData().openData()->lastDate);
    m.live().startTradeLive();
    TradeLiveModel* sheet = m.live().liveState().tradeLive();
    ASSERT_TRUE(sheet);
    sheet->setName("Main");
    await(m.live().createLiveAccount(sheet));
    ASSERT_EQ(m.live().liveAccounts().size(), 1u);
    const LiveAccountEntry account = m.live().liveAccounts()[0];
    ASSERT_EQ(m.selection(), SidebarItem::live(account.id()));

    // The evening routine replays the account, with its own broker folder, beside a step of an
    // account the project no longer has.
    EveningRoutine routine;
    routine.accounts = {{"gone-account", "~/Elsewhere", "*.txt"}, {account.id(), "~/Broker", "fills-*.csv"}};
    routine.write(folder);

    const fs::path renamed = account.url.parent_path() / "Main Account";
    fs::rename(account.url, renamed);
    m.refresh().refresh({ProjectArea::live}, {});
    ASSERT_EQ(m.live().liveAccounts().size(), 1u);
    EXPECT_EQ(m.selection(), SidebarItem::live("Main Account"));
    ASSERT_TRUE(m.live().selectedLive());
    EXPECT_EQ(m.live().selectedLive()->url, renamed);
    // The routine's step goes with the folder, so the evening sheet shows the account included.
    const auto steps = [&] {
        std::vector<std::string> out;
        if (auto read = EveningRoutine::read(folder))
            for (const auto& a : read->accounts) out.push_back(a.account + " " + a.folder + " " + a.pattern);
        return out;
    };
    const std::vector<std::string> followed = {"gone-account ~/Elsewhere *.txt", "Main Account ~/Broker fills-*.csv"};
    EXPECT_EQ(steps(), followed);

    fs::rename(renamed, folder.parent_path() / "Moved Away");
    m.refresh().refresh({ProjectArea::live}, {});
    EXPECT_TRUE(m.live().liveAccounts().empty());
    EXPECT_EQ(m.selection(), SidebarItem::script(m.scripts().front().relativePath));
    // Gone from the project, the account keeps its step.
    EXPECT_EQ(steps(), followed);
}
