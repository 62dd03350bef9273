// Check It Reproduces from the project window's model: a run made in the project reproduces and
// counts as the first session's step; a study folder holding "folds.csv" is checked as a
// walk-forward, one without it as a search.
#include "ProjectFlowsSupport.h"
#include "kit/Model/ProjectRepro.h"

#include <fstream>

using namespace qm;
using namespace qm::kit;
using namespace qm::kit::testing;

TEST_F(ProjectFlowTest, ARunOfTheProjectReproducesAndTheStepIsNoted) {
    Recorded record;
    ProjectModel& m = openSample(freshFolder(), &record);
    ASSERT_TRUE(m.reproChecks().canCheckReproduces());
    runToEnd(m, "rsi2_pullback");
    ASSERT_FALSE(m.runs().empty());
    const RunEntry run = m.runs().front();

    m.reproChecks().checkReproduces(run);
    ASSERT_TRUE(m.reproChecks().repro());
    EXPECT_EQ(m.reproChecks().repro()->kind(), ReproModel::Kind::run);
    EXPECT_EQ(m.reproChecks().repro()->name(), run.script);
    EXPECT_EQ(m.reproChecks().repro()->folder(), run.url);
    std::shared_ptr<ReproModel> check = m.reproChecks().repro();
    ASSERT_TRUE(spinUntil([&] { return !check->running(); }, 120000));
    ASSERT_TRUE(check->result()) << check->problem().value_or("");
    EXPECT_TRUE(check->result()->reproduced);
    EXPECT_EQ(std::count(record.steps.begin(), record.steps.end(), FirstSessionStep::reproduce), 1);
    EXPECT_TRUE(m.reproChecks().reproChecked().empty());  // the single check leaves the all-runs marks alone

    // Study folders: the kind follows "folds.csv".
    const auto studies = m.folder() / "study-kinds";
    std::filesystem::create_directories(studies / "walk");
    std::filesystem::create_directories(studies / "grid");
    std::ofstream(studies / "walk" / "folds.csv") << "fold\n";
    m.reproChecks().checkReproduces(SearchEntry{studies / "walk", std::nullopt, "walk"});
    EXPECT_EQ(m.reproChecks().repro()->kind(), ReproModel::Kind::walkForward);
    check = m.reproChecks().repro();
    ASSERT_TRUE(spinUntil([&] { return !check->running(); }, 60000));
    m.reproChecks().checkReproduces(SearchEntry{studies / "grid", std::nullopt, "grid"});
    EXPECT_EQ(m.reproChecks().repro()->kind(), ReproModel::Kind::search);
    check = m.reproChecks().repro();
    ASSERT_TRUE(spinUntil([&] { return !check->running(); }, 60000));
    EXPECT_TRUE(check->problem().has_value());  // not a study the engine can make again
    EXPECT_EQ(std::count(record.steps.begin(), record.steps.end(), FirstSessionStep::reproduce), 1);
}
