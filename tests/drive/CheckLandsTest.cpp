// A check started from the Run menu on one run lands on that run: the person moves to another run
// while it goes, and when they come back the run it was started for shows its result.
#include "app/Results/StressDumbbell.h"
#include "drive/DriveFixture.h"
#include "kit/Model/ProjectJobs.h"
#include "kit/Model/ProjectModel.h"

namespace qm::drive {
namespace {

class CheckLands : public DriveTest {};

TEST_F(CheckLands, AStressTestLandsOnItsRunWhileAnotherRunIsShown) {
    ASSERT_TRUE(sampleWithRun());
    kit::ProjectModel& m = project();
    const std::string first = m.selectedRun()->id();
    const std::string second = runThroughModel("rsi2_pullback.qlm");
    ASSERT_FALSE(second.empty());

    // The first run on its Robustness tab, read before the check: it offers the stress tests.
    press("Ctrl+Alt+Next");
    ASSERT_TRUE(waitUntil([&] { return m.selectedRun() && m.selectedRun()->id() == first && paneShows(window); }, 30000));
    press("Ctrl+7");
    ASSERT_TRUE(waitFor(QStringLiteral("Run Stress Tests"), QAccessible::Button, window)) << "no stress offer";

    ASSERT_TRUE(chooseMenu(window, QStringLiteral("Run"), QStringLiteral("Stress Test")));
    ASSERT_TRUE(waitUntil([&] { return m.jobs().activeRun().has_value(); }, 10000)) << "the stress test never started";
    press("Ctrl+Alt+Prior");
    ASSERT_TRUE(waitUntil([&] { return m.selectedRun() && m.selectedRun()->id() == second; }, 10000));
    ASSERT_TRUE(waitUntil([&] { return !m.jobs().activeRun(); }, 300000)) << "the stress test never ended";
    EXPECT_TRUE(std::filesystem::exists(m.runEntry(first)->url / "stress.json"));
    EXPECT_FALSE(std::filesystem::exists(m.runEntry(second)->url / "stress.json"));
    settle(300);
    EXPECT_EQ(shown<app::StressDumbbell>(), nullptr) << "the other run shows a stress result it never had";

    // Back on the first run, its Robustness tab shows the result the check wrote.
    press("Ctrl+Alt+Next");
    ASSERT_TRUE(waitUntil([&] { return m.selectedRun() && m.selectedRun()->id() == first && paneShows(window); }, 30000));
    EXPECT_TRUE(waitUntil([&] { return shown<app::StressDumbbell>() != nullptr; }, 30000))
        << "the run the stress test ran on still shows it untested";
    EXPECT_EQ(find(QStringLiteral("Run Stress Tests"), QAccessible::Button, window), nullptr);
}

}  // namespace
}  // namespace qm::drive
