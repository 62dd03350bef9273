// The first-session steps judged from open sample projects on the real engine.
#include <gtest/gtest.h>

#include "AppFlowSupport.h"
#include "kit/App/FirstSessionModel.h"

using namespace qm;
using namespace qm::kit;
using namespace qm::kit::testing;

namespace {

class FirstSessionFlow : public AppFlowTest {};

TEST_F(FirstSessionFlow, TheSampleProjectsRunsCountUntilItsWindowCloses) {
    ProjectModel& sample = openSample(freshFolder());
    FirstSessionModel& session = app->firstSession();
    EXPECT_EQ(session.next(*app), FirstSessionStep::sample);
    ProjectLink& link = opened(sample);
    EXPECT_EQ(FirstSessionModel::sampleProject(*app), &sample);
    EXPECT_TRUE(session.isDone(FirstSessionStep::sample, *app));
    EXPECT_FALSE(session.isDone(FirstSessionStep::run, *app));
    EXPECT_EQ(session.next(*app), FirstSessionStep::run);

    runToEnd(sample, FirstSessionModel::firstScript);
    ASSERT_FALSE(sample.runs().empty());
    EXPECT_TRUE(session.isDone(FirstSessionStep::run, *app));
    // Trades and reproducing are done only by their notes.
    EXPECT_EQ(session.next(*app), FirstSessionStep::trade);
    EXPECT_FALSE(session.isDone(FirstSessionStep::search, *app));
    EXPECT_FALSE(session.isDone(FirstSessionStep::lockbox, *app));

    // Closing the window: what only the project showed is no longer done; notes stay.
    session.note(FirstSessionStep::sample);
    app->didClose(&link);
    EXPECT_EQ(FirstSessionModel::sampleProject(*app), nullptr);
    EXPECT_TRUE(session.isDone(FirstSessionStep::sample, *app));
    EXPECT_FALSE(session.isDone(FirstSessionStep::run, *app));
    EXPECT_EQ(session.next(*app), FirstSessionStep::run);
}

TEST_F(FirstSessionFlow, TheSampleProjectIsTheLastOpenedOnTheSampleData) {
    ProjectModel& first = openSample(freshFolder());
    ProjectModel& second = openSample(freshFolder());
    opened(first);
    opened(second);
    EXPECT_EQ(FirstSessionModel::sampleProject(*app), &second);
    // A project on other data opened later does not take its place.
    const fs::path otherFolder = freshFolder("Mine");
    Project::create(otherFolder, ProjectFile{});
    ProjectModel& other = open(otherFolder);
    opened(other);
    EXPECT_EQ(FirstSessionModel::sampleProject(*app), &second);
}

}  // namespace
