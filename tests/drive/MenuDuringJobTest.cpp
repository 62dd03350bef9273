// A menu the person opened while a job goes stays open when the job finishes and the window shows
// what it made, with the same items: nothing the window does as it fills its results takes the
// menu away. The menu is opened with one click on its title, as a person opens it.
#include <QApplication>
#include <functional>

#include "drive/DriveFixture.h"
#include "kit/Model/ProjectJobs.h"
#include "kit/Model/ProjectModel.h"
#include "kit/Model/ProjectRunning.h"
#include "kit/Model/ProjectStudies.h"

namespace qm::drive {
namespace {

class MenuDuringJob;

// A job's own steps: what the window shows before it, the job started with the menu open, and when
// the window has shown everything the job made (later parts of the results fill in on their own).
struct Job {
    const char* name;
    std::function<void(MenuDuringJob&, kit::ProjectModel&)> prepare;
    std::function<void(kit::ProjectModel&)> start;
    std::function<bool(MenuDuringJob&, kit::ProjectModel&)> allShown;
};

void PrintTo(const Job& job, std::ostream* out) { *out << job.name; }

class MenuDuringJob : public DriveTest, public ::testing::WithParamInterface<Job> {
public:
    std::string runMade(const std::string& script) { return runThroughModel(script); }
    app::ProjectWindow* front() const { return window; }
    // A run's Summary is complete once its best trades section shows (the run's breakdown and its
    // doubtful trades arrive after the figures).
    bool summaryComplete() const {
        return paneShows(window) && find(QStringLiteral("Best trades"), QAccessible::StaticText, window) != nullptr;
    }

protected:
    // The menu's items as they read, one line each.
    static std::string titles(QWidget* popup) {
        QStringList all;
        for (const auto& e : popupEntries(popup)) all << e.title;
        return all.join(u'\n').toStdString();
    }
};

const Job jobs[] = {
    // The results pane is made for the script's first run.
    {"FirstRun",
     [](MenuDuringJob&, kit::ProjectModel& m) { selectScript(m, "ma_trend.qlm"); },
     [](kit::ProjectModel& m) { m.running().runCurrent(*m.selectedScript(), m.file().run); },
     [](MenuDuringJob& t, kit::ProjectModel& m) { return m.selectedRun().has_value() && t.summaryComplete(); }},
    // A run shown is replaced by the next one.
    {"NextRun",
     [](MenuDuringJob& t, kit::ProjectModel& m) {
         const std::string run = t.runMade("rsi2_pullback.qlm");
         m.setSelection(kit::SidebarItem::run(run));
         EXPECT_TRUE(waitUntil([&] { return t.summaryComplete(); }, 60000)) << "the first run's Summary never filled";
     },
     [](kit::ProjectModel& m) {
         // The shown run's script.
         const auto script = m.selectedScript();
         ASSERT_TRUE(script.has_value()) << "the run's script is not known";
         m.running().runCurrent(*script, m.file().run);
     },
     [](MenuDuringJob& t, kit::ProjectModel& m) { return m.selectedRun().has_value() && t.summaryComplete(); }},
    // A search's pages replace the script's view.
    {"Search",
     [](MenuDuringJob&, kit::ProjectModel& m) {
         selectScript(m, "rsi2_pullback.qlm");
         EXPECT_TRUE(waitUntil([&] { return m.studies().canSearch() && m.studies().searchPlan(); }, 60000))
             << "the search can't start";
     },
     [](kit::ProjectModel& m) { m.studies().startSearch(); },
     [](MenuDuringJob& t, kit::ProjectModel& m) {
         return m.selectedSearch().has_value() && find(QStringLiteral("Study pages"), QAccessible::PageTabList, t.front());
     }},
};

TEST_P(MenuDuringJob, AMenuOpenWhenTheJobFinishesStaysOpen) {
    const Job& job = GetParam();
    ASSERT_TRUE(sampleOnScreen());
    kit::ProjectModel& m = project();
    job.prepare(*this, m);
    if (HasFailure()) return;
    settle(300);

    QWidget* popup = openMenu(window, QStringLiteral("View"));
    ASSERT_NE(popup, nullptr) << "a click on View opened no menu";
    const std::string before = titles(popup);
    ASSERT_FALSE(before.empty());
    job.start(m);
    if (HasFailure()) return;
    ASSERT_TRUE(m.jobs().activeRun().has_value()) << "no job started";
    ASSERT_TRUE(waitUntil([&] { return !m.jobs().activeRun(); }, 600000)) << "the job never finished";
    EXPECT_TRUE(waitUntil([&] { return job.allShown(*this, m); }, 60000)) << "the window never showed what the job made";
    settle(500);

    EXPECT_EQ(QApplication::activePopupWidget(), popup) << "the menu closed as the job finished";
    EXPECT_TRUE(popup->isVisible());
    EXPECT_EQ(titles(popup), before);
}

INSTANTIATE_TEST_SUITE_P(Jobs, MenuDuringJob, ::testing::ValuesIn(jobs),
                         [](const ::testing::TestParamInfo<Job>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qm::drive
