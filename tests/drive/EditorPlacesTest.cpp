// Places in the script the editor takes the person to: a click on a problem in the list below the
// text puts the keyboard at the problem.
#include <QTextCursor>

#include "app/Editor/ScriptTextView.h"
#include "drive/DriveFixture.h"
#include "kit/Design/TextMarks.h"

namespace qm::drive {
namespace {

using EditorPlaces = DriveTest;

// Where a character of the script is drawn on the screen.
QPoint drawnAt(app::ScriptTextView* view, qsizetype at) {
    QTextCursor c(view->document());
    c.setPosition(int(at));
    return view->viewport()->mapToGlobal(view->cursorRect(c).center());
}

TEST_F(EditorPlaces, AClickOnAProblemPutsTheKeyboardThereAndTypingMendsIt) {
    ASSERT_TRUE(sampleOnScreen());
    app::EditorPane* pane = openScriptEditor(QStringLiteral("rsi2_pullback"));
    ASSERT_TRUE(pane);
    app::ScriptTextView* view = pane->textView();
    kit::ScriptEditor& editor = pane->editor();
    // A misspelt name typed where the person clicked.
    const qsizetype at = view->text().indexOf(QStringLiteral("close > trend"));
    ASSERT_GE(at, 0);
    clickAt(drawnAt(view, at));
    type(QStringLiteral("clsoe + "));
    ASSERT_TRUE(waitUntil([&] { return editor.errorCount() == 1 && editor.text() == view->text(); }, 30000))
        << "the misspelling was not found";
    const kit::EditorIssue issue = editor.issues().front();
    const QString row = QStringLiteral("%1:%2 ").arg(issue.diagnostic.span.line).arg(issue.diagnostic.span.col) +
                        kit::TextMarks::quoted(QString::fromStdString(issue.diagnostic.message));
    // The keyboard goes elsewhere first: the script's entry in the navigator.
    ASSERT_TRUE(clickNavigatorItem(QStringLiteral("rsi2_pullback")));
    ASSERT_EQ(focusedIn<app::ScriptTextView>(), nullptr) << "the navigator did not take the keyboard";
    ASSERT_TRUE(click(row, QAccessible::NoRole, window)) << "no problem row named " << row.toStdString();
    EXPECT_TRUE(waitUntil([&] { return focusedIn<app::ScriptTextView>() == view; }, 5000))
        << "the text did not take the keyboard";
    EXPECT_EQ(view->textCursor().selectedText(), QStringLiteral("clsoe"));
    // What the person types next replaces the misspelling.
    type(QStringLiteral("close"));
    EXPECT_TRUE(waitUntil([&] { return view->text().contains(QStringLiteral("close + close > trend")); }, 5000))
        << view->text().toStdString();
}

}  // namespace
}  // namespace qm::drive
