#pragma once
// The application driven in its real windows: the shell's fixture (scratch home, the real engine,
// the engine-made sample project) with the project window shown on the test's X server and
// active, so that keys and clicks sent through the server reach it. Questions the application
// asks in an alert are answered through the shell's hook (`answer`, `asked`). A test fails when Qt
// printed a warning while it ran.
#include <QAccessible>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <functional>
#include <set>
#include <string>

#include "app/Editor/EditorPane.h"
#include "app/Shell/ShellFixture.h"
#include "drive/Drive.h"
#include "kit/Engine/EngineClient.h"
#include "kit/Model/ProjectJobs.h"
#include "kit/Model/ProjectData.h"
#include "kit/Model/ProjectRunning.h"

namespace qm::drive {

// Clicks `button` of the next message box that asks, through the server, as a person would. The
// box runs its own event loop until it is answered, so this is set up before what raises it.
inline void answerWhenAsked(const QString& button) {
    auto* timer = new QTimer(qApp);
    timer->setInterval(100);
    QObject::connect(timer, &QTimer::timeout, [timer, button] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // Answered once it is on the screen: a click before the window manager has mapped it is lost.
        if (!box || !box->isVisible() || !box->windowHandle() || !box->windowHandle()->isExposed()) return;
        for (auto* b : box->buttons())
            if (b->text() == button) {
                timer->stop();
                timer->deleteLater();
                settle(100);
                clickAt(b->mapToGlobal(b->rect().center()));
                return;
            }
    });
    timer->start();
}

class DriveTest : public test::ShellTest {
protected:
    app::ProjectWindow* window = nullptr;
    // Where the project's runs go when moved to the Trash (keepTrashInScratch).
    std::filesystem::path trash;

    // The desktop's Trash stands in scratch space: runs moved there can be looked for.
    void keepTrashInScratch() {
        trash = scratch / "trash";
        std::filesystem::create_directories(trash);
        project().moveToTrash = [this](const std::filesystem::path& item) {
            const auto to = trash / item.filename();
            std::filesystem::rename(item, to);
            return to;
        };
    }

    void TearDown() override {
        closeMenus();
        for (auto* w : app->projectWindows()) w->closeForQuit();
        window = nullptr;
        test::ShellTest::TearDown();
        // The application's log stays quiet in normal use: any warning Qt printed fails the test.
        for (const std::string& warning : QtWarnings::take()) ADD_FAILURE() << "Qt warned: " << warning;
    }

    // The tries the engine counts for the script now (-1 when it can't say).
    int64_t triesCounted(const std::string& relativePath) {
        const auto ref = project().tries().triesRef(relativePath);
        if (!ref) return -1;
        QFuture<core::TriesShown> shown = project().engine().showTries(*ref);
        if (!waitUntil([&] { return shown.isFinished(); }, 60000) || shown.resultCount() == 0) return -1;
        return shown.result().tries;
    }

    // Brings a window to the front and waits until it is the active window, as a click on it would.
    static bool activate(QWidget* w) {
        w->show();
        w->raise();
        w->activateWindow();
        if (!waitUntil([w] { return w->isActiveWindow(); }, 5000)) {
            // The window manager may keep the focus where it is: a click on the window takes it.
            clickAt(w->mapToGlobal(QPoint(w->width() / 2, 4)));
            waitUntil([w] { return w->isActiveWindow(); }, 5000);
        }
        settle(100);
        return w->isActiveWindow();
    }

    // Another application takes the focus; `change` runs while it has it (a file manager moving the
    // project's files, say); then the user clicks back into the project window.
    bool awayWhile(const std::function<void()>& change) {
        OtherWindow files(QRect(1300, 700, 240, 200));
        if (!files.show()) return false;
        clickAt(files.rect().center());
        if (!waitUntil([] { return QGuiApplication::applicationState() != Qt::ApplicationActive; }, 10000)) return false;
        change();
        return activate(window);
    }

    // The project's window on screen at `size`, active, once its data is open.
    app::ProjectWindow* onScreen(const std::filesystem::path& folder, QSize size = QSize(1280, 800)) {
        app::ProjectWindow* w = app->showProject(folder);
        EXPECT_NE(w, nullptr);
        if (!w) return nullptr;
        w->resize(size);
        EXPECT_TRUE(activate(w)) << "the project window never became the active window";
        EXPECT_TRUE(waitUntil([w] { return model(w).projectData().openData().has_value(); }, 120000));
        EXPECT_TRUE(waitUntil([w] { return w->isVisible() && w->windowHandle() && w->windowHandle()->isExposed(); }, 10000));
        settle(200);
        window = w;
        return w;
    }
    // The sample project's window on screen.
    app::ProjectWindow* sampleOnScreen(QSize size = QSize(1280, 800)) { return onScreen(sample(), size); }
    // The sample project's window on screen with a finished rsi2_pullback run shown (made through
    // the model: the flows under test start from there).
    app::ProjectWindow* sampleWithRun(QSize size = QSize(1280, 800)) {
        app::ProjectWindow* w = sampleOnScreen(size);
        if (!w) return nullptr;
        kit::ProjectModel& m = model(w);
        m.setSelection(kit::SidebarItem::script("rsi2_pullback.qlm"));
        m.running().runCurrent(*m.selectedScript(), m.file().run);
        EXPECT_TRUE(waitUntil([&] { return !m.jobs().activeRun(); }, 300000));
        // The script's newest run shows as soon as its folder is listed; the model has taken the
        // run's result (and announced it) once the run itself is the selection.
        EXPECT_TRUE(waitUntil(
            [&] {
                return m.selection() && m.selection()->kind == kit::SidebarItem::Case::run && m.selectedRun().has_value() &&
                       paneShows(w);
            },
            60000));
        settle(200);
        return w;
    }
    kit::ProjectModel& project() { return model(window); }
    // Whether the project lists a script at that path.
    bool listed(const std::string& relativePath) {
        for (const auto& s : project().scripts())
            if (s.relativePath == relativePath) return true;
        return false;
    }
    // Right-clicks the script's navigator row and chooses `item` in the menu that opens.
    bool chooseFromRow(const QString& script, const QString& item) {
        QAccessibleInterface* row = nullptr;
        for (auto* r : findAll(QAccessible::TreeItem, window))
            if (r->text(QAccessible::Name) == script) row = r;
        if (!row) return false;
        bool chose = false;
        whenPopupShows([&](QWidget* menu) { chose = click(item, QAccessible::MenuItem, menu); });
        rightClickAt(row->rect().center());
        return waitUntil([&] { return chose; }, 10000);
    }
    // Runs a script of the project through the model (for flows that start from finished runs);
    // the run's folder name.
    std::string runThroughModel(const std::string& script) {
        kit::ProjectModel& m = project();
        std::set<std::string> before;
        for (const auto& r : m.runs()) before.insert(r.id());
        m.setSelection(kit::SidebarItem::script(script));
        EXPECT_TRUE(m.selectedScript()) << script;
        if (!m.selectedScript()) return {};
        m.running().runCurrent(*m.selectedScript(), m.file().run);
        std::string made;
        // The job's end clears the active run first; its own callback then lists the run and picks
        // it a moment later (a folder watcher may list it in between): this waits for the pick, so
        // that the callback can't move the selection under the steps that follow.
        EXPECT_TRUE(waitUntil(
            [&] {
                if (m.jobs().activeRun()) return false;
                for (const auto& r : m.runs())
                    if (!before.count(r.id())) made = r.id();
                return !made.empty() && m.selection() && m.selection()->kind == kit::SidebarItem::Case::run &&
                       m.selection()->payload == made;
            },
            300000))
            << script << " made no run, or it was never picked";
        return made;
    }

    // The widget that has the keyboard focus now, and whether it is (inside) a widget of type T.
    template <class T>
    static T* focusedIn() {
        for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget())
            if (auto* t = qobject_cast<T*>(w)) return t;
        return nullptr;
    }
    // The first shown widget of type T in the window (for reading back what it shows).
    template <class T>
    T* shown() const {
        for (T* w : window->findChildren<T*>())
            if (w->isVisible()) return w;
        return nullptr;
    }
    template <class T>
    T* waitShown(int ms = 60000) const {
        T* found = nullptr;
        waitUntil([&] { return (found = shown<T>()) != nullptr; }, ms);
        return found;
    }
    // Opens a script from the navigator and waits for its editor to show with the engine's check
    // of it; null when it never does.
    app::EditorPane* openScriptEditor(const QString& name) {
        if (!clickNavigatorItem(name)) return nullptr;
        app::EditorPane* editor = nullptr;
        waitUntil(
            [&] {
                for (auto* e : window->findChildren<app::EditorPane*>())
                    if (e->isVisible() && e->editor().check()) editor = e;
                return editor != nullptr;
            },
            60000);
        return editor;
    }
    // Clicks the navigator's entry of that name (a script, portfolio, library folder or study);
    // `nth` counts entries of the same name from the top (a script and a portfolio may share one).
    bool clickNavigatorItem(const QString& name, size_t nth = 0) {
        // A navigator tab just chosen by its shortcut may not have listed its rows yet.
        QAccessibleInterface* target = nullptr;
        waitUntil(
            [&] {
                for (auto role : {QAccessible::TreeItem, QAccessible::ListItem, QAccessible::Cell}) {
                    std::vector<QAccessibleInterface*> named;
                    for (auto* item : findAll(role, window))
                        if (item->text(QAccessible::Name) == name) named.push_back(item);
                    if (named.size() > nth) {
                        target = named[nth];
                        return true;
                    }
                }
                return false;
            },
            10000);
        return target && click(target);
    }
    // Ctrl+R, and the run it makes finished and shown. A finished job leaves the run panel a moment
    // before its run is picked, and the new folder may be listed in between: this waits for the pick.
    bool runWithCtrlR() {
        kit::ProjectModel& m = project();
        const size_t before = m.runs().size();
        const std::optional<kit::RunEntry> shownBefore = m.selectedRun();
        press("Ctrl+R");
        return waitUntil(
                   [&] {
                       const std::optional<kit::RunEntry> shown = m.selectedRun();
                       return !m.jobs().activeRun() && m.runs().size() == before + 1 && shown &&
                              (!shownBefore || shown->url != shownBefore->url);
                   },
                   300000) &&
               !m.jobs().runFailure();
    }
};

// Selects a script of the project, as a click on its navigator row would.
inline void selectScript(kit::ProjectModel& m, const char* script) {
    m.setSelection(kit::SidebarItem::script(script));
    ASSERT_TRUE(m.selectedScript()) << script;
}

}  // namespace qm::drive
