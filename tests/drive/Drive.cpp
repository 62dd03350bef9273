#include "drive/Drive.h"

#include <QAccessibleInterface>
#include <QApplication>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QMenu>
#include <QMenuBar>
#include <QMainWindow>
#include <QPointer>
#include <QProcess>
#include <QTimer>
#include <memory>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <mutex>
#include <utility>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/SampleRun.h"
#include "support/SpinUntil.h"

// Xlib last: its macros (None, Bool, KeyPress, …) would clash with Qt's names.
#include <X11/XKBlib.h>
#include <X11/Xutil.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace qm::drive {

namespace {

pid_t spawn(const std::vector<std::string>& argv, int keepFd = -1) {
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    // The child ends with the test, whatever way the test ends.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    const int null = ::open("/dev/null", O_RDWR);
    if (null >= 0) {
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
    }
    for (int fd = 3; fd < 1024; ++fd)
        if (fd != keepFd) ::close(fd);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    ::_exit(127);
}

void end(pid_t& pid) {
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    for (int i = 0; i < 100; ++i) {
        if (::waitpid(pid, nullptr, WNOHANG) == pid) {
            pid = -1;
            return;
        }
        ::usleep(20000);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    pid = -1;
}

// The test's own connection to the server, for the input it sends.
::Display* xdisplay() {
    static ::Display* d = XOpenDisplay(nullptr);
    return d;
}

void flush() {
    XSync(xdisplay(), False);
}

KeyCode keycode(KeySym sym) { return XKeysymToKeycode(xdisplay(), sym); }

void key(KeySym sym, bool down) {
    const KeyCode code = keycode(sym);
    if (code == 0) {
        ADD_FAILURE() << "no key on the keyboard gives the X key " << XKeysymToString(sym);
        return;
    }
    XTestFakeKeyEvent(xdisplay(), code, down ? True : False, CurrentTime);
}

// The X key of a character, and whether Shift is needed for it on this keyboard.
std::pair<KeySym, bool> keyOf(QChar c) {
    if (c == u'\n') return {XK_Return, false};
    if (c == u'\t') return {XK_Tab, false};
    if (c == u' ') return {XK_space, false};
    const KeySym sym = c.unicode() < 0x100 ? KeySym(c.unicode()) : KeySym(0x01000000 | c.unicode());
    const KeyCode code = keycode(sym);
    if (code == 0) return {sym, false};
    return {sym, XkbKeycodeToKeysym(xdisplay(), code, 0, 0) != sym};
}

KeySym keyNamed(const QString& name) {
    if (name.size() == 1) return keyOf(name.at(0)).first;
    static const std::map<QString, QString> aliases = {
        {"Esc", "Escape"}, {"Enter", "Return"}, {"Del", "Delete"}, {"PgUp", "Prior"}, {"PgDown", "Next"},
        {"Backspace", "BackSpace"},
    };
    auto alias = aliases.find(name);
    const QByteArray x = (alias == aliases.end() ? name : alias->second).toLatin1();
    return XStringToKeysym(x.constData());
}

void withModifiers(Qt::KeyboardModifiers modifiers, bool down) {
    if (modifiers & Qt::ControlModifier) key(XK_Control_L, down);
    if (modifiers & Qt::ShiftModifier) key(XK_Shift_L, down);
    if (modifiers & Qt::AltModifier) key(XK_Alt_L, down);
}

// The shown top-level windows to search: the open popup first, then the active window.
std::vector<QWidget*> shownWindows() {
    std::vector<QWidget*> windows;
    if (QWidget* popup = QApplication::activePopupWidget()) windows.push_back(popup);
    if (QWidget* active = QApplication::activeWindow()) windows.push_back(active);
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && std::find(windows.begin(), windows.end(), w) == windows.end()) windows.push_back(w);
    return windows;
}

bool shown(QAccessibleInterface* e) {
    if (!e || !e->isValid()) return false;
    const auto state = e->state();
    return !state.invisible;
}

// Walks the element and its shown descendants until `visit` answers true; the element it stopped at.
QAccessibleInterface* walk(QAccessibleInterface* e, const std::function<bool(QAccessibleInterface*)>& visit,
                           int depth = 0) {
    if (!shown(e) || depth > 60) return nullptr;
    if (visit(e)) return e;
    const int n = std::min(e->childCount(), 4000);
    for (int i = 0; i < n; ++i)
        if (auto* found = walk(e->child(i), visit, depth + 1)) return found;
    return nullptr;
}

QAccessibleInterface* findIn(const std::vector<QWidget*>& windows, const std::function<bool(QAccessibleInterface*)>& match) {
    for (QWidget* w : windows)
        if (auto* found = walk(QAccessible::queryAccessibleInterface(w), match)) return found;
    return nullptr;
}

QMenuBar* menuBarOf(QWidget* window) {
    if (auto* main = qobject_cast<QMainWindow*>(window)) return main->menuBar();
    return window ? window->findChild<QMenuBar*>() : nullptr;
}

}  // namespace

// ---- The server ----

bool Display::start() {
    int fds[2];
    if (::pipe(fds) != 0) {
        failure_ = "no pipe for the X server's display number";
        return false;
    }
    server_ = spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1600x1000x24", "-nolisten",
                     "tcp", "-noreset"},
                    fds[1]);
    ::close(fds[1]);
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 30000) {
        if (::poll(&p, 1, 200) <= 0) continue;
        char buf[32];
        const ssize_t got = ::read(fds[0], buf, sizeof buf);
        if (got <= 0) break;
        number.append(buf, size_t(got));
        if (number.find('\n') != std::string::npos) break;
    }
    ::close(fds[0]);
    while (!number.empty() && (number.back() == '\n' || number.back() == ' ')) number.pop_back();
    if (number.empty()) {
        failure_ = "Xvfb did not start (is it installed? scripts/setup.sh installs it)";
        return false;
    }
    ::setenv("DISPLAY", (":" + number).c_str(), 1);
    windowManager_ = spawn({"openbox", "--sm-disable"});
    // The window manager is running once it names itself on the root window.
    ::Display* d = XOpenDisplay(nullptr);
    if (!d) {
        failure_ = "can't reach the X server on :" + number;
        return false;
    }
    const Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
    bool ready = false;
    for (int i = 0; i < 300 && !ready; ++i) {
        Atom type;
        int format;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(d, DefaultRootWindow(d), check, 0, 1, False, XA_WINDOW, &type, &format, &items, &after,
                               &data) == Success &&
            items > 0)
            ready = true;
        if (data) XFree(data);
        if (!ready) ::usleep(50000);
    }
    XCloseDisplay(d);
    if (!ready) {
        failure_ = "openbox did not start (is it installed? scripts/setup.sh installs it)";
        return false;
    }
    return true;
}

void Display::stop() {
    end(windowManager_);
    end(server_);
}

void PictureOnFailure::OnTestPartResult(const ::testing::TestPartResult& result) {
    if (!result.failed() || taken_) return;
    taken_ = true;
    const auto folder = test::shotsFolder("drive-failures");
    // A parameterised test's name holds "/": the picture's name keeps it as "."
    std::string name = name_;
    std::replace(name.begin(), name.end(), '/', '.');
    const auto file = folder / (name + ".png");
    if (saveScreen(file.string())) std::fprintf(stderr, "drive: the screen is in %s\n", file.c_str());
}

namespace {
std::mutex warningsMutex;
std::vector<std::string> warnings;
QtMessageHandler printer = nullptr;

void recordWarning(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtWarningMsg || type == QtCriticalMsg || type == QtFatalMsg) {
        const std::string category = context.category ? context.category : "";
        std::lock_guard lock(warningsMutex);
        warnings.push_back((category.empty() || category == "default" ? "" : category + ": ") + message.toStdString());
    }
    if (printer) printer(type, context, message);
}
}  // namespace

void QtWarnings::install() { printer = qInstallMessageHandler(recordWarning); }

std::vector<std::string> QtWarnings::take() {
    std::lock_guard lock(warningsMutex);
    return std::exchange(warnings, {});
}

// ---- Input ----

void settle(int ms) {
    flush();
    test::spinFor(ms);
}

bool waitUntil(const std::function<bool()>& done, int ms) { return test::spinUntil(done, ms); }

void press(const QString& chord, int settleMs) {
    Qt::KeyboardModifiers modifiers;
    QStringList parts = chord.split(u'+');
    QString name = parts.takeLast();
    if (name.isEmpty() && !parts.isEmpty()) {  // "Ctrl++"
        parts.removeLast();
        name = QStringLiteral("plus");
    }
    for (const auto& m : parts) {
        if (m == u"Ctrl") modifiers |= Qt::ControlModifier;
        else if (m == u"Shift") modifiers |= Qt::ShiftModifier;
        else if (m == u"Alt") modifiers |= Qt::AltModifier;
        else ADD_FAILURE() << "unknown modifier " << m.toStdString() << " in " << chord.toStdString();
    }
    const KeySym sym = keyNamed(name);
    if (sym == NoSymbol) {
        ADD_FAILURE() << "unknown key " << name.toStdString();
        return;
    }
    withModifiers(modifiers, true);
    key(sym, true);
    key(sym, false);
    withModifiers(modifiers, false);
    settle(settleMs);
}

void type(const QString& text) {
    for (QChar c : text) {
        const auto [sym, shift] = keyOf(c);
        if (shift) key(XK_Shift_L, true);
        key(sym, true);
        key(sym, false);
        if (shift) key(XK_Shift_L, false);
        settle(15);
    }
    settle();
}

namespace {

// Counts the mouse buttons let go in the application's windows. The window manager sees each click
// first and passes it on when it gets to it, while keys go straight to the application: on a
// loaded machine a key sent right after a click can overtake it. A click counts as made once its
// release has reached the application.
class ReleasesSeen : public QObject {
public:
    static int count() { return instance().count_; }

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonRelease && receiver->isWindowType()) ++count_;
        return false;
    }

private:
    using QObject::QObject;
    static ReleasesSeen& instance() {
        static ReleasesSeen* seen = [] {
            auto* s = new ReleasesSeen(qApp);
            qApp->installEventFilter(s);
            return s;
        }();
        return *seen;
    }
    int count_ = 0;
};

// Waits until the application has had `releases` more releases than `before` (a click on another
// program's window never reaches it: that wait ends after a second).
void awaitReleases(int before, int releases) {
    waitUntil([&] { return ReleasesSeen::count() >= before + releases; }, 1000);
}

}  // namespace

void clickAt(QPoint global, Qt::KeyboardModifiers modifiers, bool twice) {
    XTestFakeMotionEvent(xdisplay(), -1, global.x(), global.y(), CurrentTime);
    settle(30);
    const int released = ReleasesSeen::count();
    withModifiers(modifiers, true);
    for (int i = 0; i < (twice ? 2 : 1); ++i) {
        XTestFakeButtonEvent(xdisplay(), 1, True, CurrentTime);
        XTestFakeButtonEvent(xdisplay(), 1, False, CurrentTime);
        flush();
        // A person's second click follows the first by the hand's time, whatever the application
        // is doing meanwhile: the server stamps each click as it comes, so a busy application
        // still sees a double click. Waiting for the application between them would not.
        if (twice && i == 0) ::usleep(40 * 1000);
    }
    awaitReleases(released, twice ? 2 : 1);
    withModifiers(modifiers, false);
    settle(80);
}

void rightClickAt(QPoint global) {
    XTestFakeMotionEvent(xdisplay(), -1, global.x(), global.y(), CurrentTime);
    settle(30);
    const int released = ReleasesSeen::count();
    XTestFakeButtonEvent(xdisplay(), 3, True, CurrentTime);
    XTestFakeButtonEvent(xdisplay(), 3, False, CurrentTime);
    flush();
    awaitReleases(released, 1);
    settle(120);
}

void dragFromTo(QPoint from, QPoint to) {
    XTestFakeMotionEvent(xdisplay(), -1, from.x(), from.y(), CurrentTime);
    settle(30);
    XTestFakeButtonEvent(xdisplay(), 1, True, CurrentTime);
    settle(30);
    for (int i = 1; i <= 10; ++i) {
        const QPoint at = from + (to - from) * i / 10;
        XTestFakeMotionEvent(xdisplay(), -1, at.x(), at.y(), CurrentTime);
        settle(20);
    }
    XTestFakeButtonEvent(xdisplay(), 1, False, CurrentTime);
    settle(80);
}

void wheelAt(QPoint global, int notches) {
    XTestFakeMotionEvent(xdisplay(), -1, global.x(), global.y(), CurrentTime);
    settle(30);
    // The X server's wheel is buttons 4 (away) and 5 (towards), one press per notch.
    const unsigned button = notches > 0 ? 5 : 4;
    for (int i = 0; i < std::abs(notches); ++i) {
        XTestFakeButtonEvent(xdisplay(), button, True, CurrentTime);
        XTestFakeButtonEvent(xdisplay(), button, False, CurrentTime);
        flush();
        settle(20);
    }
    settle(80);
}

// ---- Finding ----

QAccessibleInterface* find(const QString& name, QAccessible::Role role, QWidget* within) {
    auto match = [&](QAccessibleInterface* e) {
        return e->text(QAccessible::Name) == name && (role == QAccessible::NoRole || e->role() == role);
    };
    return findIn(within ? std::vector<QWidget*>{within} : shownWindows(), match);
}

std::vector<QAccessibleInterface*> findAll(QAccessible::Role role, QWidget* within) {
    std::vector<QAccessibleInterface*> all;
    findIn(within ? std::vector<QWidget*>{within} : shownWindows(), [&](QAccessibleInterface* e) {
        if (e->role() == role) all.push_back(e);
        return false;
    });
    return all;
}

QAccessibleInterface* waitFor(const QString& name, QAccessible::Role role, QWidget* within, int ms) {
    QAccessibleInterface* found = nullptr;
    waitUntil([&] { return (found = find(name, role, within)) != nullptr; }, ms);
    return found;
}

bool click(QAccessibleInterface* element, Qt::KeyboardModifiers modifiers) {
    if (!element) return false;
    // A window Qt has just shown (a question's alert) is placed and mapped by the window manager a
    // moment later: a click before it is on the screen lands on whatever lies under it.
    if (QWidget* w = widgetOf(element)) {
        QPointer<QWindow> handle = w->window()->windowHandle();
        if (handle && !handle->isExposed()) {
            if (!waitUntil([&] { return !handle || handle->isExposed(); }, 10000)) return false;
            settle(100);
            if (!element->isValid()) return false;
        }
    }
    // A control just shown may not be laid out yet (a bar opening above a text moves what is under
    // it): a click on a control waits until it stays where it is, as a person aims at what shows.
    // (An item of a list or tree is aimed at where it is now: the view may renew its items.)
    QRect at = element->rect();
    QPointer<QWidget> control = qobject_cast<QWidget*>(element->object());
    if (control && QAccessible::queryAccessibleInterface(control) == element) {
        // (Its accessible rectangle is where a click takes: a check box's box and words.)
        for (int look = 0; look < 40; ++look) {
            settle(25);
            if (!control) return false;
            const QRect now = element->rect();
            if (now == at && !now.isEmpty()) break;
            at = now;
        }
    }
    clickAt(at.center(), modifiers);
    return true;
}

bool click(const QString& name, QAccessible::Role role, QWidget* within, Qt::KeyboardModifiers modifiers) {
    // A view that is built again while the click waits for its control to stay put (a panel
    // renewed by a finished job) takes the control away: look it up again, as a person aims anew.
    QElapsedTimer started;
    started.start();
    for (;;) {
        const qint64 left = 10000 - started.elapsed();
        QAccessibleInterface* element = waitFor(name, role, within, int(std::max<qint64>(left, 0)));
        if (!element) return false;
        if (click(element, modifiers)) return true;
        if (started.elapsed() >= 10000) return false;
        settle(50);
    }
}

bool isEnabled(QAccessibleInterface* element) { return element && !element->state().disabled; }

QWidget* widgetOf(QAccessibleInterface* element) {
    for (auto* e = element; e; e = e->parent())
        if (auto* w = qobject_cast<QWidget*>(e->object())) return w;
    return nullptr;
}

QStringList childNames(QAccessibleInterface* element) {
    QStringList names;
    if (!element) return names;
    for (int i = 0; i < element->childCount(); ++i)
        if (auto* c = element->child(i)) names << c->text(QAccessible::Name);
    return names;
}

// ---- Menus ----

void whenPopupShows(std::function<void(QWidget* popup)> steps, int ms) {
    auto* timer = new QTimer;
    auto started = std::make_shared<QElapsedTimer>();
    started->start();
    timer->setInterval(50);
    QObject::connect(timer, &QTimer::timeout, [timer, started, ms, steps = std::move(steps)] {
        QWidget* popup = QApplication::activePopupWidget();
        if (!popup && started->elapsed() < ms) return;
        timer->stop();
        timer->deleteLater();
        if (popup) {
            settle(100);
            steps(popup);
        }
    });
    timer->start();
}

void closeMenus() {
    for (int i = 0; i < 4 && QApplication::activePopupWidget(); ++i) press(QStringLiteral("Escape"));
}

QWidget* openMenu(QWidget* window, const QString& menu) {
    closeMenus();
    QMenuBar* bar = menuBarOf(window);
    if (!bar) return nullptr;
    // The bar may be filling its menus again (after a job ends): its title is waited for.
    auto* title = waitFor(menu, QAccessible::MenuItem, bar, 10000);
    if (!title) return nullptr;
    // One click opens the menu, as for a person. A menu that opened and closed by itself is not
    // opened again: that is the application's fault (it took the menu away, as the window used to
    // when a job's results showed) and the flow's failure.
    QMenu* popup = nullptr;
    for (QAction* a : bar->actions())
        if (a->menu() && a->text().remove(u'&') == menu) popup = a->menu();
    bool opened = false;
    QMetaObject::Connection watch;
    if (popup) watch = QObject::connect(popup, &QMenu::aboutToShow, [&opened] { opened = true; });
    click(title);
    waitUntil([&] { return QApplication::activePopupWidget() != nullptr || opened; }, 10000);
    settle(60);
    if (watch) QObject::disconnect(watch);
    if (opened && !QApplication::activePopupWidget())
        ADD_FAILURE() << "the menu " << menu.toStdString() << " opened and closed by itself";
    return QApplication::activePopupWidget();
}

bool chooseMenu(QWidget* window, const QString& menu, const QString& path) {
    const QStringList steps = path.split(u'/');
    // A menu's items take their states as it opens. An item greyed out for a moment (the script
    // just clicked is still being checked) is looked at again as a person would: the menu is
    // closed and opened once more, for half a minute at most (a loaded machine checks slowly).
    QWidget* popup = nullptr;
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        popup = openMenu(window, menu);
        if (!popup) {
            std::fprintf(stderr, "drive: the menu %s did not open\n", qPrintable(menu));
            return false;
        }
        auto* first = find(steps[0], QAccessible::MenuItem, popup);
        if (first && isEnabled(first)) break;
        closeMenus();
        if (waited.elapsed() > 30000) {
            std::fprintf(stderr, "drive: %s ▸ %s stayed %s\n", qPrintable(menu), qPrintable(steps[0]),
                         first ? "disabled" : "missing");
            return false;
        }
        settle(250);
    }
    for (int i = 0; i < steps.size(); ++i) {
        auto* item = find(steps[i], QAccessible::MenuItem, popup);
        if (!item || !isEnabled(item)) {
            std::fprintf(stderr, "drive: %s in the menu %s is %s\n", qPrintable(steps[i]), qPrintable(menu),
                         item ? "disabled" : "missing");
            closeMenus();
            return false;
        }
        click(item);
        if (i + 1 < steps.size()) {
            waitUntil([popup] { return QApplication::activePopupWidget() && QApplication::activePopupWidget() != popup; },
                      5000);
            popup = QApplication::activePopupWidget();
            settle(60);
        }
    }
    waitUntil([] { return QApplication::activePopupWidget() == nullptr; }, 5000);
    settle(60);
    return true;
}

std::vector<MenuEntry> popupEntries(QWidget* popup) {
    std::vector<MenuEntry> entries;
    auto* root = QAccessible::queryAccessibleInterface(popup);
    for (int i = 0; root && i < root->childCount(); ++i) {
        auto* item = root->child(i);
        if (!item || item->role() == QAccessible::Separator || item->state().invisible) continue;
        entries.push_back({item->text(QAccessible::Name), !item->state().disabled, bool(item->state().checked)});
    }
    return entries;
}

std::vector<MenuEntry> menuEntries(QWidget* window, const QString& menu) {
    QWidget* popup = openMenu(window, menu);
    if (!popup) return {};
    auto entries = popupEntries(popup);
    closeMenus();
    return entries;
}

// ---- Reading back ----

QString clipboardText() {
    // Another client asks this application for the clipboard, so the event loop must run meanwhile.
    QProcess xclip;
    xclip.start(QStringLiteral("xclip"), {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard"),
                                           QStringLiteral("-t"), QStringLiteral("UTF8_STRING")});
    waitUntil([&] { return xclip.state() == QProcess::NotRunning; }, 10000);
    if (xclip.state() != QProcess::NotRunning) {
        xclip.kill();
        xclip.waitForFinished();
        return {};
    }
    if (xclip.exitCode() != 0) return {};
    return QString::fromUtf8(xclip.readAllStandardOutput());
}

// ---- Other applications ----

OtherWindow::~OtherWindow() {
    if (!connection_) return;
    auto* d = static_cast<::Display*>(connection_);
    if (window_) XDestroyWindow(d, window_);
    XCloseDisplay(d);
}

bool OtherWindow::show() {
    // A connection of its own: to the server and the window manager this is another client.
    auto* d = XOpenDisplay(nullptr);
    if (!d) return false;
    connection_ = d;
    window_ = XCreateSimpleWindow(d, DefaultRootWindow(d), where_.x(), where_.y(), unsigned(where_.width()),
                                  unsigned(where_.height()), 0, BlackPixel(d, 0), WhitePixel(d, 0));
    XStoreName(d, window_, "Another application");
    XWMHints hints{};
    hints.flags = InputHint;
    hints.input = True;
    XSetWMHints(d, window_, &hints);
    // Placed where asked, not where the window manager would choose.
    XSizeHints size{};
    size.flags = USPosition | USSize;
    size.x = where_.x();
    size.y = where_.y();
    size.width = where_.width();
    size.height = where_.height();
    XSetWMNormalHints(d, window_, &size);
    XSelectInput(d, window_, StructureNotifyMask);
    XMapRaised(d, window_);
    XFlush(d);
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 10000) {
        XWindowAttributes a{};
        if (XGetWindowAttributes(d, window_, &a) && a.map_state == IsViewable) {
            Window child;
            int x = 0, y = 0;
            XTranslateCoordinates(d, window_, DefaultRootWindow(d), 0, 0, &x, &y, &child);
            where_ = QRect(x, y, a.width, a.height);
            return true;
        }
        settle(20);
    }
    return false;
}

bool NotificationServer::start() {
    // The bus's socket and the server's settings live in a folder of this run's own, removed on
    // stop: a bus listening where the session's configuration says leaves its socket in /tmp.
    std::string pattern = (std::filesystem::temp_directory_path() / "quillmar-drive-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) {
        failure_ = "could not make a scratch folder for the notification bus: " + std::string(std::strerror(errno));
        return false;
    }
    scratch_ = pattern;
    int fds[2];
    if (::pipe(fds) != 0) return false;
    bus_ = spawn({"dbus-daemon", "--session", "--nofork", "--address=unix:dir=" + scratch_,
                  "--print-address=" + std::to_string(fds[1])},
                 fds[1]);
    ::close(fds[1]);
    std::string address;
    pollfd p{fds[0], POLLIN, 0};
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 10000 && address.find('\n') == std::string::npos) {
        if (::poll(&p, 1, 200) <= 0) continue;
        char buf[256];
        const ssize_t got = ::read(fds[0], buf, sizeof buf);
        if (got <= 0) break;
        address.append(buf, size_t(got));
    }
    ::close(fds[0]);
    while (!address.empty() && (address.back() == '\n' || address.back() == ' ')) address.pop_back();
    if (address.empty()) {
        failure_ = "dbus-daemon did not start (is it installed? scripts/setup.sh installs it)";
        return false;
    }
    address_ = QString::fromStdString(address);
    // Notices stay until clicked; a left click invokes the notice's action and closes it.
    config_ = (std::filesystem::path(scratch_) / "dunstrc").string();
    if (FILE* f = std::fopen(config_.c_str(), "w")) {
        std::fputs("[global]\n"
                   "    monitor = 0\n    follow = none\n    origin = top-right\n    offset = 20x60\n"
                   "    width = 360\n    font = DejaVu Sans 10\n    idle_threshold = 0\n"
                   "    mouse_left_click = do_action, close_current\n"
                   "    mouse_middle_click = close_current\n    mouse_right_click = close_all\n"
                   "[urgency_low]\n    timeout = 0\n[urgency_normal]\n    timeout = 0\n[urgency_critical]\n    timeout = 0\n",
                   f);
        std::fclose(f);
    }
    server_ = spawn({"env", "DBUS_SESSION_BUS_ADDRESS=" + address, "dunst", "-config", config_});
    // Running once it owns the notification service's name on the bus.
    QDBusConnection bus = QDBusConnection::connectToBus(address_, QStringLiteral("drive-notices-probe"));
    const bool up = waitUntil([&] {
        return bus.isConnected() && bus.interface() &&
               bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.Notifications")).value();
    }, 15000);
    QDBusConnection::disconnectFromBus(QStringLiteral("drive-notices-probe"));
    if (!up) failure_ = "dunst did not take the notification service (is it installed? scripts/setup.sh installs it)";
    return up;
}

void NotificationServer::stop() {
    end(server_);
    end(bus_);
    config_.clear();
    if (!scratch_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(scratch_, ignored);
    }
    scratch_.clear();
}

std::vector<QRect> NotificationServer::notices() const {
    std::vector<QRect> found;
    ::Display* d = xdisplay();
    Window root = DefaultRootWindow(d), parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(d, root, &root, &parent, &children, &count)) return found;
    for (unsigned int i = 0; i < count; ++i) {
        XClassHint hint{};
        if (!XGetClassHint(d, children[i], &hint)) continue;
        const bool dunst = hint.res_class && std::strcmp(hint.res_class, "Dunst") == 0;
        if (hint.res_name) XFree(hint.res_name);
        if (hint.res_class) XFree(hint.res_class);
        XWindowAttributes a{};
        if (!dunst || !XGetWindowAttributes(d, children[i], &a) || a.map_state != IsViewable) continue;
        found.emplace_back(a.x, a.y, a.width, a.height);
    }
    if (children) XFree(children);
    std::sort(found.begin(), found.end(), [](const QRect& a, const QRect& b) { return a.top() < b.top(); });
    return found;
}

bool saveScreen(const std::string& file) {
    return QProcess::execute(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"),
                                                        QString::fromStdString(file)}) == 0;
}

}  // namespace qm::drive
