// Live accounts against a real engine, as a user meets them: an Interactive Brokers Flex Query
// export read into an account (its fills and statement lines added, the rows it can't use counted,
// a second import adding nothing), an account on the session after the data's last day waiting for
// newer data without a problem, and an account replayed when the project opens its data after the
// data entry was updated, then deleted; and the engine's refusal to replay it on data that ends
// before it starts, kept as the account's problem until the project is back on the data its replay
// was made on.
#include <cmath>
#include <fstream>

#include "ProjectFlowsSupport.h"
#include "kit/Model/ProjectData.h"
#include "kit/Model/ProjectLive.h"
#include "kit/Results/LiveLoaded.h"

using namespace qm;
using namespace qm::kit;
using namespace qm::kit::testing;

namespace {

template <class T>
T answered(QFuture<T> f, int ms = 300000) {
    EXPECT_TRUE(spinUntil([&] { return f.isFinished(); }, ms));
    return f.result();
}

// Four stocks on weekdays from 2023-01-02: a steady rise with a sharp three-day dip every 17 days,
// so that a two-day RSI pullback strategy trades them; `days` weekdays in all.
void writeTrendingStocks(const fs::path& folder, int days) {
    fs::create_directories(folder);
    std::ofstream(folder / "securities.csv") << "id,name,kind,exchange,currency,sector,industry,delisted,delist_reason\n"
                                                "1,Alder Corp,STOCK,NYSE,USD,,,,\n2,Birch Corp,STOCK,NYSE,USD,,,,\n"
                                                "3,Cedar Corp,STOCK,NYSE,USD,,,,\n4,Dogwood Corp,STOCK,NYSE,USD,,,,\n";
    std::ofstream(folder / "tickers.csv") << "id,ticker,from,to\n1,ALDR,2023-01-02,\n2,BRCH,2023-01-02,\n"
                                             "3,CEDR,2023-01-02,\n4,DGWD,2023-01-02,\n";
    std::ofstream(folder / "actions.csv") << "ticker,date,kind,num,den,amount,cash\n";
    std::ofstream bars(folder / "bars.csv");
    bars << "id,date,open,high,low,close,volume\n";
    for (int id = 1; id <= 4; ++id) {
        double close = 40.0 + 10 * id;
        core::Day day{2023, 1, 2};
        for (int i = 0; i < days;) {
            const int weekday = (int(day.daysSinceEpoch()) + 4) % 7;  // 0 = Sunday
            if (weekday != 0 && weekday != 6) {
                const int phase = (i + 5 * id) % 17;
                const double open = close;
                close *= phase < 3 ? 0.975 : 1.006;
                char line[160];
                std::snprintf(line, sizeof line, "%d,%s,%.2f,%.2f,%.2f,%.2f,400000\n", id, day.iso().c_str(), open,
                              std::max(open, close) * 1.004, std::min(open, close) * 0.996, close);
                bars << line;
                ++i;
            }
            day = core::Day::fromDaysSinceEpoch(day.daysSinceEpoch() + 1);
        }
    }
}

class LiveDataFlowTest : public ProjectFlowTest {
protected:
    static std::string importedEntry(const fs::path& source, const std::string& name) {
        EngineClient client(QString(QM_QLM_PATH), QString::fromStdString((home() / "Logs" / "engine-import.log").string()));
        auto imported = library().importFolder(source, name, client, false);
        EXPECT_TRUE(spinUntil([&] { return imported.isFinished(); }, 120000));
        imported.waitForFinished();
        EXPECT_TRUE(waitFor(client.shutdown()));
        return name;
    }
    // A live account on the model's first run, starting on `first` (or the run's first fill).
    LiveAccountEntry tradeLive(ProjectModel& m, std::optional<core::Day> first = std::nullopt) {
        const RunEntry run = m.runs().at(0);
        m.setSelection(SidebarItem::run(run.id()));
        auto folder = answered(m.runFolder(run));
        m.live().startTradeLive();
        TradeLiveModel* sheet = m.live().liveState().tradeLive();
        EXPECT_TRUE(sheet);
        if (!sheet || !folder || folder->fills.empty()) return {};
        sheet->setFirstSession(first.value_or(folder->fills.front().moment.day));
        await(m.live().createLiveAccount(sheet));
        EXPECT_EQ(m.live().liveAccounts().size(), 1u);
        return m.live().liveAccounts().at(0);
    }
};

}  // namespace

TEST_F(LiveDataFlowTest, AFlexQueryExportIsReadOnceAndItsUnusableRowsCounted) {
    ProjectModel& m = openSample(freshFolder());
    runToEnd(m, "rsi2_pullback");
    const LiveAccountEntry account = tradeLive(m, core::Day{2024, 3, 4});
    ASSERT_FALSE(account.url.empty());
    const fs::path flex = fs::path(QM_FIXTURES_DIR) / "live" / "flex-march.csv";

    await(m.live().importBrokerFiles({flex}, account), 300000);
    ASSERT_TRUE(m.live().liveState().importOutcome());
    auto outcome = *m.live().liveState().importOutcome();
    ASSERT_TRUE(outcome.report) << outcome.failure.value_or("");
    ASSERT_EQ(outcome.report->files.size(), 1u);
    auto file = outcome.report->files[0];
    EXPECT_EQ(file.format, "ibkr_flex");
    EXPECT_EQ(file.added, 3);           // AAPL bought, MSFT bought, AAPL sold
    EXPECT_EQ(file.statementAdded, 4);  // the deposit, the dividend, its tax, the month's interest
    EXPECT_EQ(file.skipped,
              (std::map<std::string, int64_t>{{"not a stock or fund", 1}, {"order or lot summary", 1}, {"summary row", 1}}));
    EXPECT_TRUE(file.problems.empty());
    EXPECT_EQ(outcome.report->fills, 3);
    EXPECT_EQ(outcome.report->statement, 4);
    // The account keeps a copy of what it read.
    bool copied = false;
    for (const auto& e : fs::recursive_directory_iterator(account.url))
        copied |= e.path().filename().string().find("flex-march.csv") != std::string::npos;
    EXPECT_TRUE(copied);

    // The same export again: everything is already there.
    await(m.live().importBrokerFiles({flex}, account), 300000);
    outcome = *m.live().liveState().importOutcome();
    ASSERT_TRUE(outcome.report) << outcome.failure.value_or("");
    file = outcome.report->files.at(0);
    EXPECT_EQ(file.added, 0);
    EXPECT_EQ(file.already, 3);
    EXPECT_EQ(file.statementAdded, 0);
    EXPECT_EQ(file.statementAlready, 4);
    EXPECT_EQ(outcome.report->fills, 3);
    EXPECT_EQ(outcome.report->statement, 4);
}

TEST_F(LiveDataFlowTest, OpeningUpdatedDataReplaysTheAccountThenDeleteRemovesIt) {
    const fs::path folder = freshFolder("Csv");
    const fs::path source = folder.parent_path() / "export";
    writeTrendingStocks(source, 320);
    const std::string entry = importedEntry(source, "Trending " + std::to_string(projects));
    fs::create_directories(folder);
    fs::copy_file(exampleScripts() / "rsi2_pullback.qlm", folder / "rsi2_pullback.qlm");
    ProjectFile file;
    file.data = entry;
    Project::create(folder, file);

    std::string before;
    LiveAccountEntry account;
    {
        ProjectModel& m = open(folder);
        started(m);
        ASSERT_TRUE(m.projectData().openData()) << m.projectData().dataProblem().value_or("");
        before = m.projectData().openData()->fingerprint;
        runToEnd(m, "rsi2_pullback");
        ASSERT_EQ(m.runs().size(), 1u);
        account = tradeLive(m);
        ASSERT_TRUE(account.hasReplay());
        EXPECT_TRUE(ProjectLive::staleLiveAccounts(m.live().liveAccounts(), before, {}).empty());
        close(m);
    }

    // The entry takes a folder with one more trading day: a new fingerprint.
    const fs::path newer = folder.parent_path() / "export-2";
    writeTrendingStocks(newer, 321);
    {
        EngineClient client(QString(QM_QLM_PATH), QString::fromStdString((home() / "Logs" / "engine-update.log").string()));
        auto staged = answered(library().stageUpdate(entry, newer, std::nullopt, false, false, client));
        answered(library().commit(staged, client));
        ASSERT_TRUE(waitFor(client.shutdown()));
    }
    const std::string after = library().entry(entry)->fingerprint;
    ASSERT_NE(after, before);

    // Opening the project opens the new data, and the account is replayed on it by itself.
    ProjectModel& again = open(folder);
    started(again);
    ASSERT_TRUE(again.projectData().openData());
    EXPECT_EQ(again.projectData().openData()->fingerprint, after);
    ASSERT_EQ(again.live().liveAccounts().size(), 1u);
    ASSERT_TRUE(spinUntil([&] { return again.live().liveState().staleReplay.has_value(); }, 60000));
    ASSERT_TRUE(spinUntil([&] { return again.live().liveState().staleReplay->isFinished(); }, 300000));
    EXPECT_TRUE(again.live().liveState().problems().empty()) << again.live().liveState().problems().begin()->second;
    EXPECT_TRUE(ProjectLive::staleLiveAccounts(again.live().liveAccounts(), after, {}).empty());
    const auto show = answered(again.engine().liveShow(QString::fromStdString(account.url.string())));
    ASSERT_TRUE(show.tracking);
    EXPECT_EQ(show.tracking->account.dataLast, again.projectData().openData()->lastDate->iso());

    // Delete: the folder goes where the remover puts it, and the first script is selected.
    again.setSelection(SidebarItem::live(account.id()));
    const fs::path trash = home() / ("Trash-" + std::to_string(projects));
    fs::create_directories(trash);
    again.live().deleteLiveAccount(again.live().liveAccounts().at(0), [&](const fs::path& url) { fs::rename(url, trash / url.filename()); });
    EXPECT_TRUE(again.live().liveAccounts().empty());
    EXPECT_FALSE(fs::exists(account.url));
    EXPECT_TRUE(fs::exists(trash / account.url.filename() / "live.json"));
    EXPECT_EQ(*again.selection(), SidebarItem::script("rsi2_pullback.qlm"));
}

// The Trade Live sheet's first choice, the session after the data's last day: the new account has
// nothing to replay until the data is updated, which is no problem, neither when it is made nor
// when the project opens its data again and replays the accounts it hasn't replayed.
TEST_F(LiveDataFlowTest, AnAccountOnTheNextSessionWaitsForDataWithoutAProblem) {
    ProjectModel& m = openSample(freshFolder());
    runToEnd(m, "rsi2_pullback");
    m.setSelection(SidebarItem::run(m.runs().at(0).id()));
    m.live().startTradeLive();
    TradeLiveModel* sheet = m.live().liveState().tradeLive();
    ASSERT_TRUE(sheet);
    EXPECT_FALSE(sheet->firstSessionText());  // the next session, the engine's to name
    await(m.live().createLiveAccount(sheet), 300000);
    ASSERT_EQ(m.live().liveAccounts().size(), 1u);
    const LiveAccountEntry account = m.live().liveAccounts().at(0);
    EXPECT_FALSE(m.live().liveState().tradeLive());
    EXPECT_FALSE(account.hasReplay());
    EXPECT_TRUE(m.live().liveState().problems().empty()) << m.live().liveState().problems().begin()->second;
    EXPECT_TRUE(m.live().liveState().updating().empty());
    const auto show = answered(m.engine().liveShow(QString::fromStdString(account.url.string())));
    ASSERT_TRUE(m.projectData().openData() && m.projectData().openData()->lastDate);
    EXPECT_LT(*m.projectData().openData()->lastDate, *core::Day::fromIso(show.account.firstSession))
        << show.account.firstSession;
    EXPECT_FALSE(show.replay);
    EXPECT_FALSE(show.tracking);

    // The pass over accounts not replayed on the open data takes it up again, with the same outcome.
    ASSERT_EQ(
        ProjectLive::staleLiveAccounts(m.live().liveAccounts(), m.projectData().openData()->fingerprint, {}).size(),
        1u);
    m.live().updateStaleLiveAccounts({});
    ASSERT_TRUE(m.live().liveState().staleReplay.has_value());
    ASSERT_TRUE(spinUntil([&] { return m.live().liveState().staleReplay->isFinished(); }, 300000));
    EXPECT_TRUE(m.live().liveState().problems().empty()) << m.live().liveState().problems().begin()->second;
    EXPECT_FALSE(account.hasReplay());
    EXPECT_FALSE(fs::exists(account.url / "tracking.json"));
}

// Switched to data that ends before the account's first session, the project replays the account
// and the engine refuses: the refusal is the account's problem to show, not dropped as if the
// replay had been cancelled.
TEST_F(LiveDataFlowTest, AReplayTheEngineRefusesIsKeptAsTheAccountsProblem) {
    const fs::path folder = freshFolder("Short");
    const fs::path source = folder.parent_path() / "export-long";
    writeTrendingStocks(source, 320);
    const std::string entry = importedEntry(source, "Long " + std::to_string(projects));
    const fs::path shortSource = folder.parent_path() / "export-short";
    writeTrendingStocks(shortSource, 30);
    const std::string shorter = importedEntry(shortSource, "Short " + std::to_string(projects));
    fs::create_directories(folder);
    fs::copy_file(exampleScripts() / "rsi2_pullback.qlm", folder / "rsi2_pullback.qlm");
    ProjectFile file;
    file.data = entry;
    Project::create(folder, file);

    ProjectModel& m = open(folder);
    started(m);
    ASSERT_TRUE(m.projectData().openData()) << m.projectData().dataProblem().value_or("");
    runToEnd(m, "rsi2_pullback");
    ASSERT_EQ(m.runs().size(), 1u);
    // The account starts at the long data's last day, well after the short data ends.
    const LiveAccountEntry account = tradeLive(m, m.projectData().openData()->lastDate);
    ASSERT_TRUE(account.hasReplay());
    EXPECT_TRUE(m.live().liveState().problems().empty());

    await(m.projectData().useData(shorter));
    ASSERT_TRUE(m.projectData().openData()) << m.projectData().dataProblem().value_or("");
    ASSERT_TRUE(spinUntil([&] { return m.live().liveState().staleReplay.has_value(); }, 60000));
    ASSERT_TRUE(spinUntil([&] { return m.live().liveState().staleReplay->isFinished(); }, 300000));
    const auto problems = m.live().liveState().problems();
    ASSERT_EQ(problems.count(account.id()), 1u) << "the refused replay left no problem";
    EXPECT_NE(problems.at(account.id()).find("nothing to replay"), std::string::npos) << problems.at(account.id());
    EXPECT_TRUE(m.live().liveState().updating().empty());

    // Back on the data its replay was made on, the refusal no longer holds: the account is up to
    // date and says nothing is wrong.
    await(m.projectData().useData(entry));
    ASSERT_TRUE(m.projectData().openData()) << m.projectData().dataProblem().value_or("");
    EXPECT_TRUE(
        ProjectLive::staleLiveAccounts(m.live().liveAccounts(), m.projectData().openData()->fingerprint, {}).empty());
    EXPECT_EQ(m.live().liveState().problems().count(account.id()), 0u) << m.live().liveState().problems().at(account.id());
}
