// A project window's lockbox on the sample project, through the window's own model and a real
// engine: the scripts' need, sealing, holding back more, the reveal, the test over the revealed
// days, and showing a security on the newest run's chart.
#include "ProjectFlowsSupport.h"

#include "core/run/RunFolder.h"
#include "kit/App/ProjectLink.h"
#include "kit/Model/LockboxActions.h"
#include "kit/Model/LockboxDraft.h"
#include "kit/Model/LockboxStatus.h"
#include "kit/Model/ProjectFigureLinks.h"
#include "kit/Model/ProjectJobs.h"
#include "kit/Model/ProjectData.h"
#include "kit/Model/ProjectLockbox.h"
#include "kit/Model/ProjectTabs.h"
#include "kit/Results/ChartModel.h"

namespace qm::kit::testing {

namespace {

// The action's failure, or empty when it succeeded.
std::string lockboxOutcome(QFuture<void> action) {
    EXPECT_TRUE(spinUntil([&] { return action.isFinished(); }, 120000));
    try {
        action.waitForFinished();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

std::optional<LockboxStatus> statusOf(const ProjectModel& m) { return LockboxStatus::of(m.file().lockbox, m.lockbox().lockboxLog()); }

// The newest run of a script made since `before` runs were listed.
core::RunFolder newestRun(const ProjectModel& m) {
    auto newest = *std::max_element(m.runs().begin(), m.runs().end(),
                                    [](const RunEntry& a, const RunEntry& b) { return a.created < b.created; });
    return core::RunFolder::read(newest.url);
}

}  // namespace

class LockboxFlow : public ProjectFlowTest {};

TEST_F(LockboxFlow, SealsHoldsBackMoreRevealsAndTestsOnTheHeldBackDays) {
    Recorded record;
    ProjectModel& m = openSample(freshFolder(), &record);
    ASSERT_TRUE(m.projectData().openData());
    ASSERT_TRUE(m.projectData().dataEntry() && m.projectData().dataEntry()->lastDate);
    EXPECT_FALSE(statusOf(m));
    EXPECT_FALSE(m.lockbox().canTestOnLockbox());

    // The sample's scripts look back: the need names one of them and counts its days.
    auto measuring = m.lockbox().embargoNeed();
    await(measuring);
    ASSERT_EQ(measuring.resultCount(), 1);
    const auto need = measuring.result();
    ASSERT_TRUE(need);
    EXPECT_GT(need->days(), 0);
    bool named = false;
    for (const auto& s : m.scripts()) named |= s.name() == need->script;
    EXPECT_TRUE(named) << need->script;

    // Sealed two years before the data's end with the embargo the need asks for.
    const core::LockboxSetting setting{*LockboxDraft::defaultStart(m.projectData().dataEntry()->lastDate),
                                       need->days()};
    ASSERT_EQ(lockboxOutcome(m.lockbox().sealLockbox(setting)), "");
    ASSERT_TRUE(statusOf(m));
    EXPECT_EQ(statusOf(m)->state, core::LockboxState::sealed);
    EXPECT_EQ(statusOf(m)->setting, setting);
    EXPECT_EQ(Project::load(m.folder()).file.lockbox->setting, setting) << "the project file on disk";
    ASSERT_TRUE(m.projectData().openData() && m.projectData().openData()->lockbox);
    const core::Day through = m.projectData().openData()->lockbox->dataThrough;
    EXPECT_LT(through, setting.start);

    // A run made now ends before the held-back days.
    runToEnd(m, "rsi2_pullback");
    auto sealedRun = newestRun(m);
    ASSERT_FALSE(sealedRun.daily.empty());
    EXPECT_LE(sealedRun.daily.back().day, through);

    // Only more may be held back: a later start is refused, an earlier one moves the cut-off back.
    const core::LockboxSetting later{core::Day::fromDaysSinceEpoch(setting.start.daysSinceEpoch() + 7), setting.embargoDays};
    EXPECT_EQ(lockboxOutcome(m.lockbox().sealLockbox(later)), LockboxActions::onlyMore);
    const core::LockboxSetting earlier{core::Day::fromDaysSinceEpoch(setting.start.daysSinceEpoch() - 30), setting.embargoDays};
    ASSERT_EQ(lockboxOutcome(m.lockbox().sealLockbox(earlier)), "");
    EXPECT_EQ(m.lockbox().lockboxLog().entries.size(), 2u);
    ASSERT_TRUE(m.projectData().openData()->lockbox);
    EXPECT_LT(m.projectData().openData()->lockbox->dataThrough, through);
    EXPECT_FALSE(m.lockbox().canTestOnLockbox());
    EXPECT_FALSE(ProjectLink(m).canPerform(Command::testOnLockbox)) << "the menu command follows the model";

    // The reveal opens the data whole and is said aloud.
    ASSERT_EQ(lockboxOutcome(m.lockbox().revealLockbox()), "");
    EXPECT_EQ(statusOf(m)->state, core::LockboxState::revealed);
    ASSERT_TRUE(m.projectData().openData() && m.projectData().openData()->lockbox);
    EXPECT_EQ(m.projectData().openData()->lockbox->state, core::LockboxState::revealed);
    EXPECT_NE(std::find(record.announcements.begin(), record.announcements.end(), "Lockbox revealed"),
              record.announcements.end());
    EXPECT_EQ(lockboxOutcome(m.lockbox().sealLockbox(earlier)), LockboxActions::usedOnce);

    // The test runs from the lockbox's first day to the data's end; the project's settings stay.
    const auto settingsBefore = m.file().run;
    ASSERT_TRUE(ProjectLink(m).canPerform(Command::testOnLockbox)) << "revealed, with a script to run";
    m.lockbox().testOnLockbox(script(m, "rsi2_pullback"));
    ASSERT_TRUE(m.jobs().activeRun());
    ASSERT_TRUE(spinUntil([&] { return !m.jobs().activeRun(); }, 300000));
    auto tested = newestRun(m);
    ASSERT_FALSE(tested.daily.empty());
    EXPECT_GE(tested.daily.front().day, earlier.start);
    EXPECT_EQ(tested.daily.back().day, *m.projectData().openData()->lastDate);
    EXPECT_EQ(m.file().run, settingsBefore);
}

TEST_F(LockboxFlow, ShowOnChartTurnsToTheNewestRunsChart) {
    ProjectModel& m = openSample(freshFolder());
    runToEnd(m, "rsi2_pullback");
    ASSERT_FALSE(m.runs().empty());
    m.setSelection(SidebarItem::data());
    m.tabs().setNavigator(NavigatorTab::data);
    const core::SecurityID security{42};
    await(m.figureLinks().showSecurityOnChart(security));
    EXPECT_EQ(m.tabs().navigator(), NavigatorTab::project);
    auto newest = *std::max_element(m.runs().begin(), m.runs().end(),
                                    [](const RunEntry& a, const RunEntry& b) { return a.created < b.created; });
    ASSERT_TRUE(m.selectedRun());
    EXPECT_EQ(m.selectedRun()->id(), newest.id());
    EXPECT_EQ(m.tabs().runTab(), RunTab::chart);
    auto chart = ChartModel::existing(newest.url);
    ASSERT_TRUE(chart) << "the run's chart model holds the security";
    EXPECT_EQ(chart->security(), std::optional(security));
}

}  // namespace qm::kit::testing
