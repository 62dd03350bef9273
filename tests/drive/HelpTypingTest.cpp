// The Help menu walked by keys: opened with Alt+H it takes what is typed in its search, lists each
// heading once, Down moves from the field to the results and Return opens the one it stands on.
// F1 and a search typed at once: every key goes to the help window's search field, however long
// the window manager takes to make the help window active, and none acts on the window Help was
// asked from (its shortcuts, or the keys of its focused view).
#include <QLineEdit>
#include <QMenu>
#include <QSet>
#include <QTreeWidget>

#include "app/Help/HelpMenuSearch.h"

#include "app/Shell/Navigator.h"
#include "drive/DriveFixture.h"
#include "drive/HelpShown.h"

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
            help = shownHelpWindow();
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

TEST_F(HelpTyping, TheHelpMenuOpenedByKeysSearchesAndOpensAHeading) {
    ASSERT_TRUE(sampleOnScreen());
    press("Alt+h");
    QMenu* menu = nullptr;
    app::HelpMenuSearch* search = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
            menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            search = menu ? menu->findChild<app::HelpMenuSearch*>() : nullptr;
            return search && QApplication::focusWidget() == search->field();
        },
        10000))
        << "the Help menu opened with its search field holding the keys";
    type(QStringLiteral("stop"));
    ASSERT_TRUE(waitUntil([&] { return search->shownTitles().contains(QStringLiteral("stop")); }, 10000))
        << search->shownTitles().join(QStringLiteral(", ")).toStdString();
    const QStringList stops = search->shownTitles();
    EXPECT_EQ(QSet<QString>(stops.begin(), stops.end()).size(), stops.size()) << "each heading once: " << stops.join(QStringLiteral(", ")).toStdString();

    for (int i = 0; i < 4; ++i) press("BackSpace", 0);
    type(QStringLiteral("lockbox"));
    ASSERT_TRUE(waitUntil([&] { return search->shownTitles().value(0) == QStringLiteral("The lockbox"); }, 10000))
        << search->shownTitles().join(QStringLiteral(", ")).toStdString();
    press("Down");
    ASSERT_TRUE(waitUntil([&] { return menu->activeAction() && menu->activeAction()->text() == QStringLiteral("The lockbox"); }, 5000));
    press("Return");
    app::HelpWindow* help = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
            help = shownHelpWindow();
            return help != nullptr;
        },
        10000));
    const auto wanted = kit::HelpHeading::search("lockbox", kit::HelpHeading::all(help->model().topics()), 1);
    ASSERT_EQ(wanted.size(), 1u);
    ASSERT_TRUE(waitUntil([&] { return help->model().selection() && help->model().selection()->id == wanted.front().section; }, 5000));
    EXPECT_EQ(help->model().selection()->topic, wanted.front().topic);
}

// In the help window the keys go on from the search into its results: Down stands on the first
// result and shows it, Down again the next.
TEST_F(HelpTyping, DownFromTheHelpSearchWalksItsResults) {
    ASSERT_TRUE(sampleOnScreen());
    press("F1");
    app::HelpWindow* help = activeHelpWindow();
    ASSERT_NE(help, nullptr);
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == help->searchField(); }, 10000));
    type(QStringLiteral("stop"));
    ASSERT_TRUE(waitUntil([&] { return help->model().results().size() >= 2 && help->results()->count() >= 2; }, 10000));
    const auto results = help->model().results();
    press("Down");
    ASSERT_TRUE(waitUntil([&] { return help->model().selection() == results[0].item; }, 5000))
        << "Down from the search shows its first result";
    EXPECT_EQ(QApplication::focusWidget(), help->results());
    press("Down");
    EXPECT_TRUE(waitUntil([&] { return help->model().selection() == results[1].item; }, 5000));
    EXPECT_EQ(help->searchField()->text(), QStringLiteral("stop")) << "choosing a result keeps the search";
}

}  // namespace
}  // namespace qm::drive
