// Places in the script the editor takes the person to, and the panels that belong to a place:
// a click on a problem in the list below the text puts the keyboard at the problem, and the
// completion list goes when the text is scrolled and its word leaves the view.
#include <QScrollBar>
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

TEST_F(EditorPlaces, TheCompletionListGoesWhenTheTextScrollsItsWordOutOfView) {
    ASSERT_TRUE(sampleOnScreen());
    app::EditorPane* pane = openScriptEditor(QStringLiteral("rsi2_pullback"));
    ASSERT_TRUE(pane);
    app::ScriptTextView* view = pane->textView();
    // Lines enough below the script for the text to scroll.
    clickAt(drawnAt(view, 0));
    press(QStringLiteral("Ctrl+End"));
    for (int i = 0; i < 60; ++i) press(QStringLiteral("Return"), 5);
    ASSERT_TRUE(waitUntil([&] { return view->verticalScrollBar()->maximum() > 10; }, 5000));
    // Back at the top, a binding begun on a new line inside the strategy brings the list up.
    press(QStringLiteral("Ctrl+Home"));
    const qsizetype at = view->text().indexOf(QStringLiteral("  rank by"));
    ASSERT_GE(at, 0);
    clickAt(drawnAt(view, at));
    press(QStringLiteral("Home"));
    type(QStringLiteral("  fast = sm"));
    const auto listShown = [&] { return find(QStringLiteral("Completions"), QAccessible::NoRole, window) != nullptr; };
    ASSERT_TRUE(waitUntil(listShown, 10000)) << "no completion list came up";
    // The wheel turned over the text until the line is out of view: the list goes with it.
    // Over the text at its lower left, where the list (below its word) does not reach.
    const QPoint lowerLeft = view->viewport()->mapToGlobal(QPoint(12, view->viewport()->height() - 12));
    wheelAt(lowerLeft, 15);
    ASSERT_TRUE(waitUntil([&] { return view->verticalScrollBar()->value() > 8; }, 5000)) << "the text did not scroll";
    EXPECT_TRUE(waitUntil([&] { return !listShown(); }, 5000)) << "the list stayed where its word was";
}

TEST_F(EditorPlaces, JumpToDefinitionGoesFromWhereTheSelectionStarts) {
    ASSERT_TRUE(sampleOnScreen());
    app::EditorPane* pane = openScriptEditor(QStringLiteral("rsi2_pullback"));
    ASSERT_TRUE(pane);
    app::ScriptTextView* view = pane->textView();
    const QString text = view->text();
    // "trend and rsi2" selected from its start: the jump is for trend, not for rsi2 where the
    // selection ends.
    const qsizetype from = text.indexOf(QStringLiteral("trend and rsi2"));
    ASSERT_GE(from, 0);
    clickAt(drawnAt(view, from));
    for (int i = 0; i < 14; ++i) press(QStringLiteral("Shift+Right"), 5);
    ASSERT_EQ(view->textCursor().selectedText(), QStringLiteral("trend and rsi2"));
    press(QStringLiteral("Ctrl+Alt+j"));
    const qsizetype defined = text.indexOf(QStringLiteral("trend      sma"));
    EXPECT_TRUE(waitUntil([&] { return view->textCursor().selectionStart() == defined; }, 10000))
        << "jumped to " << view->textCursor().selectedText().toStdString();
    EXPECT_EQ(view->textCursor().selectedText(), QStringLiteral("trend"));
}

}  // namespace
}  // namespace qm::drive
