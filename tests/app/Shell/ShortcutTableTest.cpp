// No two actions of a window answer to the same key, on this desktop and with the standard keys
// of KDE and GNOME.
#include <gtest/gtest.h>

#include <QAction>
#include <QMainWindow>
#include <QMenuBar>
#include <QTest>
#include <map>
#include <set>

#include "ShellFixture.h"
#include "app/Shell/DataLibraryWindow.h"
#include "app/Shell/MenuBar.h"
#include "app/Shell/ProjectWindow.h"
#include "app/Shell/Shortcuts.h"
#include "kit/App/MenuTable.h"

using namespace qm;
using namespace qm::app;

namespace {

// The standard keys the menus use, as KDE and GNOME bind them.
const std::map<std::string, std::vector<const char*>> kdeKeys = {
    {"std:Undo", {"Ctrl+Z"}},           {"std:Redo", {"Ctrl+Shift+Z"}},
    {"std:Cut", {"Ctrl+X", "Shift+Del"}}, {"std:Copy", {"Ctrl+C", "Ctrl+Ins"}},
    {"std:Paste", {"Ctrl+V", "Shift+Ins"}}, {"std:Delete", {"Del"}},
    {"std:SelectAll", {"Ctrl+A"}},      {"std:Find", {"Ctrl+F"}},
    {"std:Back", {"Alt+Left", "Back"}},  {"std:Forward", {"Alt+Right", "Forward"}},
};
// A std: name used by a menu item must have an entry here and in kdeKeys: expectNoClash stops at
// the first name it can't find. Names no item uses do no harm.
const std::map<std::string, std::vector<const char*>> gnomeKeys = {
    {"std:Undo", {"Ctrl+Z"}},           {"std:Redo", {"Ctrl+Shift+Z"}},
    {"std:Cut", {"Ctrl+X", "Shift+Del"}}, {"std:Copy", {"Ctrl+C", "Ctrl+Ins"}},
    {"std:Paste", {"Ctrl+V", "Shift+Ins"}}, {"std:Delete", {"Del"}},
    {"std:SelectAll", {"Ctrl+A"}},      {"std:Find", {"Ctrl+F"}},
    {"std:Back", {"Alt+Left", "Back"}},  {"std:Forward", {"Alt+Right", "Forward"}},
};
// Walks the item tree depth first and appends the items that have keys, a parent ahead of its
// children. The pointers lead into the vector passed in, so that vector must outlive their use.
void collect(const std::vector<kit::MenuItem>& items, std::vector<const kit::MenuItem*>& out) {
    for (const auto& item : items) {
        if (item.kind == kit::MenuItem::Kind::separator) continue;
        // An item without keys is left out, but its children are still searched, so a plain
        // submenu title doesn't hide the keys below it.
        if (!item.keys.empty()) out.push_back(&item);
        collect(item.children, out);
    }
}

// The pointers stay good only as long as the items that menus() hands out, since nothing is copied
// here.
std::vector<const kit::MenuItem*> keyedItems() {
    std::vector<const kit::MenuItem*> out;
    for (const auto& menu : kit::MenuTable::menus()) collect(menu.items, out);
    return out;
}

// Every key of every item under a desktop's bindings; a clash names both items.
void expectNoClash(const std::string& desktop, const std::map<std::string, std::vector<const char*>>* standard) {
    // Maps a key's portable text to the title of the first item that has it. It starts empty on
    // each call, so bindings of different desktops are never held against each other.
    std::map<QString, std::string> owner;
    for (const auto* item : keyedItems()) {
        QList<QKeySequence> keys;
        // Only std: names are looked up in the given table. Other keys, and every key when
        // standard is null, are resolved by Shortcuts::sequences.
        if (standard && item->keys.starts_with("std:")) {
            auto found = standard->find(item->keys);
            // A failed ASSERT returns from this function only, so the test still goes on to the
            // next desktop.
            ASSERT_NE(found, standard->end()) << item->keys;
            for (const char* k : found->second) keys << QKeySequence(k, QKeySequence::PortableText);
        } else {
            keys = Shortcuts::sequences(item->keys);
        }
        // Without this check an item that resolves to no key would pass unnoticed, as the loop
        // below would have nothing to compare.
        ASSERT_FALSE(keys.isEmpty()) << item->title << " has no key on " << desktop;
        for (const auto& key : keys) {
            QString text = key.toString(QKeySequence::PortableText);
            // Empty texts would all land on one map entry and be reported as clashes, hiding the
            // real trouble of a key without a text.
            ASSERT_FALSE(text.isEmpty()) << item->keys;
            // emplace keeps the first owner. If two items had Ctrl+N, the second would get added
            // == false and it->second would still be the first one's title. One item listing the
            // same key twice counts as a clash too.
            auto [it, added] = owner.emplace(text, item->title);
            EXPECT_TRUE(added) << desktop << ": " << text.toStdString() << " is both " << it->second << " and "
                               << item->title;
        }
    }
}

TEST(ShortcutTable, NoTwoItemsShareAKeyOnAnyDesktop) {
    expectNoClash("this desktop", nullptr);
    expectNoClash("KDE", &kdeKeys);
    expectNoClash("GNOME", &gnomeKeys);
}

// Keys the default bindings of the common window managers take before an application sees them
// (openbox, KWin, Mutter, Xfwm; Super combinations left out, as no item uses Super).
const char* const windowManagerKeys[] = {
    // openbox
    "Ctrl+Alt+Left", "Ctrl+Alt+Right", "Ctrl+Alt+Up", "Ctrl+Alt+Down", "Shift+Alt+Left", "Shift+Alt+Right",
    "Shift+Alt+Up", "Shift+Alt+Down", "Alt+F4", "Alt+Esc", "Alt+Space", "Alt+Print", "Alt+Tab", "Alt+Shift+Tab",
    "Ctrl+Alt+Tab", "Print",
    // KWin
    "Alt+`", "Alt+F2", "Alt+F3", "Alt+F8", "Ctrl+F1", "Ctrl+F2", "Ctrl+F3", "Ctrl+F4", "Ctrl+F7", "Ctrl+F8",
    "Ctrl+F9", "Ctrl+F10", "Ctrl+F12", "Ctrl+Alt+Esc", "Ctrl+Alt+Del", "Ctrl+Alt+L", "Alt+Shift+F12", "Ctrl+Esc",
    "Ctrl+Alt+Shift+PgUp", "Ctrl+Alt+Shift+PgDown", "Ctrl+Alt+Shift+Del",
    // Mutter
    "Alt+F1", "Alt+F5", "Alt+F7", "Alt+F10", "Ctrl+Alt+Shift+Left", "Ctrl+Alt+Shift+Right", "Ctrl+Alt+Shift+Up",
    "Ctrl+Alt+Shift+Down", "Ctrl+Alt+Shift+Tab", "Ctrl+Alt+T", "Shift+Print",
    // Xfwm
    "Alt+F6", "Alt+F9", "Alt+F11", "Alt+F12", "Alt+Insert", "Alt+Del", "Ctrl+Alt+D", "Ctrl+Alt+Home", "Ctrl+Alt+End",
    "Shift+Alt+PgUp", "Shift+Alt+PgDown", "Ctrl+F5", "Ctrl+F6", "Ctrl+F11", "Ctrl+Shift+Esc",
};

TEST(ShortcutTable, NoItemAnswersToAKeyAWindowManagerTakes) {
    std::set<QString> taken;
    // Both sides are compared as portable text, which has one order for the modifiers. The list
    // can therefore write both Shift+Alt+Left and Alt+Shift+Tab.
    for (const char* k : windowManagerKeys) taken.insert(QKeySequence(k, QKeySequence::PortableText).toString(QKeySequence::PortableText));
    // Standard keys are taken as this desktop binds them; the KDE and GNOME tables play no part
    // here.
    for (const auto* item : keyedItems())
        for (const auto& key : Shortcuts::sequences(item->keys))
            EXPECT_FALSE(taken.count(key.toString(QKeySequence::PortableText)))
                << item->title << ": " << key.toString(QKeySequence::PortableText).toStdString()
                << " goes to the window manager";
}

TEST(ShortcutTable, TheKeysAreTheTableOfTheMenus) {
    std::map<std::string, std::string> keys;
    // Keyed by title, so of two items with the same title the later one's keys remain. The text is
    // kept as the table writes it, not parsed.
    for (const auto* item : keyedItems()) keys[item->title] = item->keys;
    // Titles must match exactly, ellipsis included. An item of the menus that isn't listed here
    // goes unchecked.
    const std::pair<const char*, const char*> expected[] = {
        {"New Script", "Ctrl+N"},          {"New Portfolio", "Ctrl+Alt+N"},
        {"New Project\u2026", "Ctrl+Shift+N"}, {"Open Project\u2026", "Ctrl+O"},
        {"Open Quickly\u2026", "Ctrl+Shift+O"}, {"Import Broker File\u2026", "Ctrl+Shift+I"},
        {"Close Window", "Ctrl+W"},        {"Quit", "Ctrl+Q"},
        {"Find and Replace\u2026", "Ctrl+H"}, {"Find Next", "F3"},
        {"Find Previous", "Shift+F3"},     {"Use Selection for Find", "Ctrl+E"},
        {"Newer Run", "Ctrl+Alt+PgUp"},    {"Older Run", "Ctrl+Alt+PgDown"},
        {"Project", "Ctrl+Alt+1"},         {"Data", "Ctrl+Alt+4"},
        {"Summary", "Ctrl+1"},             {"Orders", "Ctrl+8"},
        {"Hide Editor", "Ctrl+Shift+E"},   {"Run Settings", "Alt+1"},
        {"Holdings", "Alt+5"},             {"Full Screen", "F11"},
        {"Show Quick Help", "Shift+F1"},   {"Jump to Definition", "Ctrl+Alt+J"},
        {"Jump to Next Issue", "Ctrl+'"},  {"Jump to Previous Issue", "Ctrl+Shift+'"},
        {"Increase Param Value", "Alt+Up"}, {"Decrease Param Value", "Alt+Down"},
        {"Fix All Issues", "Ctrl+Alt+F"},  {"Rename\u2026", "Ctrl+Alt+E"},
        {"Shift Right", "Ctrl+]"},         {"Shift Left", "Ctrl+["},
        {"Move Line Up", "Ctrl+Alt+["},    {"Move Line Down", "Ctrl+Alt+]"},
        {"Comment Selection", "Ctrl+/"},   {"Run", "Ctrl+R"},
        {"Scan Candidates", "Ctrl+Shift+R"}, {"Optimize", "Ctrl+Alt+R"},
        {"Cancel Run", "Ctrl+."},          {"Minimize", "Ctrl+M"},
        {"Welcome to Quillmar", "Ctrl+Shift+1"}, {"Data Library", "Ctrl+Shift+L"},
        {"Quillmar Help", "F1"},
    };
    // A title missing from the menus gives an empty string through operator[], so a renamed item
    // fails here as a wrong key.
    for (auto [title, key] : expected) EXPECT_EQ(keys[title], key) << title;
}

class WindowKeys : public test::ShellTest {};

TEST_F(WindowKeys, AProjectWindowsActionsAnswerToDistinctKeys) {
    auto* window = app->showProject(project("Alpha"));
    ASSERT_NE(window, nullptr);
    std::map<QString, QString> owner;
    // The search goes through all descendants, so two separate actions with the same key clash
    // even if their texts are equal.
    for (QAction* action : window->findChildren<QAction*>()) {
        for (const auto& key : action->shortcuts()) {
            auto [it, added] = owner.emplace(key.toString(QKeySequence::PortableText), action->text());
            EXPECT_TRUE(added) << key.toString().toStdString() << ": " << it->second.toStdString() << " and "
                               << action->text().toStdString();
        }
    }
    // Guards against passing on a window whose actions have few or no keys.
    EXPECT_GT(owner.size(), 50u);
}

TEST_F(WindowKeys, AKeyReachesItsItem) {
    auto* window = app->showProject(project("Alpha"));
    QApplication::setActiveWindow(window);
    // Qt matches a window's shortcuts only while that window is active, so the key must wait for
    // this.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    auto libraryShown = [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<DataLibraryWindow*>(w) && w->isVisible()) return true;
        return false;
    };
    // The library must be hidden beforehand, or the check after the key would prove nothing.
    ASSERT_FALSE(libraryShown());
    // Ctrl+Shift+L is the key the table test expects for Data Library. The result is checked right
    // after, so the window has to be visible by the time keyClick returns.
    QTest::keyClick(window, Qt::Key_L, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(libraryShown());
}

}  // namespace
