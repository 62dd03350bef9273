// Flows a user starts from outside the windows: a clicked notice, the sample project, an evening
// address, and the panels that choose a project.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <QUrl>

#include "../../kit/App/FakeProject.h"
#include "ShellFixture.h"
#include "app/App/AppDelegate.h"
#include "app/Shell/HelpWindow.h"
#include "app/Shell/MenuBar.h"
#include "app/Shell/ProjectPanels.h"
#include "app/Shell/ProjectWindow.h"
#include "app/Shell/WelcomeWindow.h"
#include "core/io/Files.h"
#include "kit/Model/EveningAgent.h"
#include "kit/Support/DockProgress.h"
#include "support/ProgramScratch.h"

using namespace qm;
using namespace qm::app;
namespace fs = std::filesystem;

namespace {

// Starts each flow at the entry point an outside event would reach, such as the delegate's show(),
// handleArguments() or a panel, and then checks which windows, selections and questions came of
// it. Questions to the user are read from the fixture's asked list instead of being answered on
// screen. Where only the selection matters a FakeProject takes the place of the window's project,
// while the scheduled evening flow waits for two real projects to start.
class Flows : public test::ShellTest {};

TEST_F(Flows, AClickedNoticeWaitsForAWindowThenOpensItsProjectWithTheJobQueued) {
    auto alpha = project("Alpha");
    kit::NoticeTarget target{alpha, alpha / "searches" / "s1", std::string("search")};
    // With no window shown yet, the target is only held as pending. Showing the welcome window is
    // what releases it, and the project's window opens then.
    app->delegate().show(target);
    EXPECT_TRUE(app->projectWindows().empty());
    ASSERT_TRUE(app->delegate().pendingNotice().has_value());

    // Hold the window's start so the job stays queued for it.
    app->showWelcome();
    // The welcome window is showing too, but projectWindows() counts project windows only, hence
    // one.
    ASSERT_EQ(app->projectWindows().size(), 1u);
    EXPECT_FALSE(app->delegate().pendingNotice().has_value());
    EXPECT_EQ(app->model().recents().size(), 1u);
}

TEST_F(Flows, AClickOnANoticeOfAnOpenProjectSelectsTheJob) {
    auto alpha = project("Alpha");
    app->showWelcome();
    auto* window = app->showProject(alpha);
    test::FakeProject p(alpha);
    p.showable = {"r1"};
    window->setProject(&p);
    app->delegate().show(kit::NoticeTarget{alpha, alpha / "runs" / "r1", std::string("stress")});
    ASSERT_EQ(p.selected.size(), 1u);
    EXPECT_EQ(p.selected[0], (kit::ShowSelection{kit::ShowSelection::Item::run, "r1", true}));
    // Without a job there is nothing to select: the count stays at one from the click before, and
    // the open window is used again.
    app->delegate().show(kit::NoticeTarget{alpha, std::nullopt, std::nullopt});  // an evening notice
    EXPECT_EQ(p.selected.size(), 1u);
    EXPECT_EQ(app->projectWindows().size(), 1u);
    window->close();
}

TEST_F(Flows, TheSampleIsMadeWithoutAPanelBesideTheHelpWindowItsItemDisabledMeanwhile) {
    // Takes the name "Sample" in advance, so the new project has to go to "Sample 2" and the
    // existing folder is left alone.
    fs::create_directories(home() / "Projects" / "Sample");
    auto* welcome = app->showWelcome();
    auto* bar = MenuBar::of(*welcome);
    app->perform(kit::Command::createSampleProject, welcome);
    // Refreshed before the event loop spins again, while the sample is still being made. The
    // item's state is brought up to date by refresh(), so it is called again once the window is
    // there.
    bar->refresh();
    EXPECT_FALSE(bar->action(kit::Command::createSampleProject)->isEnabled());
    ASSERT_TRUE(test::spinUntil([&] { return !app->projectWindows().empty(); }, 180000));
    bar->refresh();
    EXPECT_TRUE(bar->action(kit::Command::createSampleProject)->isEnabled());
    auto* window = app->projectWindows().front();
    EXPECT_EQ(window->folder(), home() / "Projects" / "Sample 2");
    EXPECT_TRUE(app->showHelp()->isVisible());
    window->close();
}

TEST_F(Flows, TwoWindowsArePlacedSideBySide) {
    QWidget left, right;
    // The widths add up to the whole area, 893 + 547 = 1440, and the right window starts at x 893
    // where the left one ends. Both keep the area's top, 25, and its full height.
    QuillmarApp::placeBeside(left, right, QRect(0, 25, 1440, 875));
    EXPECT_EQ(left.geometry(), QRect(0, 25, 893, 875));
    EXPECT_EQ(right.geometry(), QRect(893, 25, 547, 875));
    QWidget narrowLeft, narrowRight;
    narrowLeft.setGeometry(10, 10, 300, 200);
    QuillmarApp::placeBeside(narrowLeft, narrowRight, QRect(0, 0, 1000, 700));
    EXPECT_EQ(narrowLeft.geometry(), QRect(10, 10, 300, 200)) << "too narrow a screen moves nothing";
}

TEST_F(Flows, AnEveningAddressForAProjectWithoutItsScheduleRunsNothing) {
    auto alpha = project("Alpha");
    app->showWelcome();
    // The path is percent-encoded, a slash becoming %2F, so that characters with a meaning in an
    // address can't cut the query short.
    QString address = "quillmar://evening?project=" + QUrl::toPercentEncoding(QString::fromStdString(alpha.string()));
    app->handleArguments({address});
    EXPECT_TRUE(app->projectWindows().empty());
    // Nothing may be left waiting either, or a window opened on Alpha later could still pick the
    // request up.
    EXPECT_EQ(app->model().takeEveningRequest(alpha), std::nullopt);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].message, QStringLiteral("Can\u2019t Open That"));
    EXPECT_EQ(asked[0].informative, QStringLiteral("This address asks for the evening routine of Alpha, which isn\u2019t "
                                                   "scheduled on this computer. Nothing was run."));
}

// The scheduled address, as the systemd unit opens it: the user's units name the project, so the
// routine runs in the window that has it open, without bringing that window forward.
TEST_F(Flows, AScheduledEveningAddressRunsInTheWindowThatHasTheProjectAndLeavesTheFrontWindowInFront) {
    // Qt keeps the configuration folder it first found for its own settings and writes them on
    // quitting: the folder lasts as long as the program.
    const fs::path config = test::freshProgramFolder("evening-config");
    fs::create_directories(config);
    const QByteArray previous = qgetenv("XDG_CONFIG_HOME");
    // Set before defaultFolder() is asked, since the units folder is expected to lie under it.
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(config.string()));
    auto alpha = project("Alpha");
    auto beta = project("Beta");
    const fs::path units = kit::EveningAgent::defaultFolder();
    // Stops the test before install() if the folder is not under the scratch configuration, so
    // that no unit is written into the user's own.
    ASSERT_TRUE(units.string().starts_with(config.string())) << units;
    // The function passed last does nothing, so whatever install() hands to it has no effect on
    // the computer.
    kit::EveningAgent{alpha}.install({21, 0}, kit::EveningRoutine::Days::weekdays, units,
                                     [](const std::vector<std::string>&) {});
    auto* a = app->showProject(alpha);
    auto* b = app->showProject(beta);
    ASSERT_TRUE(a && b);
    ASSERT_TRUE(test::spinUntil([&] { return a->project()->hasStarted() && b->project()->hasStarted(); }, 120000));
    // Beta is brought to the front so that the check at the end means something: had Alpha been
    // active already, a routine that wrongly raised its window would go unnoticed.
    b->activateWindow();
    ASSERT_TRUE(test::spinUntil([&] { return app->activeProjectWindow() == b; }, 3000));

    QString address = "quillmar://evening?project=" + QUrl::toPercentEncoding(QString::fromStdString(alpha.string()));
    app->handleArguments({address});
    EXPECT_TRUE(asked.empty()) << (asked.empty() ? "" : asked[0].informative.toStdString());
    EXPECT_EQ(app->model().takeEveningRequest(alpha), std::nullopt) << "the window with the project took it";
    EXPECT_EQ(app->projectWindows().size(), 2u);
    EXPECT_EQ(app->activeProjectWindow(), b);
    a->close();
    b->close();
    // qgetenv gives a null array for an unset variable and an empty one for a variable set to
    // nothing, so isNull() restores either case exactly.
    if (previous.isNull()) qunsetenv("XDG_CONFIG_HOME");
    else qputenv("XDG_CONFIG_HOME", previous);
}

TEST_F(Flows, TheWindowTitleShowsItsJobsProgress) {
    auto alpha = project("Alpha");
    auto* window = app->showProject(alpha);
    auto& dock = kit::DockProgress::shared();
    // Five seconds in the past, because a job's progress is shown only after it has run for a
    // short while; one started now could leave the title unchanged.
    auto started = std::chrono::system_clock::now() - std::chrono::seconds(5);
    dock.report(alpha / "searches" / "s1", started, core::RunProgress{core::RunPhase::trials, 42, 100});
    EXPECT_EQ(window->windowTitle(), "Alpha \u2014 42%");
    // Beta's job stands at 1 of 10, so a title that followed any job would turn to 10% here.
    dock.report(project("Beta") / "runs" / "r", started, core::RunProgress{core::RunPhase::simulate, 1, 10});
    EXPECT_EQ(window->windowTitle(), "Alpha \u2014 42%") << "another project's job";
    dock.finish(alpha / "searches" / "s1");
    EXPECT_EQ(window->windowTitle(), "Alpha");
    // DockProgress is shared by the whole process, so Beta's job is finished as well and doesn't
    // stay behind for later tests.
    dock.finish(scratch / "Beta" / "runs" / "r");
    window->close();
}

TEST_F(Flows, TheNewProjectPanelListsTheDataWithItsYears) {
    kit::DataEntry early, sample;
    early.name = "Early";
    early.firstDate = core::Day{2001, 1, 2};
    early.lastDate = core::Day{2001, 12, 28};
    sample.name = "Sample";
    sample.firstDate = core::Day{2015, 1, 2};
    sample.lastDate = core::Day{2024, 12, 31};
    NewProjectDialog panel({early, sample}, std::string("Sample"), QString::fromStdString(scratch.path().string()));
    ASSERT_NE(panel.dataChoice(), nullptr);
    // The first and last dates both fall in 2001, so the year is written once; 2015 and 2024
    // differ and give a range.
    EXPECT_EQ(panel.dataChoice()->itemText(0), "Early (2001)");
    EXPECT_EQ(panel.dataChoice()->itemText(1), "Sample (2015\u20132024)");
    EXPECT_EQ(panel.chosenData(), std::optional<std::string>("Sample"));
    EXPECT_EQ(panel.windowTitle(), "New Project");
    EXPECT_EQ(panel.labelText(QFileDialog::FileName), "Project:");

    NewProjectDialog unknown({early, sample}, std::string("Gone"), QString());
    EXPECT_EQ(unknown.chosenData(), std::optional<std::string>("Early")) << "the first entry";
    // With no entries there is no combo box at all, so dataChoice() is null and has to be checked
    // before use.
    NewProjectDialog none({}, std::nullopt, QString());
    EXPECT_EQ(none.dataChoice(), nullptr);
    EXPECT_EQ(none.chosenData(), std::nullopt);
}

TEST_F(Flows, ChoosingTheProjectFileInTheOpenPanelOpensItsFolder) {
    auto alpha = project("Alpha");
    OpenProjectDialog panel(QString::fromStdString(alpha.string()));
    EXPECT_EQ(panel.windowTitle(), QStringLiteral("Open Project"));
    auto* message = panel.findChild<QLabel*>(QStringLiteral("panelMessage"));
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->text(), QStringLiteral("Choose a project folder."));
    // Selects the file inside the folder, not the folder itself. The window opened from it must
    // still report alpha, the folder, as its project.
    panel.selectFile(QString::fromStdString((alpha / kit::ProjectFile::fileName).string()));
    panel.accept();
    EXPECT_EQ(panel.result(), QDialog::Accepted);
    ASSERT_TRUE(panel.chosen());
    app->openStep(panel.chosen(), nullptr);
    ASSERT_EQ(app->projectWindows().size(), 1u);
    EXPECT_EQ(app->projectWindows().front()->folder(), alpha);
    app->projectWindows().front()->close();
}

}  // namespace
