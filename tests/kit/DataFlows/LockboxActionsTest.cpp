// Sealing, moving, revealing and testing on a project's lockbox, with the real engine accepting or
// refusing the lockbox and the real log and file checks deciding its state.
#include <gtest/gtest.h>

#include <QPromise>
#include <QTemporaryDir>

#include "../Engine/EngineTestSupport.h"
#include "core/io/Files.h"
#include "kit/Model/LockboxActions.h"
#include "kit/Model/ProjectError.h"

using namespace qm;
using namespace qm::kit;
using namespace qm::kit::testing;
namespace fs = std::filesystem;

namespace {

// A project window's model reduced to what the lockbox actions use.
class StandInProject : public LockboxProject {
public:
    // The engine is kept by reference and not owned, so the client must outlive this object;
    // TearDown destroys the project before it stops the client.
    StandInProject(fs::path folder, DataLibrary library, EngineClient& engine)
        : folder_(std::move(folder)), library_(std::move(library)), engine_(engine) {}
    fs::path folder() const override { return folder_; }
    const DataLibrary& library() const override { return library_; }
    EngineClient& engine() override { return engine_; }
    const ProjectFile& file() const override { return file_; }
    // The throw comes before the count and the assignment, so a failed save leaves both saves and
    // file_ as they were.
    void saveFile(const ProjectFile& file) override {
        if (failSave) throw std::runtime_error("The disk is full.");
        ++saves;
        file_ = file;
    }
    const LockboxLog& lockboxLog() const override { return log_; }
    void setLockboxLog(LockboxLog log) override { log_ = std::move(log); }
    const std::optional<core::OpenInfo>& openData() const override { return open_; }
    std::optional<DataEntry> dataEntry() const override { return entry; }
    const std::optional<std::string>& lockboxRefused() const override { return refused_; }
    void reportFirstSession() override { ++reported; }
    // Counts the call and hands back a future that has already finished. open_ is not touched, so
    // a test learns only that a reopen was asked for, not what it would have opened.
    QFuture<void> openProjectData() override {
        ++reopened;
        QPromise<void> done;
        done.start();
        done.finish();
        return done.future();
    }
    void announce(const std::string& text) override { announced.push_back(text); }
    // Answers at once with whatever a test put into checks. Left alone, that is one result holding
    // an empty list, which differs from a future without a result.
    QFuture<std::vector<std::pair<std::string, core::ScriptCheck>>> scriptChecks() override {
        QPromise<std::vector<std::pair<std::string, core::ScriptCheck>>> done;
        done.start();
        done.addResult(checks);
        done.finish();
        return done.future();
    }
    bool canRun() const override { return runnable; }
    bool hasActiveRun() const override { return running; }
    std::optional<std::string> runTarget() const override { return target; }
    // Records the request and starts nothing. running stays as it is, so a test that needs an
    // active run sets that flag itself.
    void runCurrent(const std::string& script, const core::RunSettings& settings) override {
        runs.emplace_back(script, settings);
    }

    fs::path folder_;
    DataLibrary library_;
    EngineClient& engine_;
    ProjectFile file_;
    LockboxLog log_;
    std::optional<core::OpenInfo> open_;
    std::optional<std::string> refused_;
    std::optional<DataEntry> entry;
    std::vector<std::pair<std::string, core::ScriptCheck>> checks;
    // The defaults let a run start and a save succeed; a test flips a single flag to reach the
    // refusal it is about.
    bool failSave = false, runnable = true, running = false;
    std::optional<std::string> target = "strategies/rsi.qlm";
    int saves = 0, reported = 0, reopened = 0;
    std::vector<std::string> announced;
    std::vector<std::pair<std::string, core::RunSettings>> runs;
};

class Lockbox : public EngineTest {
protected:
    // Each step needs the one before: the engine makes the data, the library entry names the
    // store, and the opened store supplies the open info that sealing asks for. A fatal failure in
    // here makes GoogleTest skip the test body but still call TearDown.
    void SetUp() override {
        EngineTest::SetUp();
        client_ = realClient();
        auto library = DataLibrary::inHome(fs::path(home_.path().toStdString()));
        auto made = library.createSynthetic("Small", core::SynthPreset::small, *client_);
        ASSERT_TRUE(waitFor(made));
        entry_ = made.result();
        ASSERT_TRUE(project_.isValid());
        project = std::make_unique<StandInProject>(fs::path(project_.path().toStdString()), library, *client_);
        project->file_.data = entry_.name;
        auto opened = client_->ensureOpen(QString::fromStdString(library.store(entry_).string()), entry_.fingerprint);
        ASSERT_TRUE(waitFor(opened));
        project->open_ = opened.result();
        project->entry = entry_;
    }
    void TearDown() override {
        project.reset();
        stop(*client_);
    }
    // Counts back from the data's last day, so a larger daysBeforeEnd means an earlier start and
    // more data held back. setting(60, 5) starts 60 calendar days before the last date with an
    // embargo of 5. The entry must have a last date, as it is dereferenced unchecked.
    core::LockboxSetting setting(int daysBeforeEnd, int64_t embargo) const {
        return core::LockboxSetting{core::Day::fromDaysSinceEpoch(entry_.lastDate->daysSinceEpoch() - daysBeforeEnd), embargo};
    }
    // The action's failure, or empty when it succeeded.
    std::string outcome(QFuture<void> action) {
        EXPECT_TRUE(waitFor(action));
        try {
            // waitForFinished rethrows the exception stored in the future, which turns a refused
            // action into text the tests can compare with the message constants.
            action.waitForFinished();
        } catch (const std::exception& e) {
            return e.what();
        }
        return "";
    }
    // Dereferences the status, so call it only after a seal; before that the status is empty.
    core::LockboxState state() const { return LockboxActions::status(*project)->state; }

    QTemporaryDir project_;
    std::unique_ptr<EngineClient> client_;
    DataEntry entry_;
    std::unique_ptr<StandInProject> project;
    QObject context_;
};

TEST_F(Lockbox, SealsThenOnlyHoldsBackMore) {
    EXPECT_FALSE(LockboxActions::status(*project));
    ASSERT_EQ(outcome(LockboxActions::seal(*project, setting(60, 5), &context_)), "");
    EXPECT_EQ(state(), core::LockboxState::sealed);
    EXPECT_EQ(project->lockboxLog().entries.size(), 1u);
    EXPECT_EQ(project->lockboxLog().entries[0].fingerprint, entry_.fingerprint);
    // The project file stores the head of the log, so after a seal both must name the same head.
    EXPECT_EQ(project->file().lockbox->logHead, project->lockboxLog().head);
    EXPECT_EQ(project->reopened, 1);
    EXPECT_EQ(project->reported, 1);

    // The very same setting does nothing at all.
    ASSERT_EQ(outcome(LockboxActions::seal(*project, setting(60, 5), &context_)), "");
    EXPECT_EQ(project->lockboxLog().entries.size(), 1u);
    EXPECT_EQ(project->saves, 1);
    EXPECT_EQ(project->reopened, 1);

    // Measured against (60, 5): the first starts a day later, the second has a shorter embargo,
    // and the third shows that an earlier start does not make up for a shorter embargo.
    for (auto less : {setting(59, 5), setting(60, 4), setting(70, 4)})
        EXPECT_EQ(outcome(LockboxActions::seal(*project, less, &context_)), LockboxActions::onlyMore);
    EXPECT_EQ(project->lockboxLog().entries.size(), 1u);

    // The first step moves only the start and the second only the embargo, so holding back more in
    // one of them is enough. Each adds a line, which takes the log from 1 to 3.
    for (auto more : {setting(70, 5), setting(70, 9)}) EXPECT_EQ(outcome(LockboxActions::seal(*project, more, &context_)), "");
    EXPECT_EQ(project->lockboxLog().entries.size(), 3u);
    EXPECT_EQ(LockboxActions::status(*project)->setting, setting(70, 9));
}

TEST_F(Lockbox, RefusalsWriteNothing) {
    project->open_.reset();
    EXPECT_EQ(outcome(LockboxActions::seal(*project, setting(60, 5), &context_)), LockboxActions::dataNotOpen);
    EXPECT_EQ(outcome(LockboxActions::reveal(*project, &context_)), "");  // nothing set: nothing to do
    // Neither the refused seal nor the reveal without a lockbox may even create the log file.
    EXPECT_FALSE(fs::exists(LockboxLog::url(project->folder())));
    EXPECT_EQ(project->reopened, 0);
}

TEST_F(Lockbox, AFailedSaveStillReopensAndKeepsTheLogLine) {
    project->failSave = true;
    EXPECT_EQ(outcome(LockboxActions::seal(*project, setting(60, 5), &context_)), "The disk is full.");
    EXPECT_EQ(project->reopened, 1);
    EXPECT_EQ(LockboxLog::read(project->folder()).entries.size(), 1u);
    EXPECT_FALSE(project->file().lockbox);
}

TEST_F(Lockbox, RevealsOnceThenTestsFromTheFirstDay) {
    ASSERT_EQ(outcome(LockboxActions::seal(*project, setting(60, 5), &context_)), "");
    EXPECT_FALSE(LockboxActions::canTest(*project));
    LockboxActions::test(*project, std::nullopt);
    EXPECT_TRUE(project->runs.empty());

    ASSERT_EQ(outcome(LockboxActions::reveal(*project, &context_)), "");
    EXPECT_EQ(state(), core::LockboxState::revealed);
    EXPECT_EQ(project->announced, std::vector<std::string>{"Lockbox revealed"});
    EXPECT_EQ(project->lockboxLog().entries.back().event, LockboxLog::Entry::Event::reveal);
    EXPECT_EQ(LockboxActions::status(*project)->setting, setting(60, 5));
    const auto lines = project->lockboxLog().entries.size();
    EXPECT_EQ(outcome(LockboxActions::reveal(*project, &context_)), "");  // already revealed
    EXPECT_EQ(project->lockboxLog().entries.size(), lines);
    // (90, 9) holds back more than (60, 5) on both counts, so it would pass the only-more rule;
    // the earlier reveal is the sole ground for refusing it.
    EXPECT_EQ(outcome(LockboxActions::seal(*project, setting(90, 9), &context_)), LockboxActions::usedOnce);

    EXPECT_TRUE(LockboxActions::canTest(*project));
    // An end date in the project's own settings must not cut the lockbox test short: the run is
    // expected to begin at the lockbox start and to have no end, while these settings keep theirs.
    project->file_.run.end = core::Day::fromIso("2020-01-01");
    const auto saved = project->file().run;
    // Without a script given, the run falls back to the project's run target.
    LockboxActions::test(*project, std::nullopt);
    ASSERT_EQ(project->runs.size(), 1u);
    EXPECT_EQ(project->runs[0].first, "strategies/rsi.qlm");
    EXPECT_EQ(project->runs[0].second.start, std::optional(setting(60, 5).start));
    EXPECT_EQ(project->runs[0].second.end, std::nullopt);
    EXPECT_EQ(project->file().run, saved);  // the project's own settings stay
    // With a run active, even a script named outright starts nothing, so the count stays at 1.
    project->running = true;
    LockboxActions::test(*project, "strategies/other.qlm");
    EXPECT_EQ(project->runs.size(), 1u);
}

TEST_F(Lockbox, AHandEditedLogCountsAsRevealed) {
    ASSERT_EQ(outcome(LockboxActions::seal(*project, setting(60, 5), &context_)), "");
    auto text = core::readFile(LockboxLog::url(project->folder()));
    // The searched text is exactly 16 characters long, so only the digit changes. If the log no
    // longer held it, find would return npos and replace would throw, failing the test instead of
    // going on with an unedited log.
    text.replace(text.find("\"embargo_days\":5"), 16, "\"embargo_days\":1");
    core::writeFileAtomically(LockboxLog::url(project->folder()), text);
    // The project keeps its log in memory, so the edited file has to be read in again before the
    // status can notice the change.
    project->setLockboxLog(LockboxLog::read(project->folder()));
    auto status = LockboxActions::status(*project);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->state, core::LockboxState::revealed);
    EXPECT_TRUE(status->problem);
    EXPECT_EQ(outcome(LockboxActions::seal(*project, setting(90, 9), &context_)), LockboxActions::usedOnce);
}

TEST_F(Lockbox, WithoutScriptsNoNeedIsMeasured) {
    // checks is empty here, so the future still finishes with a result, and that result is an
    // empty optional rather than a need of zero.
    auto need = LockboxActions::embargoNeed(*project, &context_);
    ASSERT_TRUE(waitFor(need));
    EXPECT_EQ(need.result(), std::nullopt);
}

}  // namespace
