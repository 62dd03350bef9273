// The windows come back where the person left them: a project window, the data library and help
// are opened with their keys, dragged to new places and sizes through the window manager, and the
// application quits with Ctrl+Q; the next launch shows the three again, each at its size and place.
#include <QApplication>
#include <QWindow>

#include "app/Shell/DataLibraryWindow.h"
#include "app/Shell/HelpWindow.h"
#include "drive/DriveFixture.h"

namespace qm::drive {
namespace {

class WindowPlaces : public DriveTest {
protected:
    template <class W>
    static W* shownWindow() {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* found = qobject_cast<W*>(w); found && found->isVisible()) return found;
        return nullptr;
    }
    static bool onScreen(QWidget* w) {
        return w && w->isVisible() && w->windowHandle() && w->windowHandle()->isExposed();
    }
    // Drags the window's title bar by `by`, then its bottom right corner by `grow`, as a person
    // moves and sizes a window; whether the window manager moved and sized it (by about that much:
    // its edges resist near the screen's and other windows' edges).
    static bool moveAndSize(QWidget* w, QPoint by, QPoint grow) {
        const QRect before = w->frameGeometry();
        const int titleMiddle = (w->frameGeometry().top() + w->geometry().top()) / 2;
        const QPoint title(w->frameGeometry().center().x(), titleMiddle);
        dragFromTo(title, title + by);
        if (!waitUntil([&] { return w->frameGeometry().topLeft() != before.topLeft(); }, 5000)) return false;
        settle(300);
        const QRect moved = w->frameGeometry();
        if (moved.size() != before.size()) return false;
        const QPoint corner = moved.bottomRight() - QPoint(1, 1);
        dragFromTo(corner, corner + grow);
        if (!waitUntil([&] { return w->frameGeometry().size() != moved.size(); }, 5000)) return false;
        settle(300);
        return w->frameGeometry().topLeft() == moved.topLeft();
    }
    struct Place {
        QRect frame, inner;
    };
    static Place placeOf(QWidget* w) { return {w->frameGeometry(), w->geometry()}; }
};

TEST_F(WindowPlaces, AProjectTheDataLibraryAndHelpComeBackAtTheirSizesAndPlaces) {
    const auto folder = test::ShellTest::project("Alpha");
    app::ProjectWindow* w = app->showProject(folder);
    ASSERT_NE(w, nullptr);
    w->setGeometry(QRect(80, 80, 1000, 640));
    ASSERT_TRUE(activate(w));
    ASSERT_TRUE(waitUntil([&] { return onScreen(w); }, 10000));

    press("Ctrl+Shift+L");
    ASSERT_TRUE(waitUntil([&] { return onScreen(shownWindow<app::DataLibraryWindow>()); }, 10000))
        << "Ctrl+Shift+L showed no data library window";
    auto* library = shownWindow<app::DataLibraryWindow>();
    library->setGeometry(QRect(420, 160, 900, 600));
    ASSERT_TRUE(activate(library));
    ASSERT_TRUE(moveAndSize(library, QPoint(90, 70), QPoint(60, 40))) << "the data library window didn't move or size";

    ASSERT_TRUE(activate(w));
    press("F1");
    ASSERT_TRUE(waitUntil([&] { return onScreen(shownWindow<app::HelpWindow>()); }, 10000)) << "F1 showed no help window";
    auto* help = shownWindow<app::HelpWindow>();
    help->setGeometry(QRect(560, 120, 900, 700));
    ASSERT_TRUE(activate(help));
    ASSERT_TRUE(moveAndSize(help, QPoint(-120, 50), QPoint(-80, -60))) << "the help window didn't move or size";

    ASSERT_TRUE(activate(w));
    ASSERT_TRUE(moveAndSize(w, QPoint(140, 90), QPoint(-120, -70))) << "the project window didn't move or size";

    const Place projectAt = placeOf(w), libraryAt = placeOf(library), helpAt = placeOf(help);
    ASSERT_TRUE(activate(w));
    press("Ctrl+Q");
    ASSERT_TRUE(waitUntil([&] { return quits == 1; }, 15000)) << "Ctrl+Q didn't quit";

    // The next launch, on the same home and settings.
    window = nullptr;
    app.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    SetUp();
    app->launch({}, false);

    ASSERT_TRUE(waitUntil([&] { return app->projectWindows().size() == 1 && onScreen(app->projectWindows().front()); }, 20000))
        << "the project window didn't come back";
    app::ProjectWindow* again = app->projectWindows().front();
    ASSERT_TRUE(waitUntil([&] { return onScreen(shownWindow<app::DataLibraryWindow>()); }, 10000))
        << "the data library window didn't come back";
    ASSERT_TRUE(waitUntil([&] { return onScreen(shownWindow<app::HelpWindow>()); }, 10000)) << "the help window didn't come back";
    auto* libraryAgain = shownWindow<app::DataLibraryWindow>();
    auto* helpAgain = shownWindow<app::HelpWindow>();
    // The window manager frames and places each window a moment after it shows. The frame is what
    // the person dragged; the window inside it must sit as it sat in that frame.
    struct Shown {
        const char* name;
        QWidget* window;
        Place was;
    };
    for (const Shown& s : {Shown{"project", again, projectAt}, Shown{"data library", libraryAgain, libraryAt},
                           Shown{"help", helpAgain, helpAt}}) {
        waitUntil([&] { return s.window->frameGeometry() == s.was.frame && s.window->geometry() == s.was.inner; }, 5000);
        settle(300);
        EXPECT_EQ(s.window->frameGeometry(), s.was.frame) << "the " << s.name << " window's frame";
        EXPECT_EQ(s.window->geometry(), s.was.inner) << "the " << s.name << " window";
    }
    window = again;
}

}  // namespace
}  // namespace qm::drive
