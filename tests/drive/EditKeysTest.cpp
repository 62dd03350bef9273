// The Edit menu's keys in every view that can hold the focus: in the project window (a run's
// result tabs, the editor, the navigator, the runs table), the Data Library and the help window,
// each Edit key is pressed; an Edit item that is enabled there must do something when its key is
// pressed, and nothing may ask a view for a command it doesn't have.
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QClipboard>
#include <QDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMetaEnum>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>
#include <QTimer>
#include <QUndoStack>
#include <QListWidget>
#include <QMainWindow>
#include <algorithm>
#include <functional>
#include <mutex>
#include <set>

#include "app/Chart/ChartTab.h"
#include "app/History/RunTable.h"
#include "app/Orders/OrderGrid.h"
#include "app/Orders/OrdersTab.h"
#include "app/Results/TimelineTab.h"
#include "app/Shell/DataLibraryWindow.h"
#include "app/Shell/HelpWindow.h"
#include "app/Shell/MenuBar.h"
#include "app/Editor/ScriptTextView.h"
#include "drive/DriveFixture.h"
#include "kit/Model/ProjectRuns.h"

namespace qm::drive {
namespace {

// Warnings of the application caught while the test runs (a command sent to a view by a method
// name it doesn't have is told as "No such method").
std::mutex editWarningsLock;
QStringList editWarnings;
QtMessageHandler previousEditHandler = nullptr;

void catchEditWarnings(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtWarningMsg || type == QtCriticalMsg) {
        std::lock_guard lock(editWarningsLock);
        editWarnings << message;
    }
    if (previousEditHandler) previousEditHandler(type, context, message);
}

struct EditKey {
    kit::Command command;
    const char* title;
    QString keys;
};

// The Edit items in an order that leaves something to act on for the next: a selection to copy,
// cut and paste, a change to undo and redo, then Delete.
std::vector<EditKey> editKeys() {
    const QKeySequence redo = QKeySequence::keyBindings(QKeySequence::Redo).value(0);
    QString redoKeys = redo.toString(QKeySequence::PortableText);
    return {{kit::Command::selectAll, "Select All", QStringLiteral("Ctrl+A")},
            {kit::Command::copy, "Copy", QStringLiteral("Ctrl+C")},
            {kit::Command::cut, "Cut", QStringLiteral("Ctrl+X")},
            {kit::Command::paste, "Paste", QStringLiteral("Ctrl+V")},
            {kit::Command::undo, "Undo", QStringLiteral("Ctrl+Z")},
            {kit::Command::redo, "Redo", redoKeys},
            {kit::Command::deleteSelection, "Delete", QStringLiteral("Delete")}};
}

// What an Edit command can change, read from the application: the clipboard, the focused view's
// text, selection and chosen rows, the window's undo stack, and questions asked.
struct Snapshot {
    QString clipboard;
    QString view;
    int undoIndex = 0;
    int undoCount = 0;
    size_t asked = 0;
    friend bool operator==(const Snapshot&, const Snapshot&) = default;
};

QString viewState(QWidget* focus) {
    QStringList parts;
    for (QWidget* w = focus; w; w = w->parentWidget()) {
        if (auto* line = qobject_cast<QLineEdit*>(w))
            parts << line->text() << line->selectedText() << QString::number(line->cursorPosition());
        if (auto* plain = qobject_cast<QPlainTextEdit*>(w))
            parts << plain->toPlainText() << QString::number(plain->textCursor().selectionStart())
                  << QString::number(plain->textCursor().selectionEnd());
        if (auto* rich = qobject_cast<QTextEdit*>(w))
            parts << rich->toPlainText() << QString::number(rich->textCursor().selectionStart())
                  << QString::number(rich->textCursor().selectionEnd());
        if (auto* list = qobject_cast<QAbstractItemView*>(w); list && list->selectionModel())
            parts << QString::number(list->selectionModel()->selectedIndexes().size());
        if (auto* grid = qobject_cast<app::OrderGrid*>(w)) parts << QString::number(grid->selectedRows().size());
        // The script editor's bars and buttons undo and redo its text.
        if (auto* editor = qobject_cast<app::EditorPane*>(w)) parts << editor->textView()->toPlainText();
        if (w->isWindow()) break;
    }
    return parts.join(u'\x1f');
}

// Counts the key releases the application's windows take in: a chord pressed through the server
// has been taken in once the release of each of its keys has come.
class KeyReleases : public QObject {
public:
    int count = 0;

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override {
        // (Named through Qt's enum table: the X headers beside these tests take the plain name.)
        static const int release = QMetaEnum::fromType<QEvent::Type>().keyToValue("KeyRelease");
        if (event->type() == release && receiver->isWindowType()) ++count;
        return false;
    }
};

class EditKeys : public DriveTest {
protected:
    void SetUp() override {
        DriveTest::SetUp();
        qApp->installEventFilter(&releases_);
        {
            std::lock_guard lock(editWarningsLock);
            editWarnings.clear();
        }
        previousEditHandler = qInstallMessageHandler(catchEditWarnings);
        // Questions (a Trash confirmation, say) may run their own event loop: they are answered
        // from a timer, which runs inside it. Each one seen is noted with its buttons.
        answerer_.setInterval(50);
        QObject::connect(&answerer_, &QTimer::timeout, [this] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(w);
                if (!box || !box->isVisible() || box->property("answered").toBool()) continue;
                box->setProperty("answered", true);
                QStringList buttons;
                QAbstractButton* chosen = nullptr;
                for (auto* b : box->buttons()) {
                    buttons << b->text();
                    if (b->text() == pressing_) chosen = b;
                }
                questions_.push_back(buttons);
                if (chosen) chosen->click();
                else box->reject();
            }
        });
        answerer_.start();
    }
    void TearDown() override {
        qApp->removeEventFilter(&releases_);
        answerer_.stop();
        qInstallMessageHandler(previousEditHandler);
        DriveTest::TearDown();
        std::lock_guard lock(editWarningsLock);
        for (const auto& w : editWarnings) EXPECT_FALSE(w.contains(QStringLiteral("No such method"))) << w.toStdString();
    }

    Snapshot snapshot(QWidget* front) const {
        Snapshot s;
        s.clipboard = QGuiApplication::clipboard()->text();
        s.view = viewState(QApplication::focusWidget());
        if (const QUndoStack* stack = app::QuillmarApp::undoStackOf(front)) {
            s.undoIndex = stack->index();
            s.undoCount = stack->count();
        }
        s.asked = asked.size() + questions_.size();
        return s;
    }

    QTimer answerer_;
    KeyReleases releases_;
    // How many enabled Edit items had their key pressed.
    int exercised_ = 0;
    // The button pressed in a question (others are dismissed); the questions seen, by their buttons.
    QString pressing_;
    std::vector<QStringList> questions_;

    // The focusable views of a window as it shows now, each once (by class and name).
    static std::vector<QPointer<QWidget>> focusableViews(QWidget* front, std::set<QString>& seen) {
        std::vector<QPointer<QWidget>> out;
        for (QWidget* w : front->findChildren<QWidget*>()) {
            if (!w->isVisible() || !w->isEnabled() || w->focusPolicy() == Qt::NoFocus || w->focusProxy()) continue;
            if (qobject_cast<QMenu*>(w) || w->window() != front || w->visibleRegion().isEmpty()) continue;
            const QString key = QString::fromLatin1(w->metaObject()->className()) + u'/' + w->objectName() + u'/' +
                                w->accessibleName();
            if (!seen.insert(key).second) continue;
            out.push_back(w);
        }
        return out;
    }

    // Gives each view the focus and presses every Edit key in it; an enabled item whose key
    // changes nothing is a failure.
    void pressEditKeysIn(QWidget* front, std::set<QString>& seen, const char* where) {
        ASSERT_TRUE(activate(front)) << where;
        auto* bar = app::MenuBar::of(*static_cast<QMainWindow*>(front));
        ASSERT_NE(bar, nullptr) << where;
        int visited = 0;
        for (const QPointer<QWidget>& view : focusableViews(front, seen)) {
            if (!view || !view->isVisible() || !front->isActiveWindow()) continue;
            view->setFocus(Qt::TabFocusReason);
            settle(30);
            if (QApplication::focusWidget() != view) continue;
            ++visited;
            const std::string name = std::string(where) + " " + view->metaObject()->className() + " \u201c" +
                                     view->accessibleName().toStdString() + "\u201d";
            for (const auto& key : editKeys()) {
                if (!view || QApplication::focusWidget() != view) break;
                bar->refresh();
                QAction* item = bar->action(key.command);
                ASSERT_NE(item, nullptr) << key.title;
                const bool enabled = item->isEnabled();
                if (key.command == kit::Command::copy || key.command == kit::Command::cut)
                    QGuiApplication::clipboard()->setText(QStringLiteral("held before"));
                settle(20);
                const Snapshot before = snapshot(front);
                // The chord is pressed and taken in whole (every key of it released in the
                // application), and what it posted is handled, before what it did is looked at.
                const int released = releases_.count + int(key.keys.count(u'+')) + 1;
                press(key.keys, 0);
                waitUntil([&] { return releases_.count >= released; }, 5000);
                QCoreApplication::processEvents();
                if (enabled) {
                    // What the item does shows at once when its key is taken; the wait's bound
                    // is only reached when it does nothing.
                    ++exercised_;
                    const bool changed = waitUntil([&] { return snapshot(front) != before; }, 3000);
                    EXPECT_TRUE(changed) << "Edit \u25b8 " << key.title << " is enabled in " << name << " but "
                                         << key.keys.toStdString() << " did nothing";
                }
                if (!front->isActiveWindow()) activate(front);
            }
        }
        EXPECT_GT(visited, 0) << "no view of " << where << " took the focus";
    }
};

TEST_F(EditKeys, EveryViewOfEveryWindow) {
    ASSERT_TRUE(sampleWithRun());
    std::set<QString> seen;
    // The project window: the run's tabs, the editor and navigator beside them, then the runs table.
    // A tab that loads from the engine shows its views when its answer comes: on a loaded machine
    // that can take a while, the more so while the engine runs a preview of a text pasted earlier.
    struct Tab {
        const char* keys;
        std::function<bool()> loaded;
    };
    const Tab tabs[] = {
        {"Ctrl+1", {}},
        {"Ctrl+2",
         [&] {
             auto* t = shown<app::TimelineTab>();
             return t && t->data() != nullptr;
         }},
        {"Ctrl+4", {}},
        {"Ctrl+5",
         [&] {
             auto* t = shown<app::ChartTab>();
             return t && t->areaState() == QStringLiteral("chart");
         }},
        {"Ctrl+6", {}},
        {"Ctrl+8",
         [&] {
             auto* t = shown<app::OrdersTab>();
             return t && (t->orders() || t->failure() || t->noOrders());
         }},
    };
    for (const Tab& step : tabs) {
        const char* tab = step.keys;
        press(tab);
        if (step.loaded) {
            ASSERT_TRUE(waitUntil(step.loaded, 180000)) << tab << " never loaded";
        }
        waitUntil(
            [&] {
                std::set<QString> probe = seen;
                return !focusableViews(window, probe).empty();
            },
            30000);
        settle(800);
        pressEditKeysIn(window, seen, tab);
    }
    press("Ctrl+Alt+2");
    ASSERT_NE(waitShown<app::RunTable>(), nullptr);
    settle(300);
    pressEditKeysIn(window, seen, "Runs");

    QWidget* library = app->showDataLibrary();
    settle(500);
    pressEditKeysIn(library, seen, "Data Library");

    QWidget* help = app->showHelp();
    settle(1500);
    pressEditKeysIn(help, seen, "Help");
    // The walk reached views that take Edit commands (tables, text fields, the editor).
    EXPECT_GT(exercised_, 20);
}

// Delete in the runs table asks to move the chosen run to the Trash, through the menu's Delete.
TEST_F(EditKeys, DeleteInRunsTableAsksAboutTheTrash) {
    ASSERT_TRUE(sampleWithRun());
    press("Ctrl+Alt+2");
    auto* table = waitShown<app::RunTable>();
    ASSERT_NE(table, nullptr);
    ASSERT_TRUE(waitUntil([&] { return table->model()->rowCount() > 0; }, 30000));
    QModelIndex first = table->model()->index(0, 0);
    if (table->model()->hasChildren(first)) first = table->model()->index(0, 0, first);
    clickAt(table->viewport()->mapToGlobal(table->visualRect(first).center()));
    ASSERT_TRUE(waitUntil([&] { return project().runLibrary().selectedRunIDs().size() == 1; }, 5000));
    const size_t runs = project().runs().size();
    press("Delete");
    ASSERT_TRUE(waitUntil([&] { return !questions_.empty(); }, 5000)) << "Delete asked nothing";
    EXPECT_TRUE(questions_.front().contains(QStringLiteral("Move to Trash"))) << questions_.front().join(", ").toStdString();
    settle(200);
    EXPECT_EQ(project().runs().size(), runs) << "dismissing the question kept the run";
}

// Delete in the Data Library's list asks to move the chosen entry to the Trash.
TEST_F(EditKeys, DeleteInDataLibraryAsksAboutTheTrash) {
    ASSERT_TRUE(sampleOnScreen());
    auto* library = app->showDataLibrary();
    ASSERT_TRUE(activate(library));
    auto* list = library->findChild<QListWidget*>(QStringLiteral("entries"));
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(waitUntil([&] { return list->count() > 0; }, 30000));
    clickAt(list->viewport()->mapToGlobal(list->visualItemRect(list->item(0)).center()));
    ASSERT_TRUE(waitUntil([&] { return app->model().dataLibraryModel().selectedEntry().has_value(); }, 5000));
    press("Delete");
    ASSERT_TRUE(waitUntil([&] { return !questions_.empty(); }, 5000)) << "Delete asked nothing";
    EXPECT_TRUE(questions_.front().contains(QStringLiteral("Move to Trash"))) << questions_.front().join(", ").toStdString();
}

// Undo with the focus in a view without an undo of its own reaches the window's undo stack: a
// run moved to the Trash comes back, and the menu names the step.
TEST_F(EditKeys, UndoReachesTheWindowStack) {
    ASSERT_TRUE(sampleWithRun());
    QUndoStack* stack = app::QuillmarApp::undoStackOf(window);
    ASSERT_NE(stack, nullptr);
    press("Ctrl+Alt+2");
    auto* table = waitShown<app::RunTable>();
    ASSERT_NE(table, nullptr);
    ASSERT_TRUE(waitUntil([&] { return table->model()->rowCount() > 0; }, 30000));
    const size_t runs = project().runs().size();
    QModelIndex first = table->model()->index(0, 0);
    if (table->model()->hasChildren(first)) first = table->model()->index(0, 0, first);
    clickAt(table->viewport()->mapToGlobal(table->visualRect(first).center()));
    ASSERT_TRUE(waitUntil([&] { return project().runLibrary().selectedRunIDs().size() == 1; }, 5000));
    pressing_ = QStringLiteral("Move to Trash");
    press("Delete");
    ASSERT_TRUE(waitUntil([&] { return project().runs().size() == runs - 1; }, 30000)) << "the run stayed";
    pressing_.clear();
    ASSERT_TRUE(waitUntil([&] { return stack->canUndo(); }, 5000));
    table->setFocus();
    settle(100);
    // The menu's Undo names the step it takes back.
    const auto entries = menuEntries(window, "Edit");
    auto undo = std::find_if(entries.begin(), entries.end(), [](const MenuEntry& e) { return e.title.startsWith("Undo"); });
    ASSERT_NE(undo, entries.end());
    EXPECT_TRUE(undo->enabled);
    EXPECT_EQ(undo->title, stack->undoText().isEmpty() ? QStringLiteral("Undo") : QStringLiteral("Undo ") + stack->undoText());
    press("Ctrl+Z");
    EXPECT_TRUE(waitUntil([&] { return project().runs().size() == runs; }, 30000)) << "Ctrl+Z didn't put the run back";
}

}  // namespace
}  // namespace qm::drive
