#pragma once
// What drive tests use to work the application as a person does, on the X server that the test
// main starts: keys typed and clicks made through the server (XTest), controls found by their
// accessible names in the windows' accessibility tree (what a screen reader is given), the
// clipboard read by another X client, and the screen's picture when a test fails.
#include <QAccessible>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/types.h>
#include <vector>

class QWidget;
class QAccessibleInterface;

namespace qm::drive {

// An X server of the test's own (Xvfb, 1600×1000) with openbox managing its windows; DISPLAY
// names it once started.
class Display {
public:
    ~Display() { stop(); }
    bool start();
    void stop();
    const std::string& failure() const { return failure_; }

private:
    pid_t server_ = -1;
    pid_t windowManager_ = -1;
    std::string failure_;
};

// Saves the screen's picture as <build>/drive-failures/<suite>.<test>.png at a test's first
// failure, while its windows still show.
class PictureOnFailure : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo& info) override {
        taken_ = false;
        name_ = std::string(info.test_suite_name()) + "." + info.name();
    }
    void OnTestPartResult(const ::testing::TestPartResult& result) override;

    bool taken_ = false;
    std::string name_;
};

// Qt's warnings, and worse, that the application prints: recorded (and still printed) from the
// moment `install` is called, so that a drive test fails on any (see DriveTest).
struct QtWarnings {
    static void install();
    // The messages recorded since the last call, in order, each with its logging category.
    static std::vector<std::string> take();
};

// ---- Input: everything goes through the X server to whichever window and widget has focus ----

// Lets the application take in what the server has delivered (a short spin of its event loop).
void settle(int ms = 40);
// Runs the application's event loop until `done` holds or `ms` pass; whether it holds.
bool waitUntil(const std::function<bool()>& done, int ms = 30000);
// A key with modifiers, written "Ctrl+Shift+N", "Down", "Return", "Escape", "Ctrl+minus",
// "Ctrl+equal", "Ctrl+period", "Alt+2": modifiers Ctrl, Shift, Alt; the key an X key name or one
// character. The application is then given `settleMs` to take it in (a caller that waits for what
// the key does gives it none).
void press(const QString& chord, int settleMs = 40);
// Types text key by key ("\n" presses Return, "\t" Tab), with Shift where a character needs it.
void type(const QString& text);
// A click (or a double click) of the left button at a point of the screen, holding modifiers.
void clickAt(QPoint global, Qt::KeyboardModifiers modifiers = Qt::NoModifier, bool twice = false);
void rightClickAt(QPoint global);
// Presses the left button at `from`, moves in steps to `to` and lets go there.
void dragFromTo(QPoint from, QPoint to);
// Turns the mouse wheel over a point of the screen: `notches` towards the user (the text moves
// up, as scrolling down does) when positive, away when negative.
void wheelAt(QPoint global, int notches);

// ---- Finding controls by accessible name ----

// The first shown element with that accessible name (and role, unless NoRole), searched in the
// open popup menu, then the active window, then the other shown windows (or only in `within`).
QAccessibleInterface* find(const QString& name, QAccessible::Role role = QAccessible::NoRole,
                           QWidget* within = nullptr);
// Every shown element of a role (under `within`, or in every shown window).
std::vector<QAccessibleInterface*> findAll(QAccessible::Role role, QWidget* within = nullptr);
// Waits for the element to be shown.
QAccessibleInterface* waitFor(const QString& name, QAccessible::Role role = QAccessible::NoRole,
                              QWidget* within = nullptr, int ms = 30000);
// Clicks the middle of the named element (waiting for it); false when it never showed.
bool click(const QString& name, QAccessible::Role role = QAccessible::NoRole, QWidget* within = nullptr,
           Qt::KeyboardModifiers modifiers = Qt::NoModifier);
bool click(QAccessibleInterface* element, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
bool isEnabled(QAccessibleInterface* element);
// The widget an element is, or is drawn in.
QWidget* widgetOf(QAccessibleInterface* element);
// The names of the element's direct children (for messages).
QStringList childNames(QAccessibleInterface* element);

// ---- Menus of the menu bar, reached by clicks ----

struct MenuEntry {
    QString title;
    bool enabled = false;
    bool checked = false;
};
// Opens the menu of `window`'s menu bar titled `menu` by clicking its title; the open popup, or
// null.
QWidget* openMenu(QWidget* window, const QString& menu);
// Clicks the item `item` of that menu (`path` may name submenus on the way, "Export/For Python…").
// False (and the menu closed) when the item is missing or disabled.
bool chooseMenu(QWidget* window, const QString& menu, const QString& path);
// The items of an open menu as they show: no separators, nothing hidden.
std::vector<MenuEntry> popupEntries(QWidget* popup);
// The menu's items (separators left out) as they show when it opens; the menu is closed again.
std::vector<MenuEntry> menuEntries(QWidget* window, const QString& menu);
// Runs `steps` once a popup menu shows. A button's menu or a context menu runs its own event
// loop until it closes, so the click that opens it returns only then: call this before that click,
// and `steps` (choosing an item) runs inside the menu's loop.
void whenPopupShows(std::function<void(QWidget* popup)> steps, int ms = 10000);
// Closes any open popup menu with Escape.
void closeMenus();

// ---- Other applications on the screen ----

// A plain window of another X client (as another application's window is), shown at `where`
// once `show` returns true. A click on it takes the focus from the application.
class OtherWindow {
public:
    explicit OtherWindow(QRect where) : where_(where) {}
    ~OtherWindow();
    bool show();
    QRect rect() const { return where_; }

private:
    QRect where_;
    void* connection_ = nullptr;
    unsigned long window_ = 0;
};

// The desktop's notification server (dunst) drawing its notices on the test's X server, on a
// session bus of the test's own; a left click on a notice invokes its action, as on a desktop.
class NotificationServer {
public:
    ~NotificationServer() { stop(); }
    // Starts the bus and the server; false (with `failure`) when either is missing.
    bool start();
    void stop();
    const QString& busAddress() const { return address_; }
    const std::string& failure() const { return failure_; }
    // The shown notice windows, on the screen, top first.
    std::vector<QRect> notices() const;

private:
    pid_t bus_ = -1;
    pid_t server_ = -1;
    QString address_;
    std::string failure_;
    std::string config_;
    std::string scratch_;
};

// ---- Reading back ----

// The text the clipboard holds, asked by another X client (xclip); empty when nobody owns it.
QString clipboardText();
// Saves the screen's picture; whether it was written.
bool saveScreen(const std::string& file);

}  // namespace qm::drive
