// Each action that can be undone in the real window is one step that the Edit menu names and that
// Ctrl+Z, from where the window leaves the keyboard, takes back: a param's rename in the script
// with the value the project saved under its name, a fix from the issue list, a run's script put
// back from the run inspector, and steps made before the project's data was switched.
#include <QDialog>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QTextBlock>
#include <QTimer>
#include <QToolButton>
#include <QUndoStack>

#include "app/App/QuillmarApp.h"
#include "app/Editor/EditorBars.h"
#include "app/Editor/FindBar.h"
#include "app/Editor/ScriptTextView.h"
#include "app/Shell/ProjectDataView.h"
#include "core/io/Files.h"
#include "drive/DriveFixture.h"
#include "kit/Model/ProjectData.h"
#include "kit/Model/ProjectRuns.h"
#include "kit/Model/ProjectTabs.h"
#include "support/ImportFolderWriter.h"

namespace qm::drive {
namespace {

class UndoSteps : public DriveTest {
protected:
    // The Edit menu's Undo item as it shows when the menu opens. The menu closed with Escape
    // leaves the menu bar with the keyboard; a second Escape gives it back to where it was.
    MenuEntry undoItem() {
        MenuEntry undo;
        for (const MenuEntry& e : menuEntries(window, QStringLiteral("Edit")))
            if (e.title.startsWith(QStringLiteral("Undo"))) undo = e;
        if (qobject_cast<QMenuBar*>(QApplication::focusWidget())) press(QStringLiteral("Escape"), 200);
        return undo;
    }
    // A click on the character at `at` of the text view, as a person puts the caret there.
    static void clickInText(app::ScriptTextView* view, qsizetype at) {
        QTextCursor c(view->document());
        c.setPosition(int(at));
        const QRect r = view->cursorRect(c);
        clickAt(view->viewport()->mapToGlobal(r.center() + QPoint(2, 0)));
        waitUntil([&] { return view->textCursor().position() >= at - 1 && view->textCursor().position() <= at + 1; }, 5000);
    }
    // The value the run panel's row of a param shows; empty without such a row.
    QString paramField(const QString& name) {
        for (auto* field : window->findChildren<QLineEdit*>())
            if (field->isVisible() && field->accessibleName() == name) return field->text();
        return {};
    }
    // Whether a shown label of the window reads a text holding `text`.
    bool windowShows(const QString& text) {
        for (auto* l : window->findChildren<QLabel*>())
            if (l->isVisible() && l->text().contains(text)) return true;
        return false;
    }
    std::map<std::string, double> savedInFile(const std::string& script) {
        const auto file = kit::Project::load(project().folder()).file;
        auto it = file.scripts.find(script);
        return it == file.scripts.end() ? std::map<std::string, double>{} : it->second.params;
    }
    // Types `name` into the rename prompt once it shows and takes the keyboard, and presses Return.
    // The prompt runs its own event loop, so this is set up before what opens it.
    static void renameWhenAsked(const QString& title, const QString& name) {
        auto* timer = new QTimer(qApp);
        timer->setInterval(100);
        QObject::connect(timer, &QTimer::timeout, [timer, title, name] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dialog || dialog->windowTitle() != title || !dialog->isActiveWindow()) return;
            timer->stop();
            timer->deleteLater();
            settle(100);
            press(QStringLiteral("Ctrl+a"));
            type(name);
            press(QStringLiteral("Return"));
        });
        timer->start();
    }
};

using Params = std::map<std::string, double>;

// Saved 15 for entry_level, renamed to level from the Editor menu: Ctrl+Z in the editor takes back
// the text and the saved value together, Ctrl+Shift+Z brings both back, and Ctrl+Z from the
// navigator afterwards leaves the rename alone (the window's own stack has nothing of it).
TEST_F(UndoSteps, AParamsRenameIsOneStepWithItsSavedValue) {
    ASSERT_TRUE(sampleOnScreen());
    app::EditorPane* pane = openScriptEditor(QStringLiteral("rsi2_pullback"));
    ASSERT_NE(pane, nullptr) << "the script's editor never showed";
    app::ScriptTextView* view = pane->textView();

    // 15 typed into the run panel's entry_level field.
    ASSERT_TRUE(waitUntil([&] { return !paramField(QStringLiteral("entry_level")).isEmpty(); }, 30000)) << "no entry_level row";
    ASSERT_TRUE(click(QStringLiteral("entry_level"), QAccessible::EditableText, window));
    press(QStringLiteral("Ctrl+a"));
    type(QStringLiteral("15\n"));
    ASSERT_TRUE(waitUntil([&] { return savedInFile("rsi2_pullback.qlm") == Params{{"entry_level", 15}}; }, 10000));

    // The caret on entry_level, Editor ▸ Rename…, "level" and Return.
    clickInText(view, view->text().indexOf(QStringLiteral("< entry_level")) + 4);
    ASSERT_TRUE(waitUntil([&] { return view->hasFocus(); }, 5000));
    renameWhenAsked(QStringLiteral("Rename \u201centry_level\u201d"), QStringLiteral("level"));
    ASSERT_TRUE(chooseMenu(window, QStringLiteral("Editor"), QStringLiteral("Rename\u2026")));
    ASSERT_TRUE(waitUntil([&] { return !view->text().contains(QStringLiteral("entry_level")); }, 10000)) << "the rename did not happen";
    EXPECT_TRUE(waitUntil([&] { return savedInFile("rsi2_pullback.qlm") == Params{{"level", 15}}; }, 10000));
    ASSERT_TRUE(waitUntil([&] { return paramField(QStringLiteral("level")) == QStringLiteral("15"); }, 30000));
    EXPECT_EQ(undoItem().title, QStringLiteral("Undo Rename"));

    // Ctrl+Z in the editor: both halves back.
    ASSERT_TRUE(view->hasFocus());
    press(QStringLiteral("Ctrl+z"));
    ASSERT_TRUE(waitUntil([&] { return view->text().count(QStringLiteral("entry_level")) == 2; }, 10000));
    EXPECT_TRUE(waitUntil([&] { return savedInFile("rsi2_pullback.qlm") == Params{{"entry_level", 15}}; }, 10000))
        << "the saved value stayed under the new name";
    EXPECT_TRUE(waitUntil([&] { return paramField(QStringLiteral("entry_level")) == QStringLiteral("15"); }, 30000))
        << "the run panel shows " << paramField(QStringLiteral("entry_level")).toStdString();
    settle(500);
    EXPECT_FALSE(windowShows(QStringLiteral("A saved value for"))) << "the run panel offers to forget a saved value";

    // Redone: both follow the new name again.
    press(QStringLiteral("Ctrl+Shift+z"));
    ASSERT_TRUE(waitUntil([&] { return !view->text().contains(QStringLiteral("entry_level")); }, 10000));
    EXPECT_TRUE(waitUntil([&] { return savedInFile("rsi2_pullback.qlm") == Params{{"level", 15}}; }, 10000));
    EXPECT_TRUE(waitUntil([&] { return paramField(QStringLiteral("level")) == QStringLiteral("15"); }, 30000));

    // From the navigator, the Edit menu names what Ctrl+Z takes back there: nothing of the rename.
    ASSERT_TRUE(clickNavigatorItem(QStringLiteral("rsi2_pullback")));
    settle(300);
    ASSERT_FALSE(focusedIn<app::ScriptTextView>());
    const MenuEntry undo = undoItem();
    EXPECT_FALSE(undo.enabled) << undo.title.toStdString();
    press(QStringLiteral("Ctrl+z"));
    settle(1000);
    EXPECT_EQ(savedInFile("rsi2_pullback.qlm"), (Params{{"level", 15}}));
    EXPECT_FALSE(view->text().contains(QStringLiteral("entry_level")));
}

// The Fix button of the issue list: the text takes the keyboard, the Edit menu names the fix, and
// Ctrl+Z takes it back.
TEST_F(UndoSteps, AFixFromTheIssueListIsWhatUndoTakesBack) {
    ASSERT_TRUE(sampleOnScreen());
    app::EditorPane* pane = openScriptEditor(QStringLiteral("rsi2_pullback"));
    ASSERT_NE(pane, nullptr) << "the script's editor never showed";
    app::ScriptTextView* view = pane->textView();
    clickInText(view, view->text().indexOf(QStringLiteral("close > trend")));
    type(QStringLiteral("clsoe + 0 + "));
    ASSERT_TRUE(view->text().contains(QStringLiteral("clsoe + 0 + close > trend")));
    QPushButton* fix = nullptr;
    ASSERT_TRUE(waitUntil([&] { return pane->issueList()->isVisible() && (fix = pane->issueList()->fixButton(0)) && fix->isVisible(); }, 30000))
        << "no Fix button";
    clickAt(fix->mapToGlobal(fix->rect().center()));
    ASSERT_TRUE(waitUntil([&] { return view->text().contains(QStringLiteral("close + 0 + close > trend")); }, 10000));
    settle(300);
    EXPECT_TRUE(focusedIn<app::ScriptTextView>()) << "the keyboard is not in the text";
    EXPECT_EQ(undoItem().title, QStringLiteral("Undo Fix"));
    ASSERT_TRUE(focusedIn<app::ScriptTextView>());
    press(QStringLiteral("Ctrl+z"));
    EXPECT_TRUE(waitUntil([&] { return view->text().contains(QStringLiteral("clsoe + 0 + close > trend")); }, 10000))
        << "Ctrl+Z did not take the fix back";
}

// The run inspector's "Use This Run’s ▸ Script" on the script the editor shows: the run's text
// takes the edited one's place, the keyboard goes to the text, the Edit menu names the step as the
// item's tooltip promises, and Ctrl+Z brings the edit back.
TEST_F(UndoSteps, TheRunsScriptPutBackIsWhatUndoTakesBack) {
    ASSERT_TRUE(sampleOnScreen());
    kit::ProjectModel& m = project();
    const std::string made = runThroughModel("rsi2_pullback.qlm");
    ASSERT_FALSE(made.empty());
    app::EditorPane* pane = openScriptEditor(QStringLiteral("rsi2_pullback"));
    ASSERT_NE(pane, nullptr) << "the script's editor never showed";
    app::ScriptTextView* view = pane->textView();
    const QString ran = view->text();
    clickInText(view, view->text().indexOf(QStringLiteral("language 1")));
    type(QStringLiteral("// a second look\n"));
    ASSERT_TRUE(view->text().contains(QStringLiteral("// a second look")));

    // The run shown with its recipe in the inspector, as a click on it in the Runs library would.
    m.setSelection(kit::SidebarItem::run(made));
    m.tabs().setShowsInspector(true);
    m.tabs().setInspectorTab(kit::InspectorTab::info);
    QAccessibleInterface* use = waitFor(QStringLiteral("Use This Run\u2019s"), QAccessible::NoRole, window, 30000);
    ASSERT_NE(use, nullptr) << "the recipe offers nothing to use";
    bool chose = false;
    QString tip;
    whenPopupShows([&](QWidget* menu) {
        for (QAction* a : menu->actions())
            if (a->text() == QStringLiteral("Script")) tip = a->toolTip();
        chose = click(QStringLiteral("Script"), QAccessible::MenuItem, menu);
    });
    ASSERT_TRUE(click(use));
    ASSERT_TRUE(waitUntil([&] { return chose; }, 10000)) << "the menu offers no Script";
    ASSERT_TRUE(waitUntil([&] { return view->text() == ran; }, 10000)) << "the run's script was not put back";
    EXPECT_TRUE(tip.contains(QStringLiteral("Edit \u25B8 Undo takes it back"))) << tip.toStdString();
    settle(300);
    EXPECT_TRUE(focusedIn<app::ScriptTextView>()) << "the keyboard is not in the text";
    const MenuEntry undo = undoItem();
    EXPECT_TRUE(undo.enabled);
    EXPECT_EQ(undo.title, QStringLiteral("Undo Use Run\u2019s Script"));
    press(QStringLiteral("Ctrl+z"));
    EXPECT_TRUE(waitUntil([&] { return view->text().contains(QStringLiteral("// a second look")); }, 10000))
        << "Ctrl+Z did not bring the edit back";
}

// A run moved to the Trash, then a param renamed in the editor, then other data chosen on the
// Data page: from where the window leaves the keyboard, the Edit menu names the Trash and Ctrl+Z
// puts the run back, leaving the rename (the editor's step) as it is.
TEST_F(UndoSteps, AfterADataSwitchUndoNamesTheStepItTakesBack) {
    ASSERT_TRUE(sampleOnScreen());
    keepTrashInScratch();
    kit::ProjectModel& m = project();
    const std::string made = runThroughModel("ma_trend.qlm");
    ASSERT_FALSE(made.empty());
    m.runLibrary().trashRuns({made});
    ASSERT_FALSE(m.runEntry(made)) << "the run stayed";

    press(QStringLiteral("Ctrl+Alt+1"));
    app::EditorPane* pane = openScriptEditor(QStringLiteral("rsi2_pullback"));
    ASSERT_NE(pane, nullptr) << "the script's editor never showed";
    app::ScriptTextView* view = pane->textView();
    m.params().setParam("entry_level", 15, pane->script());
    clickInText(view, view->text().indexOf(QStringLiteral("< entry_level")) + 4);
    renameWhenAsked(QStringLiteral("Rename \u201centry_level\u201d"), QStringLiteral("level"));
    ASSERT_TRUE(chooseMenu(window, QStringLiteral("Editor"), QStringLiteral("Rename\u2026")));
    ASSERT_TRUE(waitUntil([&] { return savedInFile("rsi2_pullback.qlm") == Params{{"level", 15}}; }, 10000)) << "the rename did not happen";

    // Other data, chosen from the Data page's data button.
    const auto folder = scratch / "exports" / "My Stocks";
    test::writeImportFolder(folder, test::fourStocksFrom(1), QDate(2015, 1, 2), QDate(2016, 12, 30));
    const auto entry = imported(folder);
    ASSERT_TRUE(entry);
    ASSERT_TRUE(activate(window));
    m.setSelection(kit::SidebarItem::data());
    auto* dataPage = waitShown<app::ProjectDataView>(10000);
    ASSERT_NE(dataPage, nullptr);
    QToolButton* button = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
            for (auto* b : dataPage->findChildren<QToolButton*>())
                if (b->isVisible() && b->menu() == dataPage->dataMenu()) button = b;
            return button != nullptr;
        },
        10000))
        << "the Data page shows no data button";
    settle(800);  // laid out where it shows
    bool chose = false;
    QStringList offered;
    whenPopupShows([&](QWidget* menu) {
        for (const MenuEntry& e : popupEntries(menu)) offered << e.title;
        chose = click(QString::fromStdString(entry->name), QAccessible::MenuItem, menu);
    });
    clickAt(button->mapToGlobal(button->rect().center()));
    ASSERT_TRUE(waitUntil([&] { return chose; }, 10000))
        << "the data menu offers no " << entry->name << ", only " << offered.join(", ").toStdString();
    ASSERT_TRUE(waitUntil(
        [&] { return m.projectData().openData() && m.projectData().openData()->fingerprint == entry->fingerprint; },
        120000));
    settle(500);

    const MenuEntry undo = undoItem();
    EXPECT_TRUE(undo.enabled);
    EXPECT_EQ(undo.title, QStringLiteral("Undo Move to Trash"));
    press(QStringLiteral("Ctrl+z"));
    EXPECT_TRUE(waitUntil([&] { return m.runEntry(made).has_value(); }, 30000)) << "Ctrl+Z didn't put the run back";
    settle(500);
    EXPECT_EQ(savedInFile("rsi2_pullback.qlm"), (Params{{"level", 15}})) << "Ctrl+Z took back half of the rename";
}

// Replace All from the find bar's button and Use Disk Version from the disk-change bar: the Edit
// menu names each from where the keyboard is left, and Ctrl+Z takes exactly that step back.
TEST_F(UndoSteps, TheFindBarsAndTheDiskBarsStepsAreWhatUndoTakesBack) {
    ASSERT_TRUE(sampleOnScreen());
    app::EditorPane* pane = openScriptEditor(QStringLiteral("rsi2_pullback"));
    ASSERT_NE(pane, nullptr) << "the script's editor never showed";
    app::ScriptTextView* view = pane->textView();
    const auto clickButton = [](QWidget* root, const QString& text) {
        for (auto* b : root->findChildren<QPushButton*>())
            if (b->isVisible() && b->text() == text) {
                clickAt(b->mapToGlobal(b->rect().center()));
                return true;
            }
        return false;
    };

    // Ctrl+H, "rsi2" replaced with "dip" by the All button.
    clickInText(view, view->text().indexOf(QStringLiteral("language 1")));
    press(QStringLiteral("Ctrl+h"), 300);
    ASSERT_TRUE(waitUntil([&] { return pane->findBar()->replaceField()->isVisible(); }, 5000));
    type(QStringLiteral("rsi2"));
    QLineEdit* replace = pane->findBar()->replaceField();
    clickAt(replace->mapToGlobal(replace->rect().center()));
    type(QStringLiteral("dip"));
    ASSERT_TRUE(clickButton(pane->findBar(), QStringLiteral("All")));
    ASSERT_TRUE(waitUntil([&] { return !view->text().contains(QStringLiteral("rsi2")); }, 5000)) << "nothing was replaced";
    settle(300);
    EXPECT_EQ(undoItem().title, QStringLiteral("Undo Replace All"));
    press(QStringLiteral("Ctrl+z"));
    EXPECT_TRUE(waitUntil([&] { return view->text().count(QStringLiteral("rsi2")) == 4; }, 5000)) << "Ctrl+Z did not take the replace back";
    ASSERT_TRUE(clickButton(pane->findBar(), QStringLiteral("Done")));

    // An edit, the file changed by another program, the disk version chosen on the bar.
    const auto url = pane->script().url;
    clickInText(view, view->text().indexOf(QStringLiteral("language 1")));
    type(QStringLiteral("// mine\n"));
    core::writeFileAtomically(url, "// theirs\n" + core::readFile(url));
    pane->editor().checkDisk();
    ASSERT_TRUE(waitUntil([&] { return pane->diskBar()->isVisible(); }, 5000)) << "no disk-change bar";
    settle(300);
    ASSERT_TRUE(clickButton(pane->diskBar(), QStringLiteral("Use Disk Version")));
    ASSERT_TRUE(waitUntil([&] { return view->text().startsWith(QStringLiteral("// theirs")); }, 5000));
    settle(300);
    EXPECT_EQ(undoItem().title, QStringLiteral("Undo Use Disk Version"));
    press(QStringLiteral("Ctrl+z"));
    EXPECT_TRUE(waitUntil([&] { return view->text().contains(QStringLiteral("// mine")) && !view->text().contains(QStringLiteral("// theirs")); }, 5000))
        << "Ctrl+Z did not bring the edit back";
}

}  // namespace
}  // namespace qm::drive
