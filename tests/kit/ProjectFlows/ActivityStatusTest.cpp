// The activity strip's words and states: the finished-job line and its durations, the progress
// phrases, the Stop help, and on a real sample project the states from "Starting the engine…" to
// the securities count, the run help, the finished run that can be shown until its folder goes.
#include <QLocale>

#include "ProjectFlowsSupport.h"
#include "core/run/RunManifest.h"
#include "kit/Design/TextMarks.h"
#include "kit/Model/ProjectJobs.h"
#include "kit/Model/ProjectData.h"
#include "kit/Results/ActivityStatus.h"
#include "kit/Model/ProjectRunning.h"

using namespace qm;
using namespace qm::kit;
using namespace qm::kit::testing;

namespace {

// Fixes the digit grouping that the expected texts are written with, such as "1,234". The default
// locale is process-wide, so it is set again before each test of this fixture and doesn't depend
// on what ran earlier.
struct ActivityWords : ::testing::Test {
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
};

}  // namespace

TEST_F(ActivityWords, FinishedJobsSayWhatWasDoneAndHowLong) {
    // The table sits on the edges of the three forms: two decimals below 10 s, whole seconds below
    // 120 s, minutes from there on. The form is chosen on the unrounded value, so 119.6 rounds to
    // "120 s" while 120 itself reads "2 min". Zero seconds are dropped, and minutes don't roll
    // over into hours: 3605 = 60 × 60 + 5 gives "60 min 5 s".
    const std::pair<double, const char*> durations[] = {
        {0.5, "0.50 s"},   {9.994, "9.99 s"}, {10, "10 s"},         {119.6, "120 s"},
        {120, "2 min"},    {125, "2 min 5 s"}, {3605, "60 min 5 s"}};
    for (const auto& [seconds, text] : durations) EXPECT_EQ(ActivityStatus::duration(seconds), text) << seconds;
    const std::pair<JobKind, const char*> verbs[] = {
        {JobKind::run, "Finished in 1.00 s"},       {JobKind::search, "Searched in 1.00 s"},
        {JobKind::walkForward, "Walked forward in 1.00 s"}, {JobKind::random, "Compared in 1.00 s"},
        {JobKind::stress, "Stress-tested in 1.00 s"}, {JobKind::capacity, "Capacity-tested in 1.00 s"}};
    // The seconds stay at 1 and the folder stays empty, so the job kind alone accounts for the
    // change of verb.
    for (const auto& [kind, text] : verbs) EXPECT_EQ(ActivityStatus::finished(FinishedJob{"x", 1, kind, {}}), text);
    FinishedJob stress{"rsi2_pullback", 3, JobKind::stress, "/p/runs/r"};
    EXPECT_EQ(ActivityStatus::finishedHelp(stress, true), QStringLiteral("Show \u2068rsi2_pullback\u2069\u2019s robustness checks"));
    EXPECT_EQ(ActivityStatus::finishedHelp(stress, false), QString());
}

TEST_F(ActivityWords, ProgressPhrasesBarAndTimes) {
    using core::RunPhase;
    // Builds the optional that the phrases take, in which std::nullopt stands for a job that has
    // not reported progress yet.
    auto p = [](RunPhase phase, int64_t done, int64_t total) { return std::optional(core::RunProgress{phase, done, total}); };
    EXPECT_EQ(ActivityStatus::phaseText(std::nullopt, JobKind::run, false), QStringLiteral("Starting\u2026"));
    EXPECT_EQ(ActivityStatus::phaseText(p(RunPhase::simulate, 1, 2), JobKind::run, false), "Simulating");
    // The last argument turns the total into an upper bound: true gives "of up to 5,000", false
    // gives "of 20" in the next case.
    EXPECT_EQ(ActivityStatus::phaseText(p(RunPhase::trials, 1234, 5000), JobKind::search, true), "Trial 1,234 of up to 5,000");
    EXPECT_EQ(ActivityStatus::phaseText(p(RunPhase::trials, 3, 20), JobKind::search, false), "Trial 3 of 20");
    // One phase, three wordings: for RunPhase::runs the job kind picks the first word, while the
    // counts are handled alike.
    EXPECT_EQ(ActivityStatus::phaseText(p(RunPhase::runs, 3, 10), JobKind::capacity, false), "Capacity run 3 of 10");
    EXPECT_EQ(ActivityStatus::phaseText(p(RunPhase::runs, 3, 10), JobKind::random, false), "Random run 3 of 10");
    EXPECT_EQ(ActivityStatus::phaseText(p(RunPhase::runs, 3, 10), JobKind::stress, false), "Stress run 3 of 10");
    EXPECT_EQ(ActivityStatus::phaseText(p(RunPhase::folders, 2, 4), JobKind::run, false), "Folder 2 of 4");
    EXPECT_EQ(ActivityStatus::phaseText(p(RunPhase::statistics, 0, 0), JobKind::search, false), "Weighing the odds");
    // No bar value before progress and in unmeasured phases; a measured total of 0 is an empty bar.
    EXPECT_FALSE(ActivityStatus::progressValue(std::nullopt));
    // The phase decides here, not the numbers: 1 of 2 would make a half-full bar in a measured
    // phase.
    EXPECT_FALSE(ActivityStatus::progressValue(p(RunPhase::write, 1, 2)));
    // A plain 5 / 0 would be infinite, so the zero total has to be caught before the division.
    EXPECT_EQ(ActivityStatus::progressValue(p(RunPhase::simulate, 5, 0)), 0.0);
    // 5 / 20 is 0.25, which a double holds exactly, so comparing for equality is sound.
    EXPECT_EQ(ActivityStatus::progressValue(p(RunPhase::trials, 5, 20)), 0.25);
    // 65 = 1 × 60 + 5 and 3725 = 3600 + 2 × 60 + 5. The seconds are padded to two digits, the
    // minutes only once an hour stands before them.
    EXPECT_EQ(ActivityStatus::elapsed(65), "1:05");
    EXPECT_EQ(ActivityStatus::elapsed(3725), "1:02:05");
    // With no job kind the help falls back to the words for a run.
    EXPECT_EQ(ActivityStatus::stopHelp(std::nullopt), "Cancel Run (Ctrl+.)");
    EXPECT_EQ(ActivityStatus::stopHelp(JobKind::stress), "Cancel Stress Tests (Ctrl+.)");
    EXPECT_EQ(ActivityStatus::stopHelp(JobKind::walkForward), "Cancel Walk Forward (Ctrl+.)");
}

TEST_F(ProjectFlowTest, TheStripFollowsTheWindowFromStartToAFinishedRun) {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const fs::path folder = freshFolder();
    makeSample(folder);
    ProjectModel& m = open(folder);
    // Both texts have to be read before started(m): after it the data is open and the ready state
    // takes their place.
    EXPECT_EQ(ActivityStatus::of(activityOf(m)).text, QStringLiteral("Starting the engine\u2026"));
    EXPECT_EQ(ActivityStatus::runHelp(activityOf(m)), QStringLiteral("Waiting for the project\u2019s data"));
    started(m);
    ASSERT_TRUE(m.projectData().openData());
    auto ready = ActivityStatus::of(activityOf(m));
    EXPECT_EQ(ready.state, ActivityStatus::State::ready);
    // Formatted with the same default locale as the strip, so a count above 999 gets its comma on
    // both sides of the comparison.
    EXPECT_EQ(ready.text, QLocale().toString(qlonglong(m.projectData().openData()->securities)) + " securities");
    const QStringList help = ActivityStatus::dataHelp(activityOf(m)).split('\n');
    // Stops the test here if a line is lacking, since help[0] and help[1] are indexed next.
    ASSERT_GE(help.size(), 2);
    EXPECT_TRUE(
        help[0].startsWith(TextMarks::isolated(QString::fromStdString(m.projectData().dataEntry()->name)) + ": "))
        << help[0].toStdString();
    EXPECT_EQ(help[1], "Fingerprint " + QString::fromStdString(m.projectData().openData()->fingerprint));
    EXPECT_EQ(ActivityStatus::dataName(activityOf(m)),
              TextMarks::isolated(QString::fromStdString(m.projectData().dataEntry()->name)));
    EXPECT_EQ(ActivityStatus::ownerName(activityOf(m)), QStringLiteral("\u2068rsi2_pullback\u2069"));
    EXPECT_EQ(ActivityStatus::runHelp(activityOf(m)), QStringLiteral("Run \u2068rsi2_pullback\u2069 with its current setup (Ctrl+R)"));

    // The run help and the owner follow the sidebar selection. The history has no script of its
    // own, so the owner is empty and the help asks for a choice.
    m.setSelection(SidebarItem::history());
    EXPECT_EQ(ActivityStatus::runHelp(activityOf(m)), "Choose a script to run");
    EXPECT_FALSE(ActivityStatus::ownerName(activityOf(m)));
    m.setSelection(SidebarItem::script("rsi2_pullback.qlm"));

    m.running().runCurrent(script(m, "rsi2_pullback"), m.file().run);
    // Checked without turning the event loop, so runCurrent has to register the run before it
    // returns. The running state below depends on that.
    ASSERT_TRUE(m.jobs().activeRun());
    EXPECT_EQ(ActivityStatus::of(activityOf(m)).state, ActivityStatus::State::running);
    EXPECT_EQ(ActivityStatus::runHelp(activityOf(m)), "A run is going");
    // Keeps events flowing until the run has left activeRun, for at most 300,000 ms, which is five
    // minutes. Blocking here instead could hold back the messages that end the run.
    ASSERT_TRUE(spinUntil([&] { return !m.jobs().activeRun(); }, 300000));
    ASSERT_TRUE(m.jobs().lastFinished());
    auto done = ActivityStatus::of(activityOf(m));
    EXPECT_EQ(done.state, ActivityStatus::State::finished);
    EXPECT_TRUE(done.text.startsWith("Finished in ")) << done.text.toStdString();
    EXPECT_TRUE(done.enabled);
    EXPECT_EQ(done.help, QStringLiteral("Show \u2068rsi2_pullback\u2069\u2019s run"));

    // Once the run's folder is gone the line stays, disabled and without help.
    fs::remove_all(m.jobs().lastFinished()->folder);
    // The folder was deleted on disk without going through the model, so the list of runs is read
    // again before the strip is asked.
    m.contents().reloadRuns();
    auto gone = ActivityStatus::of(activityOf(m));
    EXPECT_EQ(gone.state, ActivityStatus::State::finished);
    EXPECT_FALSE(gone.enabled);
    EXPECT_TRUE(gone.help.isEmpty());
}

TEST_F(ProjectFlowTest, TheStripSaysWhyThereIsNoDataAndWhichScriptFailed) {
    const fs::path folder = freshFolder();
    makeSample(folder);
    // The project file is changed on disk before the model opens it, so the model meets a data
    // name without a library entry from the start.
    Project project = Project::load(folder);
    project.file.data = "Nowhere";
    project.save();
    ProjectModel& m = open(folder);
    started(m);
    auto status = ActivityStatus::of(activityOf(m));
    EXPECT_EQ(status.state, ActivityStatus::State::noData);
    EXPECT_EQ(status.text, "No data open");
    ASSERT_TRUE(m.projectData().dataProblem());
    // The strip passes on the model's own explanation word for word, and dataHelp does the same
    // below.
    EXPECT_EQ(status.help, QString::fromStdString(*m.projectData().dataProblem()));
    // The chosen name is still shown although no data could be opened under it.
    EXPECT_EQ(ActivityStatus::dataName(activityOf(m)), QStringLiteral("\u2068Nowhere\u2069"));
    EXPECT_EQ(ActivityStatus::dataHelp(activityOf(m)), QString::fromStdString(*m.projectData().dataProblem()));

    // No run takes place; the failure is put in by hand. It comes from two places: the run panel
    // supplies the script's name for the text, the jobs supply the message for the help.
    m.runPanel().setFailedScript(script(m, "rsi2_pullback"));
    m.jobs().setRunFailure(EngineError::launchFailed("The script has an error."));
    auto failed = ActivityStatus::of(activityOf(m));
    // The project still has no data at this point, so a failed run takes precedence over the
    // noData state.
    EXPECT_EQ(failed.state, ActivityStatus::State::failed);
    EXPECT_EQ(failed.text, QStringLiteral("\u2068rsi2_pullback\u2069 didn\u2019t run"));
    EXPECT_EQ(failed.action, "Show");
    EXPECT_TRUE(failed.help.contains("The script has an error.")) << failed.help.toStdString();
}

// A job keeps to the data it started on: while it runs after the project has turned to other
// data, the strip names the job's data and its help tag both, and the run it makes was made on
// that data; once it ends the strip names the project's new data.
TEST_F(ProjectFlowTest, AJobStillRunningNamesItsOwnDataAfterTheProjectChoseOther) {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    makeSmallData();
    ProjectModel& m = openSample(freshFolder());
    ASSERT_TRUE(m.projectData().openData() && m.file().data);
    const std::string sample = *m.file().data;
    // Copied now, because the open data is replaced later and this value must still identify the
    // old data.
    const std::string sampleFingerprint = m.projectData().openData()->fingerprint;
    const QString sampleName = TextMarks::isolated(QString::fromStdString(sample));
    const QString smallName = TextMarks::isolated(QString::fromStdString(smallDataName));

    m.running().runCurrent(script(m, "rsi2_pullback"), m.file().run);
    ASSERT_TRUE(m.jobs().activeRun());
    // The folder is kept while the run is active; activeRun is empty once it ends, and the
    // manifest is read from here.
    const fs::path made = m.jobs().activeRun()->folder;
    // The project's file names the new data as soon as this returns, while the future covers the
    // rest of the change. It is awaited only after the job, so the overlap can be observed.
    auto chosen = m.projectData().useData(smallDataName);
    ASSERT_EQ(m.file().data, std::optional<std::string>(smallDataName));
    // Without a run still going, the strip would rightly name the new data and the checks below
    // would prove nothing.
    ASSERT_TRUE(m.jobs().activeRun()) << "the run ended before the data changed";
    EXPECT_EQ(ActivityStatus::dataName(activityOf(m)), sampleName);
    EXPECT_EQ(ActivityStatus::dataHelp(activityOf(m)),
              "The running job uses " + sampleName + " until it ends; the project now runs on " + smallName);

    ASSERT_TRUE(spinUntil([&] { return !m.jobs().activeRun(); }, 300000));
    await(chosen);
    // A failed run may leave no usable manifest, so the failure and its reason are reported before
    // the file is read.
    ASSERT_FALSE(m.jobs().runFailure()) << m.jobs().runFailure()->what();
    const core::Json manifest = core::Json::parse(core::readFile(made / "manifest.json"));
    // The strip's words alone would not show which data was used; the fingerprint in the manifest
    // does.
    EXPECT_EQ(core::RunManifest::fromJson(core::JsonIn(manifest)).dataFingerprint, sampleFingerprint);
    EXPECT_EQ(ActivityStatus::dataName(activityOf(m)), smallName);
    // The name changes before the new data is open. The first line of the data help needs open
    // data, so this waits until a different fingerprint appears.
    ASSERT_TRUE(spinUntil(
        [&] { return m.projectData().openData() && m.projectData().openData()->fingerprint != sampleFingerprint; },
        120000));
    EXPECT_TRUE(ActivityStatus::dataHelp(activityOf(m)).startsWith(smallName + ": ")) << ActivityStatus::dataHelp(activityOf(m)).toStdString();
}
