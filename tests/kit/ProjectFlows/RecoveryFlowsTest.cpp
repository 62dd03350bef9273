// The ways back after faults, with the real engine: an engine that kept stopping is offered for a
// restart, failures say what failed (a job's folder the application couldn't make, a search whose
// engine was killed, data whose description is damaged), and run folders left unfinished by a
// process that died are removed when the project opens, and only those.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fstream>
#include <sstream>

#include "ProjectFlowsSupport.h"
#include "kit/Model/JobFolderOwner.h"
#include "kit/Model/ProjectScriptChecks.h"
#include "kit/Model/ProjectJobs.h"
#include "kit/Model/ProjectData.h"
#include "kit/Model/ProjectStudies.h"
#include "kit/Model/ProjectRunning.h"
#include "kit/Results/ActivityStatus.h"
#include "kit/Run/PanelNotes.h"
#include "support/ImmutableFolder.h"
#include "kit/Model/ProjectStartup.h"

extern char** environ;

using namespace qm;
using namespace qm::kit;
using namespace qm::kit::testing;

namespace {

// SIGKILL can't be caught, so the engine gets no chance to finish or tidy up. The assertion leaves
// only this helper: with no process the test is marked failed, but the caller goes on.
void killEngine(EngineClient& engine) {
    ASSERT_TRUE(engine.processIdentifier());
    ::kill(static_cast<pid_t>(*engine.processIdentifier()), SIGKILL);
}

// A process of the given program, started and (unless `keep`) ended and reaped.
pid_t spawned(const std::vector<std::string>& argv, bool keep) {
    std::vector<char*> args;
    // The pointers borrow the strings of `argv`, which outlive the call, and the list must end
    // with a null pointer.
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawn returns an error number rather than -1, so anything but 0 is a failure. It is
    // answered as pid 0, which callers rule out by asserting a pid above 0.
    if (::posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return 0;
    // Until it is reaped, an ended process keeps its pid and its /proc entry and could pass for a
    // live one.
    if (!keep) ::waitpid(pid, nullptr, 0);
    return pid;
}

// Answers a process's start time, field 22 of its stat line, as text. The command name, field 2,
// stands in parentheses and may itself hold spaces or a ')', so reading begins after the last ')'.
// The first word there is field 3, so the loop's 20 reads end on field 22. For a pid that doesn't
// exist the line is empty, rfind gives npos, npos + 1 wraps to 0, and the answer is an empty
// string.
std::string statStart(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(in, line);
    std::istringstream fields(line.substr(line.rfind(')') + 1));
    std::string field;
    for (int i = 3; i <= 22; ++i) fields >> field;
    return field;
}

// The kernel makes this id anew at each boot. Start times count from boot, so a pid and start time
// identify a process only together with it.
std::string bootId() {
    std::ifstream in("/proc/sys/kernel/random/boot_id");
    std::string id;
    std::getline(in, id);
    return id;
}

void writeText(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    // The temporary stream closes at the end of this statement, so the text is in the file before
    // the caller's next step.
    std::ofstream(p) << text;
}

TEST_F(ProjectFlowTest, AnEngineThatKeptStoppingIsOfferedForARestartThatBringsItBack) {
    ProjectModel& m = openSample(freshFolder());
    EngineClient& engine = m.engine();
    // Each pass gives the engine a long sleep, waits until that job is current, so the kill lands
    // in the middle of it, and then waits for the job's future to end.
    for (int i = 0; i < EngineClient::maxConsecutiveCrashes; ++i) {
        auto sleep = engine.debugSleep(30000);
        ASSERT_TRUE(spinUntil([&] { return engine.currentJob() == QStringLiteral("debug.sleep"); }));
        killEngine(engine);
        ASSERT_TRUE(spinUntil([&] { return sleep.isFinished(); }));
        // Every stop but the last must leave the engine ready again. Were the limit 3, passes 0
        // and 1 would check this, and pass 2 would be the one that makes it unavailable.
        if (i + 1 < EngineClient::maxConsecutiveCrashes) {
            EXPECT_EQ(m.startup().engineStatus().state, EngineStatus::State::ready);
        }
    }
    ASSERT_TRUE(engine.isUnavailable());
    EXPECT_EQ(m.startup().engineStatus().state, EngineStatus::State::failed);
    EXPECT_EQ(m.startup().engineStatus().message.toStdString(),
              "The engine keeps stopping, so it was not restarted. The engine was stopped by signal 9.");

    // A run refused for that reason doesn't hide the way back.
    m.running().runCurrent(script(m, "rsi2_pullback"), m.file().run);
    ASSERT_TRUE(spinUntil([&] { return !m.jobs().activeRun() && m.jobs().runFailure().has_value(); }));
    EXPECT_EQ(m.jobs().runFailure()->kind(), EngineError::Kind::unavailable);
    auto status = ActivityStatus::of(activityOf(m));
    // A run failure is now recorded as well, yet the strip must still put the stopped engine
    // first, since its action is the restart.
    EXPECT_EQ(status.state, ActivityStatus::State::engineStopped);
    EXPECT_EQ(status.text, QStringLiteral("The engine stopped"));
    EXPECT_EQ(status.action, QStringLiteral("Restart"));

    // Restart: a fresh engine, the count back to none, the data open and runs going again.
    await(m.start());
    EXPECT_EQ(m.startup().engineStatus().state, EngineStatus::State::ready);
    EXPECT_EQ(engine.consecutiveCrashes(), 0);
    EXPECT_FALSE(engine.isUnavailable());
    // The restart must also clear the failure left by the refused run.
    EXPECT_FALSE(m.jobs().runFailure());
    EXPECT_TRUE(m.projectData().openData());
    EXPECT_EQ(ActivityStatus::of(activityOf(m)).state, ActivityStatus::State::ready);
    runToEnd(m, "rsi2_pullback");
    // runToEnd also accepts a failure as an end, so success has to be checked separately.
    EXPECT_FALSE(m.jobs().runFailure());
}

TEST_F(ProjectFlowTest, AJobsFailuresNameTheJobAndWhoFailed) {
    const fs::path folder = freshFolder();
    ProjectModel& m = openSample(folder);
    // This is a copy because script() returns a reference into the model's list, which may change
    // while the test waits.
    const ScriptFile rsi = script(m, "rsi2_pullback");

    // A search whose engine is killed: the search of the script stopped.
    await(m.scriptChecks().ensureCheck(rsi));
    ASSERT_TRUE(m.studies().canSearch());
    m.studies().startSearch();
    ASSERT_TRUE(m.jobs().activeRun());
    killEngine(m.engine());
    ASSERT_TRUE(spinUntil([&] { return !m.jobs().activeRun(); }));
    ASSERT_TRUE(m.jobs().runFailure());
    // The two escapes are Unicode isolates, which keep a name's writing direction from disturbing
    // the words around it. The strip's text has them; the panel's sentence below does not.
    EXPECT_EQ(ActivityStatus::of(activityOf(m)).text.toStdString(), "The search of \u2068rsi2_pullback\u2069 stopped");
    EXPECT_EQ(PanelNotes::failureSentence(*m.jobs().runFailure(), m.runPanel().failedScript(), m.runPanel().failedKind()),
              "The search of rsi2_pullback stopped: The engine was stopped by signal 9.");

    // A run whose folder the application can't make says so, with the folder and the reason.
    std::error_code ec;
    // The runs folder has to go before the lock, as nothing can be removed from the folder
    // afterwards; the next run must then make it anew and fails.
    fs::remove_all(folder / "runs", ec);
    qmtest::ImmutableFolder locked(folder);
    if (!locked.holds()) GTEST_SKIP() << "the file system can't make a folder unwritable";
    m.running().runCurrent(rsi, m.file().run);
    // No wait is needed: the failure must already be recorded when runCurrent returns.
    ASSERT_TRUE(m.jobs().runFailure());
    EXPECT_EQ(m.jobs().runFailure()->kind(), EngineError::Kind::application);
    EXPECT_EQ(PanelNotes::failureSentence(*m.jobs().runFailure(), m.runPanel().failedScript(), m.runPanel().failedKind()),
              "rsi2_pullback didn\u2019t run: Quillmar couldn\u2019t make the folder " + (folder / "runs").string() +
                  ": Operation not permitted.");
    EXPECT_EQ(ActivityStatus::of(activityOf(m)).state, ActivityStatus::State::failed);
    EXPECT_EQ(ActivityStatus::of(activityOf(m)).text.toStdString(), "\u2068rsi2_pullback\u2069 didn\u2019t run");
}

TEST_F(ProjectFlowTest, DataWhoseDescriptionIsDamagedIsShownApartWithItsProblem) {
    const fs::path folder = freshFolder();
    ProjectModel& m = openSample(folder);
    const fs::path broken = library().entryFolder("Broken");
    // The text is well-formed JSON, so the damage lies in what it says and not in its syntax.
    writeText(broken / "library.json", "{\"name\": \"Broken\", \"created\": \"yesterday\"}");
    writeText(library().entryFolder("Unfinished") / "store" / "part", "x");  // no description yet: not shown
    // The library is shared by the whole suite, so both entries must go even when an assertion
    // leaves the test early; the destructor sees to that.
    struct Cleanup {
        fs::path a, b;
        ~Cleanup() {
            std::error_code ec;
            fs::remove_all(a, ec);
            fs::remove_all(b, ec);
        }
    } cleanup{broken, library().entryFolder("Unfinished")};

    const auto damaged = library().damagedEntries();
    ASSERT_EQ(damaged.size(), 1u);
    EXPECT_EQ(damaged[0].name, "Broken");
    // rfind from position 0 tests only the beginning, leaving the detailed reason after the colon
    // open.
    EXPECT_EQ(damaged[0].problem.rfind("Broken\u2019s description can\u2019t be read: ", 0), 0u) << damaged[0].problem;
    EXPECT_NE(damaged[0].advice.find((broken / "library.json").string()), std::string::npos);
    // The library's list keeps to readable entries.
    for (const auto& e : library().entries()) EXPECT_NE(e.name, "Broken");
    EXPECT_FALSE(library().entry("Broken"));

    await(m.projectData().useData("Broken"));
    ASSERT_TRUE(m.projectData().dataProblem());
    EXPECT_EQ(*m.projectData().dataProblem(), damaged[0].problem + " " + damaged[0].advice);
    EXPECT_EQ(ActivityStatus::of(activityOf(m)).state, ActivityStatus::State::noData);
}

TEST_F(ProjectFlowTest, FoldersLeftByADeadProcessGoWhenTheProjectOpensAndNoOtherDoes) {
    const fs::path folder = freshFolder();
    makeSample(folder);
    const fs::path runs = folder / "runs";
    const fs::path searches = folder / "searches";
    const std::string boot = bootId();
    // Ended and reaped, so this pid no longer belongs to the process that had it.
    const pid_t dead = spawned({"/bin/true"}, false);
    ASSERT_GT(dead, 0);
    const pid_t other = spawned({"/bin/sleep", "60"}, true);
    ASSERT_GT(other, 0);
    ASSERT_TRUE(spinUntil([&] { return !statStart(other).empty(); }));
    // Ends and reaps the sleeping process however the test leaves, so that neither it nor a zombie
    // remains.
    struct Reap {
        pid_t pid;
        ~Reap() {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    } reap{other};
    // Writes an owner's mark by hand as three lines: pid, start time and boot id. Each case below
    // can thus get one part wrong on its own.
    auto mark = [&](const fs::path& jobFolder, pid_t pid, const std::string& started, const std::string& bootOf) {
        writeText(JobFolderOwner::markOf(jobFolder), "pid " + std::to_string(pid) + "\nstarted " + started + "\nboot " + bootOf + "\n");
    };
    struct Folder {
        fs::path path;
        bool manifest;
        bool kept;
    };
    // Each row gives a folder, whether it gets a manifest, and whether it must survive the
    // opening. A dead owner's folder goes only without a manifest, and folders with a live owner
    // or no mark stay.
    const std::vector<Folder> folders = {
        {runs / "deadOwner", false, false},
        {searches / "deadOwnerStudy", false, false},
        {runs / "deadOwnerFinished", true, true},
        {runs / "earlierBoot", false, false},
        {runs / "otherLiveProcess", false, true},
        {runs / "thisProcess", false, true},
        {runs / "noMark", false, true},
        {runs / ".staging-of-the-engine", false, true},
    };
    for (const auto& f : folders) {
        writeText(f.path / "trades.csv", "partial");
        if (f.manifest) writeText(f.path / "manifest.json", "{}");
    }
    // The start time "1" guards against a reused pid: a new process that got the number would have
    // started later and wouldn't match.
    mark(runs / "deadOwner", dead, "1", boot);
    mark(searches / "deadOwnerStudy", dead, "1", boot);
    mark(runs / "deadOwnerFinished", dead, "1", boot);
    // The pid and start time are those of this live process, so only the boot id tells that the
    // owner is gone.
    mark(runs / "earlierBoot", ::getpid(), statStart(::getpid()), "another-boot");
    mark(runs / "otherLiveProcess", other, statStart(other), boot);
    ASSERT_TRUE(JobFolderOwner::claim(runs / "thisProcess"));

    ProjectModel& m = open(folder);
    // The engine isn't started yet and nothing is awaited, so the removal must have happened while
    // the model was being made.
    for (const auto& f : folders) EXPECT_EQ(fs::exists(f.path), f.kept) << f.path;
    // The marks of ended owners go with their folders; the live ones stay.
    EXPECT_FALSE(fs::exists(JobFolderOwner::markOf(runs / "deadOwner")));
    // This folder was kept for its manifest, but its mark must go all the same.
    EXPECT_FALSE(fs::exists(JobFolderOwner::markOf(runs / "deadOwnerFinished")));
    EXPECT_TRUE(fs::exists(JobFolderOwner::markOf(runs / "otherLiveProcess")));
    EXPECT_TRUE(fs::exists(JobFolderOwner::markOf(runs / "thisProcess")));
    // Released here so that the list of marks at the end holds only the other process's.
    JobFolderOwner::release(runs / "thisProcess");

    // A run made now is marked while it runs and leaves no mark behind.
    started(m);
    const ScriptFile rsi = script(m, "rsi2_pullback");
    m.running().runCurrent(rsi, m.file().run);
    ASSERT_TRUE(m.jobs().activeRun());
    EXPECT_TRUE(fs::exists(JobFolderOwner::markOf(m.jobs().activeRun()->folder)));
    ASSERT_TRUE(spinUntil([&] { return !m.jobs().activeRun(); }, 300000));
    // Only the live process's mark is left.
    std::vector<std::string> marks;
    for (const auto& entry : fs::directory_iterator(runs))
        if (entry.path().filename().string().ends_with(".owner")) marks.push_back(entry.path().filename().string());
    EXPECT_EQ(marks, std::vector<std::string>{JobFolderOwner::markOf(runs / "otherLiveProcess").filename().string()});
}

}  // namespace

namespace {

// An engine that can't be launched (a file that may not be run): Run and the strip's help say
// why, instead of waiting for data that never comes.
TEST_F(ProjectFlowTest, WithNoWorkingEngineRunSaysWhyInsteadOfWaiting) {
    const fs::path folder = freshFolder();
    makeSample(folder);
    const fs::path notRunnable = folder.parent_path() / "qlm";
    writeText(notRunnable, "#!/bin/sh\n");
    // Without the execute permission the launch itself fails, before any engine code could run.
    fs::permissions(notRunnable, fs::perms::owner_read | fs::perms::owner_write);
    EngineClient client(QString::fromStdString(notRunnable.string()),
                        QString::fromStdString((home() / "Logs" / "engine-unrunnable.log").string()));
    // Built by hand because open() uses the real engine's path. As locals, the model is destroyed
    // before the client it was given.
    ProjectModel m(Project::load(folder), library(), client);
    ASSERT_TRUE(spinUntil([f = m.start()] { return f.isFinished(); }, 60000));
    ASSERT_EQ(m.startup().engineStatus().state, EngineStatus::State::failed);
    const std::string why = m.startup().engineStatus().message.toStdString();
    EXPECT_EQ(why.rfind("The engine could not be launched: ", 0), 0u) << why;
    EXPECT_FALSE(m.projectData().openData());
    // The launch failure must reach the data problem, the Run note and the strip's help word for
    // word; an empty optional would not equal it.
    EXPECT_EQ(m.projectData().dataProblem(), why);
    EXPECT_EQ(PanelNotes::runNote(runReads(m)), why);
    EXPECT_EQ(ActivityStatus::runHelp(activityOf(m)).toStdString(), why);
}

}  // namespace
