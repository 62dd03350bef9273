// The last steps of quitting: stopped jobs awaited, tries retired, all within the bound.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include "../Engine/EngineTestSupport.h"
#include "FakeProject.h"
#include "kit/App/AppModel.h"
#include "kit/App/QuitSteps.h"

using namespace qm;
using namespace qm::kit;
using qm::test::FakeProject;
using qm::test::runningJob;

namespace {

// Starts the quit steps on a model holding fake projects and watches when the callback sets done.
// Each test decides what is left to wait for: a job that outlives its cancel, a retirement promise
// kept open, or nothing. Projects are registered with didOpen before start, and the event loop is
// spun while waiting.
class Quit : public ::testing::Test {
protected:
    // The order of these members matters: settings needs dir, and model needs both, so each is
    // built after what it uses and destroyed before it.
    QTemporaryDir dir;
    QSettings settings{dir.filePath("s.ini"), QSettings::IniFormat};
    AppModel model{AppModel::Options{{{"QUILLMAR_HOME", dir.filePath("home").toStdString()}}, QString("/q"), std::nullopt},
                   settings};
};

TEST_F(Quit, StoppedJobsAreAwaitedUntilTheyEnd) {
    FakeProject alpha("/x/Alpha");
    alpha.job = runningJob(JobKind::search, std::chrono::system_clock::now());
    alpha.endsOnCancel = false;  // the job ends a little after its cancel, when its follow-up has run
    model.didOpen(&alpha);
    bool done = false;
    QuitSteps::start(model, true, [&] { done = true; }, std::chrono::milliseconds(3000));
    EXPECT_EQ(alpha.cancels, 1);
    // The condition is never true, so this runs events for the whole 150 ms and gives a premature
    // end time to show.
    kit::testing::spinUntil([] { return false; }, 150);
    EXPECT_FALSE(done) << "quit ended while the stopped job ran";
    alpha.job.reset();
    ASSERT_TRUE(kit::testing::spinUntil([&] { return done; }, 1000));
}

TEST_F(Quit, ASilentEngineDelaysTheEndOnlyUpToTheBound) {
    FakeProject alpha("/x/Alpha");
    alpha.job = runningJob(JobKind::run, std::chrono::system_clock::now());
    alpha.endsOnCancel = false;
    alpha.retiring = std::make_shared<QPromise<void>>();
    alpha.retiring->start();  // never finishes
    model.didOpen(&alpha);
    bool done = false;
    QElapsedTimer t;
    t.start();
    QuitSteps::start(model, true, [&] { done = true; }, std::chrono::milliseconds(400));
    ASSERT_TRUE(kit::testing::spinUntil([&] { return done; }, 3000));
    // The limit is 20 ms under the 400 ms bound, which leaves room for timer inaccuracy.
    EXPECT_GE(t.elapsed(), 380);
}

TEST_F(Quit, PendingTriesAreRetiredBeforeTheEnd) {
    FakeProject alpha("/x/Alpha"), beta("/x/Beta");
    alpha.retiring = std::make_shared<QPromise<void>>();
    alpha.retiring->start();
    model.didOpen(&alpha);
    model.didOpen(&beta);
    bool done = false;
    QuitSteps::start(model, true, [&] { done = true; });
    EXPECT_EQ(beta.cancels, 0) << "an idle project has nothing to stop";
    kit::testing::spinUntil([] { return false; }, 100);
    EXPECT_FALSE(done);
    alpha.retiring->finish();
    ASSERT_TRUE(kit::testing::spinUntil([&] { return done; }, 1000));
}

TEST_F(Quit, NothingToWaitForEndsAtOnce) {
    bool done = false;
    QuitSteps::start(model, true, [&] { done = true; });
    // No events are spun here, so the callback must have run inside start itself.
    EXPECT_TRUE(done);
}

}  // namespace
