// The robustness checks of a saved run and the look-ahead check of a signals command, started from
// the project window's model against the real engine on the sample project.
// Some members of the run records are named like a Qt keyword.
#pragma push_macro("signals")
#undef signals
#include "core/messages/RunRequest.h"
#pragma pop_macro("signals")

#include "ProjectFlowsSupport.h"

#include <fstream>
#include <regex>

#include "core/io/Files.h"
#include "core/json/Json.h"
#include "kit/App/ProjectLink.h"
#include "kit/Model/ProjectChecks.h"
#include "kit/Model/ProjectTabs.h"
#include "kit/Model/ProjectJobs.h"
#include "kit/Results/RobustnessTexts.h"

using namespace qm;
using namespace qm::kit;
using namespace qm::kit::testing;

namespace {

std::set<std::string> checksListing(const fs::path& folder) {
    std::set<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        out.insert(fs::relative(e.path(), folder).string() + ":" +
                   (e.is_regular_file() ? std::to_string(fs::file_size(e.path())) : "dir"));
    return out;
}

// The script run on screen, with its folder read into the window's cache.
RunEntry checksShownRun(ProjectModel& m) {
    const RunEntry run = m.runs().front();
    m.setSelection(SidebarItem::run(run.id()));
    auto read = m.runFolder(run);
    EXPECT_TRUE(spinUntil([&] { return read.isFinished(); }, 60000));
    return run;
}

}  // namespace

TEST_F(ProjectFlowTest, ACheckRunsOnTheShownRunAndItsResultLandsInTheRunFolder) {
    Recorded record;
    ProjectModel& m = openSample(freshFolder(), &record);
    runToEnd(m, "rsi2_pullback");
    const RunEntry run = checksShownRun(m);
    ASSERT_TRUE(m.folders().loadedRunFolder(run.id()));
    ASSERT_FALSE(m.folders().loadedRunFolder(run.id())->capacityTest);
    EXPECT_TRUE(m.runChecks().canStartCheck(RunCheck::capacityTest));
    EXPECT_EQ(m.runChecks().checkBlocker(RunCheck::capacityTest, run), std::nullopt);
    ProjectLink link(m);
    EXPECT_TRUE(link.canPerform(Command::compareRandom));
    EXPECT_TRUE(link.canPerform(Command::stressTest));
    EXPECT_FALSE(link.canPerform(Command::checkLookAhead));  // a script's run

    m.tabs().setRunTab(RunTab::overview);
    const int64_t reloads = m.folders().runFolderReloads();
    const size_t announced = record.announcements.size();
    m.runChecks().startCheck(RunCheck::capacityTest);
    ASSERT_TRUE(m.jobs().activeRun());
    EXPECT_EQ(m.jobs().activeRun()->kind, JobKind::capacity);
    EXPECT_EQ(m.jobs().activeRun()->folder, run.url);
    ASSERT_TRUE(m.jobs().activeRun()->script);
    EXPECT_EQ(m.jobs().activeRun()->script->name(), "rsi2_pullback");
    // While it runs, every check of the window waits, and the menu's items are off.
    EXPECT_EQ(m.runChecks().checkBlocker(RunCheck::randomEntries, run), std::optional<std::string>(RunChecks::waitForJob));
    EXPECT_FALSE(m.runChecks().canStartCheck(RunCheck::stressTests));
    EXPECT_FALSE(link.canPerform(Command::compareRandom));

    ASSERT_TRUE(spinUntil([&] { return !m.jobs().activeRun(); }, 300000));
    EXPECT_FALSE(m.jobs().runFailure()) << (m.jobs().runFailure() ? m.jobs().runFailure()->what() : "");
    EXPECT_TRUE(fs::exists(run.url / "capacity.json"));
    EXPECT_EQ(m.folders().runFolderReloads(), reloads + 1);
    EXPECT_EQ(m.folders().loadedRunFolder(run.id()), nullptr);  // read again from disk, with the new result
    EXPECT_EQ(m.tabs().runTab(), RunTab::robustness);
    ASSERT_EQ(record.announcements.size(), announced + 1);
    EXPECT_EQ(record.announcements.back(), run.script + ": capacity test done");
    ASSERT_TRUE(m.jobs().lastFinished());
    EXPECT_EQ(m.jobs().lastFinished()->kind, JobKind::capacity);

    auto again = m.runFolder(run);
    await(again);
    EXPECT_TRUE(again.result()->capacityTest);
}

// The offers of the random-entries and stress checks say how many runs each makes; the engine,
// asked by the window, counts that many: "500 more times" is never followed by a check of 200 runs.
TEST_F(ProjectFlowTest, TheChecksOffersCountTheRunsTheEngineMakes) {
    ProjectModel& m = openSample(freshFolder());
    runToEnd(m, "rsi2_pullback");
    checksShownRun(m);
    // The counts each offer states, read from its sentence.
    auto counted = [](const std::string& text, const std::string& before, const std::string& after) -> int64_t {
        const std::regex pattern(before + "([0-9,]+)" + after);
        std::smatch match;
        if (!std::regex_search(text, match, pattern)) return -1;
        std::string digits = match[1].str();
        std::erase(digits, ',');
        return std::stoll(digits);
    };
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const std::string random = RobustnessTexts::randomOffer();
    const std::string stress = RobustnessTexts::stressOffer();
    const int64_t randomRuns = counted(random, "this strategy ", " more times");
    const int64_t missedRuns = counted(stress, "late; ", " times missing");
    const int64_t laterStarts = counted(stress, "its next ", " days");
    ASSERT_GT(randomRuns, 0) << random;
    ASSERT_GT(missedRuns, 0) << stress;
    ASSERT_GT(laterStarts, 0) << stress;

    // The total the engine reports once its runs are counted.
    auto engineTotal = [&](RunCheck check) -> int64_t {
        m.runChecks().startCheck(check);
        EXPECT_TRUE(m.jobs().activeRun());
        if (!m.jobs().activeRun()) return -1;
        int64_t total = -1;
        spinUntil([&] {
            const auto& p = m.jobs().activeProgress();
            if (p && p->phase == core::RunPhase::runs && p->total >= 1) total = p->total;
            return total >= 1 || !m.jobs().activeRun();
        }, 120000);
        if (m.jobs().activeRun()) m.jobs().activeRun()->cancel();
        EXPECT_TRUE(spinUntil([&] { return !m.jobs().activeRun(); }, 120000));
        return total;
    };
    EXPECT_EQ(engineTotal(RunCheck::randomEntries), randomRuns);
    // The stress tests count the runs missing entries and the later starts together.
    EXPECT_EQ(engineTotal(RunCheck::stressTests), missedRuns + laterStarts);
}

TEST_F(ProjectFlowTest, ACancelledOrFailedCheckLeavesTheRunFolderAsItWas) {
    Recorded record;
    ProjectModel& m = openSample(freshFolder(), &record);
    runToEnd(m, "rsi2_pullback");
    const RunEntry run = checksShownRun(m);
    const auto before = checksListing(run.url);
    const int64_t reloads = m.folders().runFolderReloads();
    const size_t announced = record.announcements.size();

    m.runChecks().startCheck(RunCheck::randomEntries);
    ASSERT_TRUE(m.jobs().activeRun());
    m.jobs().activeRun()->cancel();
    ASSERT_TRUE(spinUntil([&] { return !m.jobs().activeRun(); }, 120000));
    EXPECT_FALSE(m.jobs().runFailure());
    EXPECT_EQ(checksListing(run.url), before);
    EXPECT_EQ(m.folders().runFolderReloads(), reloads);
    EXPECT_EQ(record.announcements.size(), announced);
    EXPECT_TRUE(m.runChecks().canStartCheck(RunCheck::randomEntries));  // offered again

    // A run folder the engine can't check (its manifest is gone) fails, and is still all there.
    const fs::path copy = m.project().runsFolder() / "copied-run";
    fs::copy(run.url, copy, fs::copy_options::recursive);
    fs::remove(copy / "manifest.json");
    const auto copied = checksListing(copy);
    const RunEntry broken{copy, std::nullopt, run.script};
    m.runChecks().startCheck(RunCheck::capacityTest, broken);
    ASSERT_TRUE(m.jobs().activeRun());
    ASSERT_TRUE(spinUntil([&] { return !m.jobs().activeRun(); }, 120000));
    EXPECT_TRUE(m.jobs().runFailure());
    EXPECT_EQ(checksListing(copy), copied);
    // Starting a check clears the last failure first.
    m.runChecks().startCheck(RunCheck::randomEntries, run);
    EXPECT_FALSE(m.jobs().runFailure());
    m.jobs().activeRun()->cancel();
    ASSERT_TRUE(spinUntil([&] { return !m.jobs().activeRun(); }, 120000));
}

TEST_F(ProjectFlowTest, LookAheadChecksASignalsRunsCommand) {
    ProjectModel& m = openSmall(freshFolder("Small"));
    runToEnd(m, "rsi2_pullback");
    checksShownRun(m);
    EXPECT_FALSE(m.runChecks().canCheckLookAhead());  // a run made from a script

    // A run made from a signals folder.
    const fs::path signalsDir = m.folder() / "signals" / "rsi2";
    auto written = m.engine().writeSignals(m.unsaved().source(script(m, "rsi2_pullback")), {}, QString::fromStdString(signalsDir.string()));
    await(written);
    const core::JSONValue config(core::parseJson(core::readFile(signalsDir / "config.json")));
    const fs::path runFolder = m.project().newRunFolderForSignals(signalsDir, std::chrono::system_clock::now());
    auto made = m.engine().run(core::RunRequest::ofSignals(signalsDir, config, runFolder));
    await(made.task, 300000);
    m.contents().reloadRuns();
    m.setSelection(SidebarItem::run(runFolder.filename().string()));
    ASSERT_TRUE(m.selectedRun());
    ASSERT_TRUE(m.runChecks().canCheckLookAhead());

    ASSERT_TRUE(ProjectLink(m).canPerform(Command::checkLookAhead));
    ProjectLink(m).perform(Command::checkLookAhead);
    ASSERT_TRUE(m.runChecks().lookAhead());
    std::shared_ptr<LookAheadModel> check = m.runChecks().lookAhead();
    EXPECT_EQ(check->run(), m.selectedRun()->script);
    EXPECT_EQ(check->command(), "");
    EXPECT_FALSE(check->canStart());
    EXPECT_FALSE(m.runChecks().canCheckLookAhead());  // one check at a time

    for (const char* name : {"honest.sh", "peeking.sh", "failing.sh"})
        fs::copy_file(fs::path(QM_FIXTURES_DIR) / "lookahead" / name, m.folder() / name);
    auto checked = [&](const std::string& command) {
        check->setCommand(command);
        EXPECT_TRUE(check->canStart());
        check->start(m.engine(), m.folder());
        EXPECT_TRUE(check->running());
        EXPECT_FALSE(m.jobs().activeRun());  // the sheet follows it, not the window
        EXPECT_TRUE(spinUntil([&] { return !check->running(); }, 300000));
    };
    // With no run's records to name them, the rows' securities are named by the open data's tickers.
    check->setRunFolder({});
    checked("sh peeking.sh {data} {out}");
    ASSERT_TRUE(check->result()) << check->problem().value_or("");
    EXPECT_FALSE(check->result()->ok);
    EXPECT_FALSE(check->result()->failed().empty());
    int named = 0;
    for (const auto& cut : check->result()->failed()) {
        if (!cut.row) continue;
        const std::string message = check->cutMessage(cut);
        EXPECT_EQ(message.find("security " + std::to_string(cut.row->id.rawValue)), std::string::npos) << message;
        // The ticker it shows stands for the row's security in the open data.
        const std::string before = " for ", after = " in ";
        const size_t from = message.find(before), to = message.find(after, from);
        ASSERT_NE(from, std::string::npos) << message;
        ASSERT_NE(to, std::string::npos) << message;
        const std::string ticker = message.substr(from + before.size(), to - from - before.size());
        auto found = m.engine().find(ticker, 10);
        await(found);
        bool same = false;
        for (const auto& f : found.result().results) same = same || (f.ticker == ticker && f.id == cut.row->id);
        EXPECT_TRUE(same) << ticker << " for security " << cut.row->id.rawValue;
        ++named;
    }
    EXPECT_GT(named, 0);

    checked("sh honest.sh {data} {out}");
    ASSERT_TRUE(check->result()) << check->problem().value_or("");
    EXPECT_TRUE(check->result()->ok);
    EXPECT_FALSE(check->problem());

    checked("sh failing.sh {data} {out}");
    EXPECT_FALSE(check->result());
    ASSERT_TRUE(check->problem());
    ASSERT_FALSE(check->problem()->empty());
    EXPECT_EQ(QString::fromStdString(*check->problem()).at(0), QString::fromStdString(*check->problem()).at(0).toUpper());

    // Stopped while it runs: cancelled, no problem.
    check->setCommand("sh honest.sh {data} {out}");
    check->start(m.engine(), m.folder());
    check->cancel();
    ASSERT_TRUE(spinUntil([&] { return !check->running(); }, 120000));
    EXPECT_TRUE(check->cancelled());
    EXPECT_FALSE(check->problem());
    EXPECT_TRUE(fs::exists(m.folder() / "quillmar-project.json"));  // the working folder is never removed

    // The window keeps the last command a check was started with for the next sheet.
    m.runChecks().setLookAheadCommand("sh honest.sh {data} {out}");
    m.runChecks().setLookAhead(nullptr);
    m.runChecks().showLookAhead();
    ASSERT_TRUE(m.runChecks().lookAhead());
    EXPECT_EQ(m.runChecks().lookAhead()->command(), "sh honest.sh {data} {out}");
}
