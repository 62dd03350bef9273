// The window's job on its own, against jobs made here and recorded callbacks: what following a job
// to its end leaves (the finished record, the failure and the failed script, the cleared progress),
// when the application is asked for attention or posts a notice, which progress events count, and
// when the failure and the announcement of a finished job are told.
#include <gtest/gtest.h>

#include <QPromise>
#include <exception>
#include <memory>

#include "kit/Model/ProjectJobs.h"
#include "support/ScratchDir.h"
#include "support/SpinUntil.h"

using namespace qm;
using namespace qm::kit;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// The window's job with every callback recorded.
struct Jobs {
    test::ScratchDir dir{"project-jobs"};
    fs::path project = dir / "Alpha";
    // Declared before jobs, which is constructed with it and writes the failed script and kind
    // into it; members are built in the order they are declared.
    RunPanelMemory runPanel;
    ProjectJobs jobs{project, runPanel};
    // Read through isApplicationActive each time that is called, so a test may change it after the
    // fixture is built.
    bool applicationActive = true;

    std::vector<QString> changes;
    std::vector<std::string> awake;  // "hold: <reason>" and "release"
    std::vector<fs::path> dockEnded;
    std::vector<std::pair<fs::path, core::RunProgress>> docked;
    std::vector<JobNotice> notices;
    std::vector<std::string> said;
    int attention = 0;

    // The callbacks capture this, so a Jobs must stay where it was built; copying or moving it
    // would leave them recording into the old object.
    Jobs() {
        fs::create_directories(project);
        QObject::connect(&jobs, &ProjectJobs::changed, [this](const QString& member) { changes.push_back(member); });
        jobs.beginKeepAwake = [this](const std::string& reason) { awake.push_back("hold: " + reason); };
        jobs.endKeepAwake = [this] { awake.push_back("release"); };
        jobs.dockJobEnded = [this](const fs::path& folder) { dockEnded.push_back(folder); };
        jobs.dockProgress = [this](const fs::path& folder, ProjectJobs::Time, const core::RunProgress& p) {
            docked.emplace_back(folder, p);
        };
        jobs.postNotice = [this](const JobNotice& notice) { notices.push_back(notice); };
        jobs.announcement = [this](const std::string& text) { said.push_back(text); };
        jobs.requestAttention = [this] { ++attention; };
        jobs.isApplicationActive = [this] { return applicationActive; };
    }

    ScriptFile script() const { return ScriptFile{"alpha.qlm", project / "alpha.qlm"}; }

    // Marks a job of `kind` writing into `folder` as the window's active job, started `ago`.
    void begin(const fs::path& folder, JobKind kind, std::chrono::seconds ago) {
        ActiveRun active;
        active.script = script();
        active.folder = folder;
        active.kind = kind;
        // Backdating the start makes a job count as long without the test having to wait.
        active.started = std::chrono::system_clock::now() - ago;
        jobs.setActiveRun(active);
    }

    // Counts from the building of the fixture on, since nothing clears the list between steps.
    int count(const char* member) const { return int(std::count(changes.begin(), changes.end(), QString(member))); }
};

// A job the test ends by hand.
struct Job {
    QPromise<int> promise;
    JobHandle<int> handle;

    Job() {
        promise.start();
        handle.task = promise.future();
        // The progress channel is made here so that a test can push events into it as a running
        // job would.
        handle.progress = std::make_shared<JobProgress>();
    }
    void finish(int value) {
        // The result has to go in before finish(), because a finished promise takes no more
        // results.
        promise.addResult(value);
        promise.finish();
    }
    void fail(const EngineError& error) {
        // The error is stored as an EngineError, so whoever waits on the future can catch it by
        // that type. Like a result, it must be set before finish().
        promise.setException(std::make_exception_ptr(error));
        promise.finish();
    }
    void cancel() {
        handle.cancel();
        // The promise ends without a result or an exception, which is how a cancelled job looks to
        // its follower. Without finish() the future would not count as finished.
        promise.finish();
    }
};

// Waits for the followed job's answer.
std::optional<int> answerOf(QFuture<std::optional<int>> answer) {
    EXPECT_TRUE(test::spinUntil([&] { return answer.isFinished(); }, 10000));
    // Nothing comes back in three cases: the wait ran out, the future ended without a result, or
    // the answer itself is empty. The expectation above marks the first as a failure. The result
    // count is checked because a future without results has none to hand out.
    return answer.isFinished() && answer.resultCount() > 0 ? answer.result() : std::nullopt;
}

TEST(ProjectJobs, AFinishedJobAnswersItsResultAndIsRecordedAsTheLastFinished) {
    Jobs j;
    const fs::path into = j.project / "runs" / "20240101-000000-alpha-0001";
    fs::create_directories(into);
    j.begin(into, JobKind::run, 30s);
    Job job;
    auto answer = j.jobs.follow(job.handle, into, j.script());
    // Checked before the job ends and without waiting: follow() takes the hold at once. The reason
    // names the script without its ".qlm".
    EXPECT_EQ(j.awake, std::vector<std::string>{"hold: alpha is running"});
    job.finish(42);

    EXPECT_EQ(answerOf(answer), std::optional<int>(42));
    EXPECT_FALSE(j.jobs.activeRun());
    EXPECT_FALSE(j.jobs.activeProgress());
    EXPECT_EQ(j.jobs.activeTimeLeft(), TimeLeft{});
    ASSERT_TRUE(j.jobs.lastFinished());
    EXPECT_EQ(j.jobs.lastFinished()->name, "alpha");
    EXPECT_EQ(j.jobs.lastFinished()->kind, JobKind::run);
    EXPECT_EQ(j.jobs.lastFinished()->folder, into);
    // The time is counted from the backdated start, so it is at least the 30 seconds given to
    // begin().
    EXPECT_GE(j.jobs.lastFinished()->seconds, 30);
    EXPECT_FALSE(j.jobs.runFailure());
    EXPECT_EQ(j.awake, (std::vector<std::string>{"hold: alpha is running", "release"}));
    EXPECT_EQ(j.dockEnded, std::vector<fs::path>{into});
    // The record is announced once, and an untouched failure is not announced at all, so views are
    // not refreshed for nothing.
    EXPECT_EQ(j.count("lastFinished"), 1);
    EXPECT_EQ(j.count("runFailure"), 0);
    // The user was here the whole time: nothing asks for attention.
    EXPECT_EQ(j.attention, 0);
    EXPECT_TRUE(j.notices.empty());
}

TEST(ProjectJobs, AFailedJobShowsItsFailureAndScriptAndTellsAnAbsentUser) {
    Jobs j;
    j.applicationActive = false;
    const fs::path into = j.project / "runs" / "20240101-000000-alpha-0001";
    fs::create_directories(into);
    // A long job and an inactive application together are what make the failure call for attention
    // and post a notice.
    j.begin(into, JobKind::search, 60s);
    Job job;
    auto answer = j.jobs.follow(job.handle, into, j.script());
    job.fail(EngineError::application("The data ends too early."));

    EXPECT_EQ(answerOf(answer), std::nullopt);
    ASSERT_TRUE(j.jobs.runFailure());
    EXPECT_STREQ(j.jobs.runFailure()->what(), "The data ends too early.");
    EXPECT_EQ(j.runPanel.failedScript(), std::optional<ScriptFile>(j.script()));
    EXPECT_EQ(j.runPanel.failedKind(), std::optional<JobKind>(JobKind::search));
    EXPECT_FALSE(j.jobs.lastFinished());
    EXPECT_FALSE(j.jobs.activeRun());
    EXPECT_EQ(j.attention, 1);
    ASSERT_EQ(j.notices.size(), 1u);
    EXPECT_EQ(j.notices[0].title, "Alpha");
    EXPECT_EQ(j.notices[0].body, "alpha failed: The data ends too early.");
    EXPECT_EQ(j.notices[0].project, j.project);
    // The notice points to the project but to no job, as the failed job leaves no folder that
    // could be opened.
    EXPECT_FALSE(j.notices[0].job);
    // The folder a failed job made goes with it.
    EXPECT_FALSE(fs::exists(into));
}

TEST(ProjectJobs, ACheckWhoseRunWentMeanwhileShowsNoFailure) {
    Jobs j;
    const fs::path into = j.project / "runs" / "20240101-000000-alpha-0001";
    fs::create_directories(into);
    j.begin(into, JobKind::stress, 1s);
    Job job;
    auto answer = j.jobs.follow(job.handle, into, j.script());
    // The folder has to go before the job fails: a stress check works in the folder of a run, and
    // when that has vanished by the time the error arrives, the error is dropped instead of shown.
    fs::remove_all(into);
    job.fail(EngineError::application("The run folder is gone."));

    EXPECT_EQ(answerOf(answer), std::nullopt);
    EXPECT_FALSE(j.jobs.runFailure());
    EXPECT_FALSE(j.runPanel.failedScript());
    EXPECT_FALSE(j.jobs.activeRun());
}

TEST(ProjectJobs, ACheckThatFailsLeavesTheSavedRunItWroteInto) {
    Jobs j;
    const fs::path into = j.project / "runs" / "20240101-000000-alpha-0001";
    fs::create_directories(into);
    j.begin(into, JobKind::capacity, 1s);
    Job job;
    auto answer = j.jobs.follow(job.handle, into, std::nullopt);
    job.fail(EngineError::application("No capacity could be measured."));

    EXPECT_EQ(answerOf(answer), std::nullopt);
    // The opposite of a failed search, whose folder is removed: a capacity check writes into a run
    // that was there before it, so deleting the folder would destroy saved results.
    EXPECT_TRUE(fs::exists(into));
    ASSERT_TRUE(j.jobs.runFailure());
    // A check of a saved run names no script on the run panel.
    EXPECT_FALSE(j.runPanel.failedScript());
    EXPECT_FALSE(j.runPanel.failedKind());
}

TEST(ProjectJobs, ACancelledJobLeavesNoRecordAndAsksForNothing) {
    Jobs j;
    j.applicationActive = false;
    const fs::path into = j.project / "runs" / "20240101-000000-alpha-0001";
    fs::create_directories(into);
    // An hour's run with the user away would ask for attention had it finished, so the zero below
    // comes from the cancelling and not from a short job.
    j.begin(into, JobKind::run, 3600s);
    Job job;
    auto answer = j.jobs.follow(job.handle, into, j.script());
    job.cancel();

    EXPECT_EQ(answerOf(answer), std::nullopt);
    EXPECT_FALSE(j.jobs.activeRun());
    EXPECT_FALSE(j.jobs.lastFinished());
    EXPECT_FALSE(j.jobs.runFailure());
    EXPECT_EQ(j.attention, 0);
    EXPECT_TRUE(j.notices.empty());
    // The hold on sleep is given back on this way out too; otherwise a cancelled job would keep
    // the machine awake.
    EXPECT_EQ(j.awake, (std::vector<std::string>{"hold: alpha is running", "release"}));
}

TEST(ProjectJobs, AttentionIsAskedOnlyAfterALongJobWhileTheUserIsElsewhere) {
    struct Case {
        const char* name;
        bool active;
        std::chrono::seconds ran;
        int attention;
    };
    // Both conditions are needed, and each of the last two cases takes one away: 60 seconds with
    // the user here asks for nothing, and neither do 2 seconds with the user elsewhere.
    const Case cases[] = {
        {"long, elsewhere", false, 60s, 1},
        {"long, here", true, 60s, 0},
        {"short, elsewhere", false, 2s, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh fixture, so the attention count starts from zero.
        Jobs j;
        j.applicationActive = c.active;
        const fs::path into = j.project / "runs" / "20240101-000000-alpha-0001";
        fs::create_directories(into);
        j.begin(into, JobKind::run, c.ran);
        Job job;
        auto answer = j.jobs.follow(job.handle, into, j.script());
        job.finish(1);
        EXPECT_EQ(answerOf(answer), std::optional<int>(1));
        EXPECT_EQ(j.attention, c.attention);
    }
}

TEST(ProjectJobs, OnlyTheActiveJobsProgressIsShownAndDocked) {
    Jobs j;
    const fs::path into = j.project / "runs" / "20240101-000000-alpha-0001";
    const fs::path other = j.project / "runs" / "20240101-000000-alpha-0002";
    fs::create_directories(into);
    fs::create_directories(other);
    j.begin(into, JobKind::run, 1s);
    Job mine, stray;
    auto answer = j.jobs.follow(mine.handle, into, j.script());
    // Both jobs are followed, but begin() named the folder of the first as active, and the folder
    // is what tells their progress apart.
    auto strayAnswer = j.jobs.follow(stray.handle, other, std::nullopt);

    const core::RunProgress half{core::RunPhase::simulate, 50, 100};
    mine.handle.progress->push(half);
    // The stray event differs from the expected one (99 of 100 against 50), so letting it through
    // would show in the values as well as in the number of docked events.
    stray.handle.progress->push(core::RunProgress{core::RunPhase::simulate, 99, 100});
    ASSERT_TRUE(test::spinUntil([&] { return j.jobs.activeProgress().has_value(); }, 10000));
    // One more pass of the event loop gives a stray event still waiting the chance to arrive;
    // without it the checks below could pass too early.
    QCoreApplication::processEvents();
    EXPECT_EQ(j.jobs.activeProgress(), std::optional<core::RunProgress>(half));
    EXPECT_EQ(j.jobs.activeTimeLeft().phase, std::optional<core::RunPhase>(core::RunPhase::simulate));
    ASSERT_EQ(j.docked.size(), 1u);
    EXPECT_EQ(j.docked[0].first, into);
    EXPECT_EQ(j.docked[0].second, half);
    EXPECT_GE(j.count("activeTimeLeft"), 1);

    mine.finish(3);
    EXPECT_EQ(answerOf(answer), std::optional<int>(3));
    // A job that is not the active one still gets its own answer, even after the active job has
    // ended.
    stray.finish(4);
    EXPECT_EQ(answerOf(strayAnswer), std::optional<int>(4));
}

TEST(ProjectJobs, TheFailureIsToldOnlyWhenItChanges) {
    Jobs j;
    struct Step {
        std::optional<EngineError> error;
        int told;  // "runFailure" announcements so far
    };
    // Setting none over none tells nothing, and neither does the same error twice. The same text
    // under another kind of error, launchFailed after application, does count as a change, so
    // comparing messages alone would not be enough. Clearing is told once.
    const Step steps[] = {
        {std::nullopt, 0},
        {EngineError::application("No data."), 1},
        {EngineError::application("No data."), 1},
        {EngineError::application("Other data."), 2},
        {EngineError::launchFailed("Other data."), 3},
        {std::nullopt, 4},
        {std::nullopt, 4},
    };
    for (const auto& s : steps) {
        j.jobs.setRunFailure(s.error);
        EXPECT_EQ(j.count("runFailure"), s.told);
        EXPECT_EQ(j.jobs.runFailure().has_value(), s.error.has_value());
    }
}

TEST(ProjectJobs, AFinishedJobsSentenceIsAlwaysSaidAndPostedOnlyAfterALongJobWhileAway) {
    struct Case {
        const char* name;
        bool finishedBefore;
        bool active;
        double seconds;
        bool posted;
    };
    // The sentence is spoken in each case, but posting needs a finished job on record, an inactive
    // application and enough time: 12 seconds are posted, 9 are not.
    const Case cases[] = {
        {"nothing finished yet", false, false, 0, false},
        {"long, elsewhere", true, false, 12, true},
        {"long, here", true, true, 12, false},
        {"short, elsewhere", true, false, 9, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Jobs j;
        j.applicationActive = c.active;
        const fs::path folder = j.project / "searches" / "20240101-000000-alpha-0001";
        // Must come before announce(), which takes the duration, the folder and the kind from this
        // record; the sentence itself carries none of them.
        if (c.finishedBefore) j.jobs.setLastFinished(FinishedJob{"alpha", c.seconds, JobKind::search, folder});
        j.jobs.announce("alpha search finished: 3 trials.");
        EXPECT_EQ(j.said, std::vector<std::string>{"alpha search finished: 3 trials."});
        if (!c.posted) {
            EXPECT_TRUE(j.notices.empty());
            continue;
        }
        ASSERT_EQ(j.notices.size(), 1u);
        // The title is the last part of the project's path. Unlike the notice of a failure, this
        // one carries the job's folder and kind.
        EXPECT_EQ(j.notices[0],
                  (JobNotice{"Alpha", "alpha search finished: 3 trials.", j.project, folder, JobKind::search}));
    }
}

}  // namespace
