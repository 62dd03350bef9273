// A run laid out on its Timeline in the least window, by hand, while its script is renamed, moved to
// the Trash and put back: the run stays shown on its Timeline with the day picked on it, its labels
// whole, and nothing is lost.
#include "app/Results/TimelineTab.h"
#include "app/Shell/ProjectWindow.h"
#include "drive/DriveFixture.h"
#include "kit/Model/ProjectRunning.h"
#include "kit/Model/ProjectTabs.h"

namespace qm::drive {
namespace {

class TimelineThroughScript : public DriveTest {
protected:
    // The run's Timeline as shown now, laid out; null when it isn't.
    app::TimelineTab* timeline() {
        auto* tab = shown<app::TimelineTab>();
        return tab && tab->stateText() == QStringLiteral("laid out") ? tab : nullptr;
    }
    // Every text the Timeline's label column drew, whole.
    static std::string cutLabels(app::TimelineTab* tab) {
        tab->tracks()->repaint();
        std::string out;
        for (const auto& l : tab->tracks()->drawnLabels())
            if (l.shown != l.whole) out += l.whole.toStdString() + "; ";
        return out;
    }
};

TEST_F(TimelineThroughScript, RenamedTrashedAndPutBackWhileItsRunIsOnTheTimeline) {
    ASSERT_TRUE(sampleWithRun(QSize(app::ProjectWindow::minimumWindowWidth, app::ProjectWindow::minimumWindowHeight)));
    kit::ProjectModel& m = project();
    const std::string run = m.selection()->payload;

    press("Ctrl+2");
    ASSERT_TRUE(waitUntil([&] { return timeline() != nullptr; }, 120000)) << "Ctrl+2 laid out no timeline";
    app::TimelineTab* tab = timeline();
    EXPECT_EQ(cutLabels(tab), "");

    // A day picked with a click on the tracks.
    QWidget* tracks = tab->tracks();
    clickAt(tracks->mapToGlobal(QPoint(tab->axisStart() + (tracks->width() - tab->axisStart()) / 2, 30)));
    ASSERT_TRUE(waitUntil([&] { return tab->span().day.has_value(); }, 5000)) << "the click picked no day";
    const int64_t day = *tab->span().day;

    const auto stillShown = [&](const char* after) {
        // The run itself selected, or (once put back) its script showing it.
        EXPECT_TRUE(m.selectedRun() && m.selectedRun()->id() == run) << after;
        EXPECT_EQ(m.tabs().runTab(), kit::RunTab::timeline) << after;
        app::TimelineTab* now = nullptr;
        EXPECT_TRUE(waitUntil([&] { return (now = timeline()) != nullptr; }, 30000)) << "no timeline " << after;
        if (!now) return;
        EXPECT_EQ(now->span().day, std::optional<int64_t>(day)) << after;
        EXPECT_EQ(cutLabels(now), "") << after;
        EXPECT_TRUE(std::filesystem::exists(m.folder() / "runs" / run)) << after;
    };

    ASSERT_TRUE(chooseFromRow(QStringLiteral("rsi2_pullback"), QStringLiteral("Rename\u2026")));
    ASSERT_NE(waitFor(QStringLiteral("Rename \u201crsi2_pullback\u201d"), QAccessible::NoRole, nullptr, 10000), nullptr);
    press("Ctrl+a");
    type(QStringLiteral("pullback_two"));
    press("Return");
    ASSERT_TRUE(waitUntil([&] { return listed("pullback_two.qlm"); }, 10000)) << "the rename did not happen";
    settle(300);
    stillShown("the rename");
    EXPECT_TRUE(m.running().runTarget() && m.running().runTarget()->name() == "pullback_two");

    answer = 0;  // Move to Trash
    ASSERT_TRUE(chooseFromRow(QStringLiteral("pullback_two"), QStringLiteral("Move to Trash\u2026")));
    ASSERT_TRUE(waitUntil([&] { return !listed("pullback_two.qlm"); }, 30000)) << "the script stayed";
    settle(300);
    stillShown("the move to the Trash");

    ASSERT_TRUE(waitUntil([&] { return window->isActiveWindow(); }, 10000));
    press("Ctrl+Z");
    ASSERT_TRUE(waitUntil([&] { return listed("pullback_two.qlm"); }, 30000)) << "Ctrl+Z didn't put the script back";
    settle(300);
    stillShown("Ctrl+Z");
}

}  // namespace
}  // namespace qm::drive
