// F1 and a search typed at once: every key goes to the help window's search field, however long
// the window manager takes to make the help window active, and none acts on the window Help was
// asked from (its shortcuts, or the keys of its focused view).
#include <QLineEdit>
#include <QTreeWidget>

#include "app/Shell/HelpWindow.h"
#include "app/Shell/Navigator.h"
#include "drive/DriveFixture.h"

namespace qm::drive {
namespace {

class HelpTyping : public DriveTest {};

TEST_F(HelpTyping, KeysTypedRightAfterF1AreTheHelpSearch) {
    ASSERT_TRUE(sampleOnScreen());
    keepTrashInScratch();
    // The navigator has the focus with a script chosen: there Backspace and the Edit menu's Delete
    // (a shortcut) ask to move the script to the Trash, and letters move the choice.
    ASSERT_TRUE(clickNavigatorItem(QStringLiteral("rsi2_pullback")));
    ASSERT_TRUE(waitUntil([&] { return focusedIn<app::Navigator>() != nullptr; }, 5000));
    ASSERT_TRUE(waitUntil([&] { return project().selectedScript() && project().selectedScript()->name() == "rsi2_pullback"; }, 5000));
    const size_t scripts = project().scripts().size();

    // Every key reaches the server before the application has taken F1 in: "walkx", back over
    // the x (Left, then Delete), a slip and its Backspace.
    press("F1", 0);
    for (const char* key : {"w", "a", "l", "k", "x", "Left", "Delete", "z", "BackSpace"}) press(key, 0);

    app::HelpWindow* help = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* h = qobject_cast<app::HelpWindow*>(w); h && h->isVisible()) help = h;
            return help && help->isActiveWindow();
        },
        10000))
        << "the help window never became the active window";
    EXPECT_TRUE(waitUntil([&] { return help->searchField()->text() == QStringLiteral("walk"); }, 5000))
        << "the search field holds \"" << help->searchField()->text().toStdString() << "\"";
    EXPECT_EQ(help->model().query(), QStringLiteral("walk"));
    EXPECT_EQ(QApplication::focusWidget(), help->searchField()) << "typing goes on in the search field";

    // Typing on once the window is active adds to the same search.
    type(QStringLiteral("-forward"));
    EXPECT_TRUE(waitUntil([&] { return help->searchField()->text() == QStringLiteral("walk-forward"); }, 5000))
        << help->searchField()->text().toStdString();

    // Nothing reached the project window.
    settle(300);
    EXPECT_TRUE(asked.empty()) << "asked: " << asked.front().message.toStdString();
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "a question came up";
    EXPECT_EQ(project().scripts().size(), scripts);
    EXPECT_TRUE(listed("rsi2_pullback.qlm"));
    ASSERT_TRUE(project().selectedScript());
    EXPECT_EQ(project().selectedScript()->name(), "rsi2_pullback") << "the navigator's choice moved";
}

}  // namespace
}  // namespace qm::drive
