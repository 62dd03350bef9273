// A script keeps what it made through its names, by hand: a new script run, renamed and a new one
// made keeps its run one click away and the new one shows none.
#include "app/Shell/Navigator.h"
#include "drive/DriveFixture.h"
#include "kit/Engine/EngineClient.h"
#include "kit/Model/ProjectJobs.h"
#include "kit/Model/ProjectRunning.h"

namespace qm::drive {
namespace {

class ScriptIdentity : public DriveTest {
protected:
    bool windowSays(const QString& text) { return find(text, QAccessible::NoRole, window) != nullptr; }
};

TEST_F(ScriptIdentity, MakeRunRenameAndMakeAgain) {
    ASSERT_TRUE(sampleOnScreen());
    kit::ProjectModel& m = project();

    press("Ctrl+N");
    ASSERT_TRUE(waitUntil([&] { return m.selection() == kit::SidebarItem::script("untitled.qlm"); }, 10000))
        << "Ctrl+N made no untitled script";
    press("Ctrl+R");
    ASSERT_TRUE(waitUntil([&] { return m.selection() && m.selection()->kind == kit::SidebarItem::Case::run && !m.jobs().activeRun(); },
                          300000))
        << "Ctrl+R made no run of the new script";
    const std::string run = m.selection()->payload;

    ASSERT_TRUE(chooseFromRow(QStringLiteral("untitled"), QStringLiteral("Rename\u2026")));
    ASSERT_NE(waitFor(QStringLiteral("Rename \u201cuntitled\u201d"), QAccessible::NoRole, nullptr, 10000), nullptr);
    press("Ctrl+a");
    type(QStringLiteral("ma_cross"));
    press("Return");
    ASSERT_TRUE(waitUntil([&] { return listed("ma_cross.qlm"); }, 10000)) << "the rename did not happen";

    // The window stays on the run, now of ma_cross, and Run runs ma_cross.
    EXPECT_EQ(m.selection(), kit::SidebarItem::run(run));
    EXPECT_TRUE(m.running().runTarget() && m.running().runTarget()->name() == "ma_cross");
    settle(300);
    EXPECT_FALSE(windowSays(QStringLiteral("untitled.qlm is no longer in the project.")));
    EXPECT_TRUE(waitUntil([&] { return isEnabled(find(QStringLiteral("Run (toolbar)"), QAccessible::Button, window)); }, 10000))
        << "Run is disabled after the rename";
    EXPECT_TRUE(std::filesystem::exists(m.folder() / "runs" / run)) << "the run folder keeps its name";

    // One click away: the renamed script's results are its run.
    ASSERT_TRUE(clickNavigatorItem(QStringLiteral("ma_cross")));
    EXPECT_TRUE(waitUntil(
        [&] { return m.selectedScript() && m.selectedScript()->name() == "ma_cross" && m.selectedRun() && m.selectedRun()->id() == run; },
        10000))
        << "ma_cross does not show its run";
    EXPECT_TRUE(waitUntil([&] { return !windowSays(QStringLiteral("No Runs Yet")); }, 10000))
        << "the renamed script shows no runs";

    // A new script shows no run: not the one ma_cross made under its old name.
    press("Ctrl+N");
    ASSERT_TRUE(waitUntil([&] { return m.selection() == kit::SidebarItem::script("untitled 2.qlm"); }, 10000))
        << "the new script took a name a run still carries";
    EXPECT_FALSE(m.selectedRun());
    EXPECT_TRUE(waitUntil([&] { return windowSays(QStringLiteral("No Runs Yet")); }, 10000))
        << "the new script shows another script's run";
}

}  // namespace
}  // namespace qm::drive
