// The way into a project: the welcome window goes once a project is in front, whether its window
// is new or was open already, and shows at launch only when no project window came up, wholly on
// the screen. The navigator's strip: a click on the tab already shown goes back to its first page,
// as its shortcut does.
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QToolButton>

#include "app/Design/SelectorBar.h"
#include "app/Shell/DropArea.h"
#include "app/Shell/Navigator.h"
#include "app/Shell/ProjectPanels.h"
#include "app/Shell/WelcomeWindow.h"
#include "drive/DriveFixture.h"
#include "kit/Model/ProjectTabs.h"
#include "kit/Model/ProjectData.h"

namespace qm::drive {
namespace {

class WelcomeDrive : public DriveTest {
protected:
    // Runs `steps` on the open-project panel once it shows (its exec runs its own event loop
    // until it closes, so the click that opens it returns only then).
    static void whenPanelShows(std::function<void(app::OpenProjectDialog*)> steps) {
        auto* timer = new QTimer;
        auto started = std::make_shared<QElapsedTimer>();
        started->start();
        timer->setInterval(50);
        QObject::connect(timer, &QTimer::timeout, [timer, started, steps = std::move(steps)] {
            auto* panel = qobject_cast<app::OpenProjectDialog*>(QApplication::activeModalWidget());
            if ((!panel || !panel->isVisible()) && started->elapsed() < 20000) return;
            timer->stop();
            timer->deleteLater();
            if (panel) {
                settle(200);
                steps(panel);
            }
        });
        timer->start();
    }
    static bool wholeOnScreen(QWidget* w) {
        QScreen* screen = QGuiApplication::screenAt(w->frameGeometry().center());
        return screen && screen->availableGeometry().contains(w->frameGeometry());
    }
};

TEST_F(WelcomeDrive, OpeningAProjectWhoseWindowIsOpenBringsItForwardAndClosesTheWelcomeWindow) {
    const auto folder = sample();
    ASSERT_TRUE(onScreen(folder));
    app::WelcomeWindow* welcome = app->showWelcome();
    ASSERT_TRUE(activate(welcome));
    ASSERT_TRUE(wholeOnScreen(welcome));

    bool chose = false;
    QString chosen;
    whenPanelShows([&](app::OpenProjectDialog* panel) {
        const QString path = QString::fromStdString(folder.string());
        panel->setDirectory(path);
        waitUntil([&] { return panel->selectedFiles() == QStringList{path}; }, 10000);
        chosen = panel->selectedFiles().join(QStringLiteral(", "));
        chose = click(QStringLiteral("Open"), QAccessible::Button, panel);
    });
    ASSERT_TRUE(click(QStringLiteral("Open Project\u2026"), QAccessible::Button, welcome));
    ASSERT_TRUE(waitUntil([&] { return chose; }, 30000)) << "the panel's Open was never clicked";
    QStringList said;
    for (const auto& a : asked) said << a.message + QStringLiteral(": ") + a.informative;
    EXPECT_TRUE(waitUntil([&] { return !welcome->isVisible(); }, 10000))
        << "the welcome window stayed open; chosen " << chosen.toStdString() << "; asked " << said.join(" | ").toStdString();
    EXPECT_EQ(app->projectWindows().size(), 1u) << "a second window of the same project";
    EXPECT_TRUE(waitUntil([&] { return window->isActiveWindow(); }, 10000)) << "the project's window is not in front";

    // A folder dropped on the welcome window whose project is open does the same.
    welcome = app->showWelcome();
    ASSERT_TRUE(activate(welcome));
    emit welcome->dropArea()->dropped({QUrl::fromLocalFile(QString::fromStdString(folder.string()))});
    EXPECT_TRUE(waitUntil([&] { return !welcome->isVisible(); }, 10000)) << "the welcome window stayed open after the drop";
    EXPECT_EQ(app->projectWindows().size(), 1u);
}

TEST_F(WelcomeDrive, ALaunchThatOpensAProjectShowsNoWelcomeWindowOverIt) {
    const auto folder = sample();
    app->launch({QString::fromStdString(folder.string())}, false);
    ASSERT_TRUE(waitUntil([&] { return app->projectWindows().size() == 1; }, 30000));
    app::ProjectWindow* w = app->projectWindows().front();
    ASSERT_TRUE(waitUntil([&] { return w->windowHandle() && w->windowHandle()->isExposed(); }, 30000));
    settle(700);
    EXPECT_FALSE(app->welcomeWindow() && app->welcomeWindow()->isVisible()) << "the welcome window opened over the project";
    window = w;
    EXPECT_TRUE(waitUntil([&] { return model(w).projectData().openData().has_value(); }, 120000));
}

TEST_F(WelcomeDrive, ALaunchWithNoProjectShowsTheWelcomeWindowWhollyOnTheScreen) {
    app->launch({}, false);
    ASSERT_TRUE(waitUntil([&] { return app->welcomeWindow() && app->welcomeWindow()->isVisible(); }, 10000));
    app::WelcomeWindow* welcome = app->welcomeWindow();
    ASSERT_TRUE(waitUntil([&] { return welcome->windowHandle() && welcome->windowHandle()->isExposed(); }, 10000));
    // Once the window manager has framed it, it lies inside the screen's free area, in its middle.
    settle(800);
    EXPECT_TRUE(wholeOnScreen(welcome)) << "frame " << welcome->frameGeometry().x() << "," << welcome->frameGeometry().y() << " "
                                        << welcome->frameGeometry().width() << "x" << welcome->frameGeometry().height();
    const QRect area = welcome->screen()->availableGeometry();
    EXPECT_LE(std::abs(welcome->frameGeometry().center().y() - area.center().y()), area.height() / 4);
    EXPECT_TRUE(app->projectWindows().empty());
}

TEST_F(WelcomeDrive, AClickOnTheShownNavigatorTabGoesBackToItsFirstPageAsItsShortcutDoes) {
    ASSERT_TRUE(sampleOnScreen());
    kit::ProjectModel& m = project();
    auto* navigator = shown<app::Navigator>();
    ASSERT_NE(navigator, nullptr);
    QToolButton* runsTab = navigator->tabBar()->button(1);
    auto clickRuns = [&] { clickAt(runsTab->mapToGlobal(runsTab->rect().center())); };

    clickRuns();
    ASSERT_TRUE(waitUntil([&] { return m.tabs().navigator() == kit::NavigatorTab::runs && m.selection() == kit::SidebarItem::history(); }, 10000));
    // A study chosen among the runs keeps the Runs tab; a click on that tab goes back to the
    // runs themselves.
    const auto study = kit::SidebarItem::search("a study");
    for (const char* how : {"click", "Ctrl+Alt+2"}) {
        SCOPED_TRACE(how);
        m.setSelection(study);
        ASSERT_TRUE(waitUntil([&] { return m.tabs().navigator() == kit::NavigatorTab::runs && m.selection() == study; }, 10000));
        settle(200);
        if (std::string(how) == "click") clickRuns();
        else press(how);
        EXPECT_TRUE(waitUntil([&] { return m.selection() == kit::SidebarItem::history(); }, 10000))
            << "the Runs tab stayed on the study";
        EXPECT_EQ(m.tabs().navigator(), kit::NavigatorTab::runs);
    }
}

}  // namespace
}  // namespace qm::drive
