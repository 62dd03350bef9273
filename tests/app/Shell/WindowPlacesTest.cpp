// The windows come back as they stood: a launch opens the project, help and data library windows
// that were open at the last quit, each at the size and place it had; a window closed before the
// quit stays closed, and a project window opened again later opens where it was closed.
#include <gtest/gtest.h>

#include <QApplication>

#include "ShellFixture.h"
#include "app/App/WindowPlaces.h"
#include "app/Shell/DataLibraryWindow.h"
#include "app/Shell/HelpWindow.h"
#include "app/Shell/ProjectWindow.h"

using namespace qm;
using namespace qm::app;

namespace {

class WindowPlacesTest : public test::ShellTest {
protected:
    // The application quits as Quit quits it, and starts again on the same home and settings.
    void quitAndLaunchAgain() {
        const int before = quits;
        app->requestQuit();
        ASSERT_TRUE(test::spinUntil([&] { return quits == before + 1; }, 10000)) << "the quit never ended";
        app.reset();
        QCoreApplication::processEvents();
        SetUp();
        app->launch({}, false);
    }
    template <class W>
    static W* shownWindow() {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* found = qobject_cast<W*>(w); found && found->isVisible()) return found;
        return nullptr;
    }
};

TEST_F(WindowPlacesTest, TheWindowsOpenAtQuitComeBackWhereTheyStood) {
    const auto alpha = project("Alpha");
    // Sizes and places inside the offscreen screen (800 × 600), none of them the window's first.
    ProjectWindow* w = app->showProject(alpha);
    ASSERT_NE(w, nullptr);
    const QRect projectPlace(0, 36, ProjectWindow::minimumWindowWidth, 560);
    w->setGeometry(projectPlace);
    HelpWindow* help = app->showHelp();
    const QRect helpPlace(70, 36, 650, 560);
    help->setGeometry(helpPlace);
    DataLibraryWindow* library = app->showDataLibrary();
    const QRect libraryPlace(0, 50, 820, 530);
    library->setGeometry(libraryPlace);

    quitAndLaunchAgain();

    ASSERT_EQ(app->projectWindows().size(), 1u);
    EXPECT_EQ(app->projectWindows().front()->geometry(), projectPlace);
    auto* helpAgain = shownWindow<HelpWindow>();
    ASSERT_NE(helpAgain, nullptr) << "the help window open at the quit didn't come back";
    EXPECT_EQ(helpAgain->geometry(), helpPlace);
    auto* libraryAgain = shownWindow<DataLibraryWindow>();
    ASSERT_NE(libraryAgain, nullptr) << "the data library window open at the quit didn't come back";
    EXPECT_EQ(libraryAgain->geometry(), libraryPlace);
    EXPECT_EQ(app->dataLibraryWindow(), libraryAgain) << "the one data library window";
    EXPECT_EQ(app->showHelp(), helpAgain) << "the one help window";

    // Help closed and the library moved before the next quit: only the library comes back, at its
    // new place; help, asked for again, opens where it was closed.
    const QRect helpClosedAt(12, 40, 700, 560);
    helpAgain->setGeometry(helpClosedAt);
    helpAgain->close();
    const QRect libraryMoved(0, 70, 840, 520);
    libraryAgain->setGeometry(libraryMoved);

    quitAndLaunchAgain();

    EXPECT_EQ(shownWindow<HelpWindow>(), nullptr) << "a window closed before the quit stays closed";
    ASSERT_NE(shownWindow<DataLibraryWindow>(), nullptr);
    EXPECT_EQ(shownWindow<DataLibraryWindow>()->geometry(), libraryMoved);
    EXPECT_EQ(app->showHelp()->geometry(), helpClosedAt);
}

TEST_F(WindowPlacesTest, AProjectWindowOpensWhereItWasLastClosed) {
    const auto alpha = project("Alpha"), beta = project("Beta");
    ProjectWindow* a = app->showProject(alpha);
    ProjectWindow* b = app->showProject(beta);
    ASSERT_TRUE(a && b);
    const QRect alphaPlace(0, 36, ProjectWindow::minimumWindowWidth, 560), betaPlace(0, 40, ProjectWindow::minimumWindowWidth, 560);
    a->setGeometry(alphaPlace);
    b->setGeometry(betaPlace);
    a->close();
    b->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(app->projectWindows().empty());

    // Each folder's own place, whichever opens first.
    EXPECT_EQ(app->showProject(beta)->geometry(), betaPlace);
    EXPECT_EQ(app->showProject(alpha)->geometry(), alphaPlace);
}

}  // namespace
