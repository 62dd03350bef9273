// The Robustness tab bound to a project window's parts: a run the project does not list is refused
// without a sentence, running again is the window's, and the window's job on the run shows as the
// check running with its progress, follows as it changes and is cancelled from the tab.
#include <gtest/gtest.h>

#include <QApplication>
#include <functional>
#include <vector>

#include "app/Results/RobustnessHost.h"
#include "kit/Engine/EngineClient.h"
#include "kit/Model/Project.h"
#include "kit/Model/ProjectChecks.h"
#include "kit/Model/ProjectFolders.h"
#include "kit/Model/ProjectJobs.h"
#include "kit/Model/ProjectModel.h"
#include "support/EmptyProjectTest.h"

using namespace qm;
namespace fs = std::filesystem;

namespace {

class RobustnessHostTest : public test::EmptyProjectTest {
protected:
    RobustnessHostTest() : EmptyProjectTest("robustness-host") {}

    // A run in the project's runs folder that the project does not list.
    app::RobustnessInputs unlistedRun(const std::string& name) const {
        auto run = std::make_shared<core::RunFolder>();
        run->url = folder_ / "runs" / name;
        app::RobustnessInputs in;
        in.run = run;
        return in;
    }
};

}  // namespace

TEST_F(RobustnessHostTest, AnUnlistedRunIsRefusedAndRunningAgainIsTheWindows) {
    bool canRun = false;
    int ranAgain = 0;
    app::RobustnessInputs in = unlistedRun("ghost");
    app::RobustnessHost::fill({model_->folders(), model_->runChecks(), model_->jobs(), [&] { return canRun; },
                               [&] { ++ranAgain; }},
                              in);
    ASSERT_TRUE(in.blocker && in.start && in.cancel && in.canRunAgain && in.runAgain && in.readJob && in.watchJob);
    for (auto kind : {app::RunCheckKind::random, app::RunCheckKind::stress, app::RunCheckKind::capacity}) {
        SCOPED_TRACE(int(kind));
        const auto refusal = in.blocker(kind);
        ASSERT_TRUE(refusal.has_value());
        EXPECT_EQ(*refusal, "");
        in.start(kind);
        EXPECT_FALSE(model_->jobs().activeRun().has_value());
    }
    EXPECT_FALSE(in.canRunAgain());
    canRun = true;
    EXPECT_TRUE(in.canRunAgain());
    in.runAgain();
    in.runAgain();
    EXPECT_EQ(ranAgain, 2);
    // Without a job there is nothing to cancel.
    in.cancel();
    EXPECT_FALSE(in.running.has_value());
}

TEST_F(RobustnessHostTest, TheWindowsJobOnTheRunShowsAsItsCheckAndIsFollowed) {
    app::RobustnessInputs in = unlistedRun("shown");
    app::RobustnessHost::fill({model_->folders(), model_->runChecks(), model_->jobs(), [] { return true; }, [] {}}, in);
    QObject tab;
    std::vector<bool> followed;
    in.watchJob(&tab, [&](bool jobChanged) { followed.push_back(jobChanged); });

    struct Case {
        kit::JobKind kind;
        fs::path folder;
        std::optional<app::RunCheckKind> running;
    };
    const std::vector<Case> cases = {
        {kit::JobKind::stress, in.run->url, app::RunCheckKind::stress},
        {kit::JobKind::random, in.run->url, app::RunCheckKind::random},
        {kit::JobKind::capacity, in.run->url, app::RunCheckKind::capacity},
        {kit::JobKind::run, in.run->url, std::nullopt},                         // not a check
        {kit::JobKind::stress, folder_ / "runs" / "another", std::nullopt},  // another run's check
    };
    int cancelled = 0;
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        kit::ActiveRun job;
        job.folder = cases[i].folder;
        job.kind = cases[i].kind;
        job.started = std::chrono::system_clock::time_point(std::chrono::seconds(int64_t(i) + 1));
        job.cancel = [&] { ++cancelled; };
        followed.clear();
        model_->jobs().setActiveRun(job);
        EXPECT_EQ(followed, (std::vector<bool>{true}));
        core::RunProgress progress;
        progress.phase = core::RunPhase::runs;
        progress.done = 3;
        progress.total = int64_t(10 + i);
        model_->jobs().setActiveProgress(progress);
        EXPECT_EQ(followed, (std::vector<bool>{true, false}));
        in.readJob(in);
        EXPECT_EQ(in.running, cases[i].running);
        if (cases[i].running) {
            EXPECT_EQ(in.done, 3);
            EXPECT_EQ(in.total, int64_t(10 + i));
        } else {
            EXPECT_FALSE(in.done.has_value());
            EXPECT_FALSE(in.total.has_value());
        }
        in.cancel();
        EXPECT_EQ(cancelled, int(i) + 1);
        model_->jobs().setActiveProgress(std::nullopt);
    }
    // The job gone: nothing runs on the run.
    model_->jobs().setActiveRun(std::nullopt);
    in.readJob(in);
    EXPECT_FALSE(in.running.has_value());
    EXPECT_FALSE(in.done.has_value());
}
